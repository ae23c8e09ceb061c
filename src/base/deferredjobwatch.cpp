#include "deferredjobwatch.h"

#include <QtCore/QEvent>

DeferredJobWatch *DeferredJobWatch::instance()
{
    static DeferredJobWatch watch;
    return &watch;
}

void DeferredJobWatch::watch(QObject *queue)
{
    if (queue) {
        queue->installEventFilter(this);
    }
}

bool DeferredJobWatch::eventFilter(QObject *watched, QEvent *event)
{
    // The jobs come as the queue's own events (Promise reactions) or as a
    // queued call of its slot (Qt.callLater); delivered here, so that the
    // watch knows when each ends.
    switch (event->type()) {
    case QEvent::DeferredDelete:
    case QEvent::ChildAdded:
    case QEvent::ChildRemoved:
    case QEvent::ChildPolished:
    case QEvent::ThreadChange:
    case QEvent::DynamicPropertyChange:
        return false;
    default:
        break;
    }
    ++mDepth;
    watched->event(event);
    --mDepth;
    return true;
}
