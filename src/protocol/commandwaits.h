#pragma once

#include "commands.h"
#include "signalwait.h"

#include <QtCore/QByteArray>
#include <QtCore/QObject>

#include <cstdint>
#include <functional>

// The blocking waits of the protocol object: a request goes out and a
// nested event loop runs until the reply of its kind or the time-out. Holds
// whether the most recent wait of any family ran out, and the SWD
// programmer's single-reply reads and writes.
class CommandWaits : public QObject
{
    Q_OBJECT

public:
    explicit CommandWaits(Commands *commands);

    // Runs start, then waits for an emission of the Commands signal that
    // accept takes (it sees every emission until one is taken, and may keep
    // what it needs from it); false when the time ran out first.
    template <typename Signal, typename Accept>
    bool waitFor(Signal signal, int timeoutMs, Accept accept, const std::function<void()> &start)
    {
        const bool arrived = SignalWait::waitFor(mCommands, signal, timeoutMs, accept, start);
        mLastTimedOut = !arrived;
        return arrived;
    }

    bool lastTimedOut() const { return mLastTimedOut; }

    // The first reply of its kind ends the wait, whichever request it
    // answers; a time-out gives an empty array or -10.
    QByteArray bmReadMem(uint32_t addr, ushort size, int timeoutMs);
    int bmWriteMem(uint32_t addr, const QByteArray &data, int timeoutMs);

private:
    Commands *mCommands;
    bool mLastTimedOut = false;
};
