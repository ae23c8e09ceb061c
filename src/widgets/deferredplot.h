#pragma once

#include <qcustomplot.h>

#include <QtCore/QSettings>

// A plot whose redraw request costs nothing while it is hidden: the request
// only marks the plot out of date, and the next show replots it once. Its
// graphs and curves draw their lines in the width the preferences set, read
// once per drawing of the whole plot rather than once per graph.
class DeferredPlot : public QCustomPlot
{
    Q_OBJECT

public:
    explicit DeferredPlot(QWidget *parent = nullptr);

    // Same as QCustomPlot's, but the graph draws thick lines.
    QCPGraph *addGraph(QCPAxis *keyAxis = nullptr, QCPAxis *valueAxis = nullptr);
    // A curve on the given axes (the bottom and left ones when null).
    QCPCurve *addCurve(QCPAxis *keyAxis = nullptr, QCPAxis *valueAxis = nullptr);

    // A queued replot when visible; otherwise a replot once it is shown.
    void replotWhenVisible();
    bool redrawPending() const { return mRedrawPending; }

    // The line width and scale of the drawing under way (or the last one).
    float lineWidth() const { return mLineWidth; }
    float lineScale() const { return mLineScale; }

protected:
    // Drawing to a painter (pixmaps, PDF) bypasses replot's buffers.
    void draw(QCPPainter *painter) override;
    void showEvent(QShowEvent *event) override;
    // A hidden plot, or one laid out to no width or height, has nothing to
    // paint on: its replot waits until it is shown with a size.
    void resizeEvent(QResizeEvent *event) override;

private:
    void readLineWidth();

    // Kept for the plot's life: opening the store looks up its files, which
    // on a realtime tick cost more than drawing a graph. Objects of one
    // process share what is stored, so a change made through another is
    // read at the next replot all the same.
    QSettings mSettings;
    bool mRedrawPending = false;
    bool mResizePending = false;
    float mLineWidth = -1.0f;
    float mLineScale = 1.2f;
};
