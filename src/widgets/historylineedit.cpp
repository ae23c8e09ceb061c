/*
 * Filters the line edit's own key presses to record entered lines and step through them, with
 * mPosition counting back from the end of mHistory: 0 is the line being typed, -1 the newest
 * entry.
 */
#include "historylineedit.h"

#include <QtGui/QKeyEvent>

HistoryLineEdit::HistoryLineEdit(QWidget *parent)
    : QLineEdit(parent)
{
    installEventFilter(this);
}

bool HistoryLineEdit::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress) {
        return QLineEdit::eventFilter(watched, event);
    }
    const int key = static_cast<QKeyEvent *>(event)->key();

    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        const QString line = text();
        if (!line.isEmpty() && (mHistory.isEmpty() || mHistory.last() != line)) {
            mHistory.append(line);
        }
        mPosition = 0;
        mSavedLine.clear();
        // Returning false lets QLineEdit handle the key as well, so returnPressed() can still be
        // emitted.
        return false;
    }

    if (key == Qt::Key_Up) {
        // Saved only when leaving the typed line, so that Down can bring it back.
        if (mPosition == 0) {
            mSavedLine = text();
        }
        // With 3 entries, position 0 gives index 2, the newest; position -3 gives -1, so the
        // oldest stays.
        const int index = int(mHistory.size()) + mPosition - 1;
        if (index >= 0 && index < mHistory.size()) {
            --mPosition;
            setText(mHistory.at(index));
        }
        return true;
    }

    if (key == Qt::Key_Down) {
        const int old = mPosition;
        ++mPosition;
        if (old < -1) {
            const int index = int(mHistory.size()) + mPosition;
            if (index >= 0 && index < mHistory.size()) {
                setText(mHistory.at(index));
            }
        } else if (old == -1) {
            setText(mSavedLine);
            mPosition = 0;
        } else {
            mPosition = 0;
        }
        return true;
    }

    return QLineEdit::eventFilter(watched, event);
}
