// Firmware files from outside: Intel HEX text, heatshrink streams and packed
// images. The first input byte picks the reader; the rest is the file.
#include "firmwareimage.h"
#include "heatshrinkcodec.h"
#include "hexfile.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QMap>

#include <cstdint>
#include <cstdlib>

namespace {
QCoreApplication *gApp = nullptr;
QString gHexPath;
}

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    gApp = new QCoreApplication(*argc, *argv);
    // The process id in the name keeps fuzzing processes that run side by side from overwriting
    // each other's input.
    gHexPath = QDir::tempPath() + QStringLiteral("/fuzz_firmware_%1.hex").arg(QCoreApplication::applicationPid());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Without a selector byte, size - 1 below would wrap around to a huge length.
    if (size < 1) {
        return 0;
    }
    const QByteArray body(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));

    // For example, a first byte of 4 gives 4 % 3 = 1, the heatshrink case.
    switch (data[0] % 3) {
    case 0: {
        // The parser takes a path, so the body goes through disk; truncating drops the tail of a
        // longer earlier input.
        QFile file(gHexPath);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            std::abort();
        }
        file.write(body);
        // Closing flushes the buffered bytes before the parser opens the same path.
        file.close();
        QMap<quint32, QByteArray> blocks;
        if (HexFile::parseFile(gHexPath, blocks)) {
            qint64 total = 0;
            for (const QByteArray &block : std::as_const(blocks)) {
                total += block.size();
            }
            if (total > qint64(HexFile::kMaxImageSpan)) {
                std::abort();
            }
        }
        break;
    }
    case 1: {
        // Any stream unpacks within its limit; what we pack unpacks to itself.
        HeatshrinkCodec codec;
        codec.setMaxOutput(1 << 20);
        bool ok = false;
        const QByteArray out = codec.decode(body, &ok);
        // The cap of 1048576 bytes must hold even when decoding fails, so ok is not consulted.
        if (out.size() > (1 << 20)) {
            std::abort();
        }
        HeatshrinkCodec roundTrip;
        bool ok2 = false;
        // The decode runs before ok2 is read, since || evaluates left to right; an empty body must
        // round-trip too.
        if (roundTrip.decode(roundTrip.encode(body), &ok2) != body || !ok2) {
            std::abort();
        }
        break;
    }
    default: {
        bool ok = false;
        const QByteArray image = FirmwareImage::removeFirmwareHeader(body, &ok);
        Q_UNUSED(image)
        break;
    }
    }
    return 0;
}
