#pragma once

#include <QtCore/QObject>

// Tells, while a progress dialog says it was cancelled, whether that comes
// from the program closing the dialog (its job ended) rather than from a
// press on Cancel or the window being closed from outside.
class ProgressCloseWatch : public QObject
{
public:
    // Watches dialog, its parent.
    explicit ProgressCloseWatch(QObject *dialog);

    bool closingByProgram() const { return mClosingByProgram; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool mClosingByProgram = false;
};
