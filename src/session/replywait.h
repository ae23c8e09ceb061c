#pragma once

#include "boardsession.h"
#include "commands.h"
#include "signalwait.h"

#include <QtCore/QTimer>

#include <functional>

class ConfigParams;

// A wait for the board's reply to one request, judged by the link's bytes
// rather than by a fixed time: its time runs out only while no reply is
// arriving, so a slow link's reply is neither asked for again nor given up
// while it comes, and a link that closes ends the wait at once.
class ReplyWait
{
public:
    enum class Result {
        Arrived,
        NoReply,
        LinkClosed
    };

    // The slowest link users have (a weak radio link): what a request's own
    // bytes take on it is added to the wait of a request that carries many.
    static constexpr int kSlowestBytesPerSecond = 250;
    // A reply still arriving holds a wait for at most this: the largest
    // frame at the slowest rate, so a board that never stops sending cannot
    // hold a job for ever.
    static constexpr int kMaxArrivingMs = 45000;

    // The time a request of this many payload bytes takes to go out on the
    // slowest link.
    static int sendingMs(qsizetype payloadBytes);
    // The same for a write that carries a whole configuration: hundreds of
    // bytes, more than a reply's wait on a weak link.
    static int sendingMs(ConfigParams *conf);

    // Sends with start once the wait is connected, then waits for an
    // emission of the Commands signal that accept takes. Nothing is sent
    // on a closed link.
    template <typename Signal, typename Accept>
    static Result waitFor(BoardSession *session, Signal signal, int timeoutMs, Accept accept,
                          const std::function<void()> &start = {})
    {
        return waitForFrom(session, session ? session->commands() : nullptr, signal, timeoutMs, accept, start);
    }

    // The same for a reply that another object announces once the link's
    // bytes were read into it (a configuration model's update).
    template <typename Sender, typename Signal, typename Accept>
    static Result waitForFrom(BoardSession *session, Sender *sender, Signal signal, int timeoutMs, Accept accept,
                              const std::function<void()> &start = {})
    {
        if (!session || !sender || !session->isPortConnected()) {
            return Result::LinkClosed;
        }
        bool closed = false;
        QTimer timer;
        timer.setSingleShot(true);
        int arrivingMs = 0;
        const SignalWait::Ending ending = SignalWait::run(SignalWait::kNoTimeout, [&](SignalWait::Control &control) {
            QObject::connect(sender, signal, control.context(), [&control, &accept](const auto &...args) {
                if (!control.ended() && accept(args...)) {
                    control.finish();
                }
            });
            QObject::connect(session, &BoardSession::portConnectedChanged, control.context(), [&]() {
                if (!session->isPortConnected()) {
                    closed = true;
                    control.fail();
                }
            });
            QObject::connect(&timer, &QTimer::timeout, control.context(), [&]() {
                if (session->replyArriving() && arrivingMs < kMaxArrivingMs) {
                    arrivingMs += kRecheckMs;
                    timer.start(kRecheckMs);
                    return;
                }
                control.fail();
            });
            if (start) {
                start();
            }
            timer.start(timeoutMs);
        });
        if (ending == SignalWait::Ending::Finished) {
            return Result::Arrived;
        }
        return closed || !session->isPortConnected() ? Result::LinkClosed : Result::NoReply;
    }

    template <typename Signal>
    static Result wait(BoardSession *session, Signal signal, int timeoutMs, const std::function<void()> &start = {})
    {
        return waitFor(
            session, signal, timeoutMs, [](const auto &...) { return true; }, start);
    }

    template <typename Sender, typename Signal>
    static Result waitFrom(BoardSession *session, Sender *sender, Signal signal, int timeoutMs,
                           const std::function<void()> &start = {})
    {
        return waitForFrom(
            session, sender, signal, timeoutMs, [](const auto &...) { return true; }, start);
    }

private:
    static constexpr int kRecheckMs = 50;
};
