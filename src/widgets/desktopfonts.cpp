#include "desktopfonts.h"

#include <QtCore/QDir>
#include <QtGui/QFontDatabase>

QStringList DesktopFonts::load()
{
    static QStringList families;
    if (!families.isEmpty()) {
        return families;
    }
    const QDir dir(QStringLiteral(":/res/fonts"));
    for (const QString &file : dir.entryList({QStringLiteral("*.ttf")}, QDir::Files, QDir::Name)) {
        const int id = QFontDatabase::addApplicationFont(dir.filePath(file));
        if (id >= 0) {
            for (const QString &family : QFontDatabase::applicationFontFamilies(id)) {
                if (!families.contains(family)) {
                    families.append(family);
                }
            }
        }
    }
    return families;
}
