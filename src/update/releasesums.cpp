/*
 * Reads a checksum list in two independent passes over its lines. platformEntries picks the digest
 * lines whose path fits a platform's prefix and suffix, while identity gathers the lines that
 * describe the list, which identityError then compares with what the caller asked for. Nothing
 * here checks the signature, so a caller has to verify the same bytes first. Lines that fit
 * neither form are passed over without an error.
 */
#include "releasesums.h"

#include <QtCore/QList>
#include <QtCore/QRegularExpression>

namespace {

// Tests the form only, eight digits: 20261201 passes, 2026-12-01 does not, and the month and day
// are not checked against a calendar.
bool isDay(const QString &text)
{
    static const QRegularExpression day(QStringLiteral("^[0-9]{8}$"));
    return day.match(text).hasMatch();
}

// Sets target from value; a second, different value marks a conflict.
void takeOnce(QString &target, const QString &value, bool &conflicting)
{
    // A repeated line with the same value is accepted. After a conflict the later value is still
    // stored, but identityError looks at the flag before it uses either field.
    if (!target.isEmpty() && target != value) {
        conflicting = true;
    }
    target = value;
}

} // namespace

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
        // The layout is fixed: 64 digest characters at 0 to 63, two spaces at 64 and 65, the path
        // from 66. A line of 66 bytes has no path, and a short one such as "channel stable" drops
        // out here too.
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
            // Lower case matters because SelfUpdate compares this with the output of toHex, which
            // is lower case.
            entry->digest = QString::fromLatin1(line.left(64)).toLower();
        }
    }
    return count;
}

ReleaseSums::Identity ReleaseSums::identity(const QByteArray &sums)
{
    Identity id;
    const QList<QByteArray> lines = sums.split('\n');
    for (const QByteArray &raw : lines) {
        const QString line = QString::fromUtf8(raw).trimmed();
        const qsizetype blank = line.indexOf(QLatin1Char(' '));
        if (blank <= 0) {
            continue;
        }
        const QString key = line.left(blank);
        const QString value = line.mid(blank + 1).trimmed();
        if (value.isEmpty()) {
            continue;
        }
        // On a digest line the key is the digest itself, so it matches none of these names.
        if (key == QLatin1String("release")) {
            takeOnce(id.release, value, id.conflicting);
        } else if (key == QLatin1String("built")) {
            takeOnce(id.built, value, id.conflicting);
        } else if (key == QLatin1String("channel") && !id.channels.contains(value)) {
            id.channels.append(value);
        }
    }
    return id;
}

QString ReleaseSums::identityError(const QByteArray &sums, const QString &release, const QString &channel,
                                   const QString &runningBuildDate)
{
    const Identity id = identity(sums);
    if (id.conflicting) {
        return QStringLiteral("SHA256SUMS names more than one release or build date");
    }
    if (id.release.isEmpty()) {
        return QStringLiteral("SHA256SUMS does not name its release");
    }
    if (id.release != release) {
        return QStringLiteral("SHA256SUMS is the list of release %1, not of %2").arg(id.release, release);
    }
    if (channel.isEmpty() || !id.channels.contains(channel)) {
        return QStringLiteral("SHA256SUMS is not for the %1 channel").arg(channel);
    }
    if (!isDay(id.built)) {
        return QStringLiteral("SHA256SUMS does not name the day its build was made");
    }
    // Dates of the same form compare as text.
    if (isDay(runningBuildDate) && id.built < runningBuildDate) {
        // With a running date of 20261201, a list built on 20261130 ends here, while one built on
        // the same day passes. A running date not in the eight-digit form skips the comparison.
        return QStringLiteral("release %1 was built on %2, before this build (%3); an older build does not replace "
                              "this one")
            .arg(release, id.built, runningBuildDate);
    }
    return QString();
}
