#include "printcollector.h"

#include "commands.h"
#include "signalwait.h"

#include <QtCore/QTimer>

QString PrintCollector::collect(Commands *commands, PrintSignal signal, const std::function<void()> &send, int quietMs,
                                bool *capped, int limitMs, qsizetype maxChars)
{
    QString output;
    bool full = false;
    QTimer quiet;
    QTimer limit;
    quiet.setSingleShot(true);
    limit.setSingleShot(true);
    // The limit runs from the moment the request is out, like the quiet time.
    SignalWait::run(SignalWait::kNoTimeout, [&](SignalWait::Control &control) {
        QObject::connect(&quiet, &QTimer::timeout, control.context(), [&control]() { control.finish(); });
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
    return output;
}
