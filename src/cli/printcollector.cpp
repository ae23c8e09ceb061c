#include "printcollector.h"

#include "boardsession.h"
#include "commands.h"
#include "signalwait.h"

#include <QtCore/QTimer>

namespace {

constexpr int kArrivingRecheckMs = 50;

} // namespace

QString PrintCollector::collect(BoardSession *session, PrintSignal signal, const std::function<void()> &send,
                                int quietMs, bool *capped, bool *closed)
{
    return collect(session->commands(), signal, send, quietMs, capped, kLimitMs, kMaxChars, session, closed);
}

QString PrintCollector::collect(Commands *commands, PrintSignal signal, const std::function<void()> &send, int quietMs,
                                bool *capped, int limitMs, qsizetype maxChars, BoardSession *session, bool *closed)
{
    QString output;
    bool full = false;
    bool linkClosed = session && !session->isPortConnected();
    QTimer quiet;
    QTimer limit;
    quiet.setSingleShot(true);
    limit.setSingleShot(true);
    // The limit runs from the moment the request is out, like the quiet time.
    SignalWait::run(SignalWait::kNoTimeout, [&](SignalWait::Control &control) {
        QObject::connect(&quiet, &QTimer::timeout, control.context(), [&]() {
            // A text still on its way is not silence: it is waited for, and
            // the quiet time runs again from its arrival. Other frames of a
            // chatty board come and go between two looks.
            if (session && session->replyArriving()) {
                quiet.start(kArrivingRecheckMs);
                return;
            }
            control.finish();
        });
        if (session) {
            QObject::connect(session, &BoardSession::portConnectedChanged, control.context(), [&]() {
                if (!session->isPortConnected()) {
                    linkClosed = true;
                    control.finish();
                }
            });
            if (linkClosed) {
                control.finish();
                return;
            }
        }
        QObject::connect(&limit, &QTimer::timeout, control.context(), [&control]() { control.finish(); });
        QObject::connect(commands, signal, control.context(), [&](const QString &text) {
            if (full) {
                return;
            }
            if (output.size() + text.size() + 1 > maxChars) {
                output += text.left(qMax<qsizetype>(0, maxChars - output.size() - 1)) + QLatin1Char('\n');
                full = true;
                control.finish();
                return;
            }
            output += text + QLatin1Char('\n');
            quiet.start(quietMs);
        });

        send();
        quiet.start(quietMs);
        limit.start(limitMs);
    });

    if (capped) {
        *capped = full;
    }
    if (closed) {
        *closed = linkClosed;
    }
    return output;
}
