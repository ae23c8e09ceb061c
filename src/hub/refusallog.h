#pragma once

#include <QtCore/QElapsedTimer>
#include <QtCore/QHash>
#include <QtCore/QString>

// Decides which refused connections are logged: at most one line per
// address and minute, so that a flood from one address cannot flood the
// log as well.
class RefusalLog
{
public:
    static constexpr qint64 kQuietMs = 60000;
    // Addresses remembered; beyond that those quiet for a minute are
    // forgotten, and if none is, all.
    static constexpr int kMaxAddresses = 4096;

    RefusalLog();

    // True when a refusal from address may be logged now, which counts as
    // logging it.
    bool allow(const QString &address);

private:
    QHash<QString, qint64> mLastLogged;
    QElapsedTimer mClock;
};
