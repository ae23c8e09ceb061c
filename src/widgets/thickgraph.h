#pragma once

#include <qcustomplot.h>

// A graph whose line is drawn by ThickLines, in the width the preferences set.
class ThickGraph : public QCPGraph
{
    Q_OBJECT

public:
    ThickGraph(QCPAxis *keyAxis, QCPAxis *valueAxis);

protected:
    void drawLinePlot(QCPPainter *painter, const QVector<QPointF> &lines) const override;
};
