#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QString>

// The names of packages this program put on boards that keep one script
// without a package table: such a board stores no name, so the name is kept
// here, in the settings, by the board's id and by the interface text as the
// board holds it. A few of the newest are kept.
class LegacyScriptNames
{
public:
    static constexpr int kKept = 32;

    static void remember(const QByteArray &boardUuid, const QString &boardQml, const QString &name);
    // The name installed with exactly this interface text (the newest such
    // install, on any board); empty when none was.
    static QString forQml(const QString &boardQml);
    // The name last installed on this board; empty when none was. Only for
    // when the board's interface text is not known: the board may hold
    // something else since.
    static QString forBoard(const QByteArray &boardUuid);
    // A name as the lists show it: 48 characters at most, control and
    // format characters as spaces, runs of space as one. The names come
    // from package files and the board's own text.
    static QString plain(const QString &name);
};
