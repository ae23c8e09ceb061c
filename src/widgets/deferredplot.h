#pragma once

#include <qcustomplot.h>

// A plot whose redraw request costs nothing while it is hidden: the request
// only marks the plot out of date, and the next show replots it once.
class DeferredPlot : public QCustomPlot
{
    Q_OBJECT

public:
    explicit DeferredPlot(QWidget *parent = nullptr);

    // A queued replot when visible; otherwise a replot once it is shown.
    void replotWhenVisible();
    bool redrawPending() const { return mRedrawPending; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    bool mRedrawPending = false;
};
