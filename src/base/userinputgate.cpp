/*
 * Tracks whether the code now running was set off by the user's own input. An application-wide
 * event filter raises a flag when a window gets a click, key or touch, and drops it when queued
 * work is delivered or its own posted call runs. The query also answers false while a forwarding
 * guard lives.
 */
#include "userinputgate.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QEvent>
#include <QtCore/QMetaObject>

namespace {

bool gHandling = false;
bool gClearPosted = false;
// A count rather than a flag, so when guards nest, the end of the inner one does not lift the
// outer one.
int gForwarding = 0;

bool isUserInput(QEvent::Type type)
{
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::TouchBegin:
    case QEvent::TouchEnd:
        return true;
    default:
        return false;
    }
}

// Events that run queued work (queued calls, timers, promise jobs): what
// they run comes after the input that was being handled, even where it was
// queued before the input arrived.
bool runsQueuedWork(QEvent::Type type)
{
    return type == QEvent::MetaCall || type == QEvent::Timer || type == QEvent::DeferredDelete || type >= QEvent::User;
}

} // namespace

void UserInputGate::install()
{
    static UserInputGate *gate = nullptr;
    // Without an application nothing is created, so a later call can still install the gate.
    if (gate || !QCoreApplication::instance()) {
        return;
    }
    gate = new UserInputGate;
    gate->setParent(QCoreApplication::instance());
    QCoreApplication::instance()->installEventFilter(gate);
}

bool UserInputGate::handlingUserInput()
{
    return gHandling && gForwarding == 0;
}

bool UserInputGate::eventFilter(QObject *watched, QEvent *event)
{
    if (gHandling && runsQueuedWork(event->type())) {
        gHandling = false;
    }
    if (gForwarding == 0 && watched->isWindowType() && isUserInput(event->type())) {
        gHandling = true;
        // At most one clearing call waits at a time; a second press before it runs shares it.
        if (!gClearPosted) {
            gClearPosted = true;
            QMetaObject::invokeMethod(
                this,
                [] {
                    gHandling = false;
                    gClearPosted = false;
                },
                Qt::QueuedConnection);
        }
    }
    // The event still goes on to its receiver.
    return false;
}

UserInputGate::ForwardingToBoardCode::ForwardingToBoardCode()
{
    ++gForwarding;
}

UserInputGate::ForwardingToBoardCode::~ForwardingToBoardCode()
{
    --gForwarding;
}
