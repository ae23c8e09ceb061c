#pragma once

#include <QtCore/QCoreApplication>
#include <QtCore/QDeadlineTimer>
#include <QtCore/QObject>
#include <QtGui/QImage>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickWindow>
#include <QtTest/QTest>

#include <algorithm>

// Conditions a window test waits for instead of a fixed time: the
// background loads ended, the page strips at rest, the picture still.
namespace windowsettle {

// No loader under root is still making its item (Loader.Loading is 2).
inline bool loadsDone(const QObject *root)
{
    const QList<QObject *> all = root->findChildren<QObject *>();
    return std::none_of(all.cbegin(), all.cend(), [](const QObject *o) {
        return o->inherits("QQuickLoader") && o->property("status").toInt() == 2;
    });
}

// Every page strip under root (a swipe view's list, which snaps one page at
// a time and holds its current page in place) rests on its current page.
inline bool stripsSettled(const QObject *root)
{
    const QList<QQuickItem *> all = root->findChildren<QQuickItem *>();
    return std::all_of(all.cbegin(), all.cend(), [](const QQuickItem *o) {
        if (!o->inherits("QQuickListView") || o->property("snapMode").toInt() != 2
            || o->property("highlightRangeMode").toInt() != 2) {
            return true;
        }
        const auto *current = o->property("currentItem").value<QQuickItem *>();
        if (!current) {
            return true;
        }
        const bool across = o->property("orientation").toInt() == Qt::Horizontal;
        const qreal at = across ? o->property("contentX").toReal() : o->property("contentY").toReal();
        return qAbs(at - (across ? current->x() : current->y())) < 0.5;
    });
}

// The window's picture once it holds still: two grabs a poll apart alike,
// so a fading dialog or a late layout has ended. A picture that keeps
// changing for the whole limit is live (gauges, a board's own drawing) and
// taken as it is then.
inline QImage settledGrab(QQuickWindow *w, int timeoutMs = 3000)
{
    QImage last = w->grabWindow();
    const QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        QTest::qWait(50);
        QImage now = w->grabWindow();
        if (now == last) {
            return now;
        }
        last = std::move(now);
    }
    return last;
}

// The turns an answer is put off to (a queued call, Qt.callLater) have
// run: what they would do is done.
inline void laterTurns()
{
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

// The window at rest: loads ended, strips on their pages, the picture
// still; the picture is returned.
inline QImage settledWindow(QQuickWindow *w, int timeoutMs = 20000)
{
    const QDeadlineTimer deadline(timeoutMs);
    (void)QTest::qWaitFor([w]() { return loadsDone(w) && stripsSettled(w); }, timeoutMs);
    return settledGrab(w, int(qBound<qint64>(qint64(1000), deadline.remainingTime(), qint64(3000))));
}

} // namespace windowsettle
