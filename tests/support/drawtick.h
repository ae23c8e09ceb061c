#pragma once

#include <QtCore/QTimer>
#include <QtTest/QSignalSpy>

// For pages and plots that draw what they were given on a timer of their
// own: the next run of that timer, after which it is drawn. A fixed wait can
// pass on a loaded machine without one run.
namespace drawtick {

// The owner's first timer among its direct children other than `other`,
// once it has run once more; false when it did not within the time-out.
inline bool next(const QObject *owner, const QTimer *other = nullptr, int timeoutMs = 10000)
{
    const QList<QTimer *> timers = owner->findChildren<QTimer *>(QString(), Qt::FindDirectChildrenOnly);
    for (QTimer *timer : timers) {
        if (timer != other) {
            QSignalSpy ran(timer, &QTimer::timeout);
            return ran.wait(timeoutMs);
        }
    }
    return false;
}

} // namespace drawtick
