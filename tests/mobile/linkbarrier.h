#pragma once

#include "commands.h"
#include "kelbinterface.h"

#include <QtTest/QTest>

#include <algorithm>
#include <functional>

// A positive sign before a test says nothing was sent: every request sent
// so far has reached the board. The link keeps order, so once a keep-alive
// sent now has arrived, everything sent before it has arrived too.
namespace linkbarrier {

// alives counts the keep-alives the board has had so far.
inline bool boardHeardAllSent(KelbInterface *kelb, const std::function<qsizetype()> &alives, int timeoutMs = 20000)
{
    const qsizetype before = alives();
    kelb->commands()->sendAlive();
    return QTest::qWaitFor([&]() { return alives() > before; }, timeoutMs);
}

// The same for a board that keeps every request it had in received(). A
// board on an old firmware, which the tool speaks to in its limited way,
// is sent a version query instead of a keep-alive.
template <typename Peer>
bool peerHeardAllSent(KelbInterface *kelb, const Peer &peer, bool limited = false, int timeoutMs = 20000)
{
    const quint8 mark = limited ? quint8(COMM_GET_FW_VERSION) : quint8(COMM_SEND_ALIVE);
    const auto marks = [&peer, mark]() {
        const QList<QByteArray> all = peer.received();
        return qsizetype(std::count_if(
            all.cbegin(), all.cend(), [mark](const QByteArray &p) { return !p.isEmpty() && quint8(p.at(0)) == mark; }));
    };
    const qsizetype before = marks();
    if (limited) {
        kelb->commands()->getFwVersion();
    } else {
        kelb->commands()->sendAlive();
    }
    return QTest::qWaitFor([&]() { return marks() > before; }, timeoutMs);
}

} // namespace linkbarrier
