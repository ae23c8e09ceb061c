// What a board or a backup file hands back around a firmware update: package
// bundles (with length fields up to 0xFFFFFFFF), eeprom.txt texts and the
// script console's replies to a settings read. The first input byte picks the
// reader, the rest is the input. Every reader stays within its input; what
// it accepts writes back and reads again.
#include "fuzzenv.h"

#include "boardbackup.h"
#include "updatebackup.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    fuzzenv::init(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1) {
        return 0;
    }
    const QByteArray body(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));

    switch (data[0] % 3) {
    case 0: {
        // With the magic put in front half of the time, so the records are
        // reached, not only the magic check.
        const QByteArray bundle = (data[0] & 0x80) ? QByteArray("KTPKGS1\0", 8) + body : body;
        QList<SavedPackage> packages;
        if (parsePackageBundle(bundle, packages)) {
            qsizetype bytes = 0;
            for (const SavedPackage &p : std::as_const(packages)) {
                bytes += p.code.size() + p.qml.size();
            }
            // Names that are not UTF-8 come back changed, so only the sizes
            // are held against the input.
            if (bytes > bundle.size() || writePackageBundle(packages).size() > bundle.size() * 4) {
                std::abort();
            }
        }
        break;
    }
    case 1: {
        QMap<int, qint32> values;
        if (parseEepromText(QString::fromUtf8(body), values)) {
            QMap<int, qint32> again;
            if (values.size() > 256 || !parseEepromText(eepromToText(values), again) || again != values) {
                std::abort();
            }
        }
        break;
    }
    case 2: {
        // first and count from the input, as a read of one block asks them.
        if (body.size() < 2) {
            break;
        }
        const int first = quint8(body.at(0));
        const int count = quint8(body.at(1)) % 17;
        QMap<int, qint32> values;
        parseEepromReply(QString::fromLatin1(body.mid(2)), first, count, values);
        for (auto it = values.constBegin(); it != values.constEnd(); ++it) {
            if (it.key() < first || it.key() >= first + count) {
                std::abort();
            }
        }
        break;
    }
    }
    return 0;
}
