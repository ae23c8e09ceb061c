#pragma once

#include "boardsession.h"
#include "commands.h"

#include <QtCore/QTimer>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>

// Positive signs that what would have happened by now has happened, for a
// test that then shows something did not: a fixed wait alone can pass on a
// loaded machine before the thing it waits for had its turn.
namespace settle {

// What was queued before now for a later turn of the event loop (a zero
// timer, a posted event) has run: a zero timer started now fires after it.
inline bool queuedWorkRan(int timeoutMs = 20000)
{
    QObject context;
    bool ran = false;
    QTimer::singleShot(0, &context, [&ran]() { ran = true; });
    return QTest::qWaitFor([&ran]() { return ran; }, timeoutMs);
}

// The board has taken everything sent to it before now, and its answers to
// it were taken in: a reading of its values asked now is answered after them.
inline bool boardAnswered(BoardSession *session, int timeoutMs = 20000)
{
    QSignalSpy values(session->commands(), &Commands::valuesReceived);
    session->commands()->getValues();
    return values.wait(timeoutMs) || !values.isEmpty();
}

// Both: work queued for the next turn (a write on a zero timer) went out,
// and the board has answered everything up to it.
inline bool settled(BoardSession *session, int timeoutMs = 20000)
{
    return queuedWorkRan(timeoutMs) && boardAnswered(session, timeoutMs);
}

} // namespace settle
