// Section descriptions through the picture swap: any text, with the longest
// and the shortest icon list the pages use. A text whose pictures outnumber
// the icons must come back unchanged.
#include "fuzzenv.h"

#include "descriptionpictures.h"

#include <QtCore/QRegularExpression>
#include <QtCore/QStringList>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    fuzzenv::init(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const QStringList lists[] = {
        {},
        {QStringLiteral("motor_up"), QStringLiteral("motor_default"), QStringLiteral("motor_down"),
         QStringLiteral("Upload-96"), QStringLiteral("Data Backup-96"), QStringLiteral("Help-96")},
        {QStringLiteral("expand_off"), QStringLiteral("expand_on"), QStringLiteral("expand_v_off"),
         QStringLiteral("expand_v_on"), QStringLiteral("size_off"), QStringLiteral("size_on"),
         QStringLiteral("size_off"), QStringLiteral("rt_on"), QStringLiteral("Upload-96"), QStringLiteral("motor")},
    };
    static const QRegularExpression split(QStringLiteral("(<img src=)|( width=)"));
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    const qsizetype pieces = text.split(split).size();
    for (const QStringList &icons : lists) {
        const QString out = DescriptionPictures::swap(text, icons, QStringLiteral(":/res/"));
        if (icons.size() < pieces / 2 && out != text) {
            abort();
        }
    }
    return 0;
}
