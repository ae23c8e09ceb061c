#include "cardname.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>

bool CardName::isPlain(const QString &name)
{
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..")) {
        return false;
    }
    for (const QChar c : name) {
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c == QLatin1Char(':') || c.unicode() < 0x20
            || c.unicode() == 0x7f) {
            return false;
        }
    }
    return true;
}

QString CardName::localPath(const QString &folder, const QString &name)
{
    if (folder.isEmpty() || !isPlain(name)) {
        return {};
    }
    const QString base = QDir::cleanPath(QDir(folder).absolutePath());
    const QString path = QDir::cleanPath(base + QLatin1Char('/') + name);
    // cleanPath has the last word: whatever it folds must still sit directly
    // in the folder.
    if (QFileInfo(path).absolutePath() != base) {
        return {};
    }
    return path;
}
