#include "progressclosewatch.h"

#include <QtCore/QEvent>
#include <QtCore/QTimer>

ProgressCloseWatch::ProgressCloseWatch(QObject *dialog)
    : QObject(dialog)
{
    dialog->installEventFilter(this);
}

bool ProgressCloseWatch::eventFilter(QObject *watched, QEvent *event)
{
    // The dialog's own close handling runs after this filter and says
    // "canceled" on the way; the mark lasts until that has happened.
    if (watched == parent() && event->type() == QEvent::Close && !event->spontaneous()) {
        mClosingByProgram = true;
        QTimer::singleShot(0, this, [this]() { mClosingByProgram = false; });
    }
    return QObject::eventFilter(watched, event);
}
