// Intel HEX files as the firmware and SWD pages read them: parsing with its
// overlap check, and flattening into one image under the firmware size cap.
#include "fuzzenv.h"

#include "fwhelper.h"
#include "hexfile.h"

#include <QtCore/QFile>

#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    fuzzenv::init(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString path = fuzzenv::rootDir()->filePath(QStringLiteral("input.hex"));
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        return 0;
    }
    f.write(reinterpret_cast<const char *>(data), qint64(size));
    f.close();
    QMap<quint32, QByteArray> blocks;
    HexFile::Failure failure = HexFile::Failure::None;
    if (!HexFile::parseFile(path, blocks, &failure)) {
        return 0;
    }
    // The reader refuses overlapping records: what it accepts lies apart.
    quint64 end = 0;
    for (auto it = blocks.cbegin(); it != blocks.cend(); ++it) {
        if (it != blocks.cbegin() && it.key() < end) {
            abort();
        }
        end = quint64(it.key()) + quint64(it.value().size());
    }
    QByteArray image;
    if (FwHelper::flattenBlocks(blocks, image) && image.size() > FwHelper::kMaxFirmwareFileSize) {
        abort();
    }
    return 0;
}
