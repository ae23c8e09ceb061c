/*
 * Finds the .ttf files under the font resource path, registers them with Qt's application font
 * database and keeps the resulting family names in a function-local static list that later calls
 * return.
 */
#include "desktopfonts.h"

#include <QtCore/QDirIterator>
#include <QtGui/QFontDatabase>

QStringList DesktopFonts::load()
{
    static QStringList families;
    // The filled list doubles as the loaded flag, so a call that registered nothing lets the next
    // one scan again.
    if (!families.isEmpty()) {
        return families;
    }
    QStringList files;
    QDirIterator it(QStringLiteral(":/res/fonts"), {QStringLiteral("*.ttf")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        files.append(it.next());
    }
    // QDirIterator promises no order; sorting makes the order of registration and of the returned
    // families repeatable.
    files.sort();
    for (const QString &file : std::as_const(files)) {
        const int id = QFontDatabase::addApplicationFont(file);
        // addApplicationFont returns -1 on failure, and such a file is skipped.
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
