#include "releasesums.h"

#include <QtCore/QList>

bool ReleaseSums::platformPattern(const QString &platform, QString *prefix, QString *suffix)
{
    if (platform == QLatin1String("windows")) {
        *prefix = QStringLiteral("windows/");
        *suffix = QStringLiteral("-windows-x86_64.exe");
        return true;
    }
    if (platform == QLatin1String("linux")) {
        *prefix = QStringLiteral("linux/");
        *suffix = QStringLiteral("-x86_64.AppImage");
        return true;
    }
    return false;
}

int ReleaseSums::platformEntries(const QByteArray &sums, const QString &platform, Entry *entry)
{
    QString prefix;
    QString suffix;
    if (!platformPattern(platform, &prefix, &suffix)) {
        return 0;
    }
    int count = 0;
    const QList<QByteArray> lines = sums.split('\n');
    for (const QByteArray &line : lines) {
        if (line.size() <= 66 || line.at(64) != ' ' || line.at(65) != ' ') {
            continue;
        }
        const QString path = QString::fromUtf8(line.mid(66)).trimmed();
        if (!path.startsWith(prefix) || !path.endsWith(suffix) || path.contains(QLatin1String(".."))) {
            continue;
        }
        ++count;
        if (entry) {
            entry->path = path;
            entry->digest = QString::fromLatin1(line.left(64)).toLower();
        }
    }
    return count;
}
