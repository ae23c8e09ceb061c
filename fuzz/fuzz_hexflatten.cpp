// Intel HEX files as the firmware and SWD pages read them: parsing, the
// overlap check and flattening into one image under the firmware size cap.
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
    if (!HexFile::parseFile(path, blocks)) {
        return 0;
    }
    if (FwHelper::blocksOverlap(blocks)) {
        return 0;
    }
    QByteArray image;
    if (FwHelper::flattenBlocks(blocks, image) && image.size() > FwHelper::kMaxFirmwareFileSize) {
        abort();
    }
    return 0;
}
