#pragma once

#include <QtCore/QObject>

// Tells while a QML engine runs a job that some code queued for later (a
// Promise reaction, a Qt.callLater call). Such a job runs with no frame of
// whoever queued it, so a function of the program's own QML that it calls
// cannot show who asked.
class DeferredJobWatch : public QObject
{
    Q_OBJECT

public:
    static DeferredJobWatch *instance();

    // The object that receives the engine's queued jobs as events.
    void watch(QObject *queue);
    bool running() const { return mDepth > 0; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    int mDepth = 0;
};
