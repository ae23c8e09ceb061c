#include "printcollector.h"

#include "commands.h"

#include <QtCore/QEventLoop>
#include <QtCore/QTimer>

QString PrintCollector::collect(Commands *commands, PrintSignal signal, const std::function<void()> &send, int quietMs,
                                bool *capped, int limitMs, qsizetype maxChars)
{
    QString output;
    bool full = false;
    QEventLoop loop;
    QTimer quiet;
    QTimer limit;
    quiet.setSingleShot(true);
    limit.setSingleShot(true);
    QObject::connect(&quiet, &QTimer::timeout, &loop, &QEventLoop::quit);
    QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    const auto collector = QObject::connect(commands, signal, &loop, [&](const QString &text) {
        if (full) {
            return;
        }
        if (output.size() + text.size() + 1 > maxChars) {
            output += text.left(qMax<qsizetype>(0, maxChars - output.size() - 1)) + QLatin1Char('\n');
            full = true;
            loop.quit();
            return;
        }
        output += text + QLatin1Char('\n');
        quiet.start(quietMs);
    });

    send();
    quiet.start(quietMs);
    limit.start(limitMs);
    if (!full) {
        loop.exec();
    }
    QObject::disconnect(collector);

    if (capped) {
        *capped = full;
    }
    return output;
}
