// File names as a board's card lists them: whatever the bytes, a name the
// check lets through names a file directly inside the chosen folder, and one
// it refuses names nothing.
#include "fuzzenv.h"

#include "cardname.h"

#include <QtCore/QFileInfo>

#include <cstdint>

namespace {

QString &fuzzCardFolder()
{
    static QString folder;
    return folder;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    fuzzCardFolder() = fuzzenv::init(argc, argv) + QStringLiteral("/dest");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // The card's listing carries Latin-1 and UTF-8 names alike.
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    for (const QString &name : {QString::fromUtf8(bytes), QString::fromLatin1(bytes)}) {
        const QString path = CardName::localPath(fuzzCardFolder(), name);
        if (CardName::isPlain(name) != !path.isEmpty()) {
            abort();
        }
        if (!path.isEmpty()
            && (QFileInfo(path).absolutePath() != fuzzCardFolder() || QFileInfo(path).fileName().isEmpty())) {
            abort();
        }
    }
    return 0;
}
