/*
 * Keeps a list of maps in QSettings under one key, each holding a board id as hex, the SHA-256 of
 * a script text and a name. remember() rewrites the list with the newest entry in front, and both
 * look-ups scan it from the front through entryName(), so the first match is the newest. plain()
 * does not touch the list and only tidies a name for display.
 */
#include "legacyscriptnames.h"

#include <QtCore/QCryptographicHash>
#include <QtCore/QSettings>
#include <QtCore/QVariantList>
#include <QtCore/QVariantMap>

namespace {

const QString kKey = QStringLiteral("legacyScriptNames");

QString textHash(const QString &text)
{
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256).toHex());
}

QString entryName(const QString &field, const QString &value)
{
    // An entry that lacks the field reads as an empty string, so an empty value would match it.
    if (value.isEmpty()) {
        return QString();
    }
    const QVariantList entries = QSettings().value(kKey).toList();
    for (const QVariant &e : entries) {
        const QVariantMap entry = e.toMap();
        if (entry.value(field).toString() == value) {
            return entry.value(QStringLiteral("name")).toString();
        }
    }
    return QString();
}

}

void LegacyScriptNames::remember(const QByteArray &boardUuid, const QString &boardQml, const QString &name)
{
    const QString uuid = QString::fromLatin1(boardUuid.toHex());
    const QString hash = textHash(boardQml);
    QVariantList entries = QSettings().value(kKey).toList();
    // Newest first; this board's earlier script gives way to this one. The
    // same text on another board keeps its own entry: that board still holds
    // it, under that name, whatever this one holds next.
    for (qsizetype i = entries.size() - 1; i >= 0; --i) {
        if (entries.at(i).toMap().value(QStringLiteral("board")).toString() == uuid) {
            // Walking from the back keeps the indexes still to be visited valid after a removal.
            entries.removeAt(i);
        }
    }
    // An empty name only forgets the board: its old entry is already gone and none is added.
    if (!name.isEmpty()) {
        entries.prepend(QVariantMap{
            {QStringLiteral("board"), uuid}, {QStringLiteral("qml"), hash}, {QStringLiteral("name"), name}});
    }
    while (entries.size() > kKept) {
        entries.removeLast();
    }
    QSettings().setValue(kKey, entries);
}

QString LegacyScriptNames::forQml(const QString &boardQml)
{
    // The hash of an empty text is not itself empty, so entryName() would not stop it.
    return boardQml.isEmpty() ? QString() : entryName(QStringLiteral("qml"), textHash(boardQml));
}

QString LegacyScriptNames::forBoard(const QByteArray &boardUuid)
{
    return entryName(QStringLiteral("board"), QString::fromLatin1(boardUuid.toHex()));
}

QString LegacyScriptNames::plain(const QString &name)
{
    QString shown = name.left(48);
    for (QChar &c : shown) {
        if (c.category() == QChar::Other_Control || c.category() == QChar::Other_Format) {
            c = QLatin1Char(' ');
        }
    }
    return shown.simplified();
}
