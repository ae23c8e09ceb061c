#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QMap>
#include <QtCore/QString>

#include <functional>

class BoardSession;

// What the update migration needs of the code loader to keep a board's code
// and script settings across a firmware update: the code loader sits above
// the backup jobs, so it hands these in. Unset members mean that this build
// cannot read or put back the code, and the migration says so.
struct BoardCodeKeeper
{
    // The board's code for a backup; ok false when the read failed.
    std::function<QByteArray(BoardSession *session, bool *ok)> readCode;
    // The script settings, addresses 0 to 255; true when all were read.
    std::function<bool(BoardSession *session, QMap<int, qint32> *values)> readSettings;
    // Puts saved code (and, when given, its settings) back; report says how.
    std::function<bool(BoardSession *session, const QByteArray &code, const QMap<int, qint32> *settings,
                       QString *report)>
        restore;
};
