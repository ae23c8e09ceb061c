#pragma once

#include <qcustomplot.h>

// A curve whose line is drawn by ThickLines, in the width the preferences set.
class ThickCurve : public QCPCurve
{
    Q_OBJECT

public:
    ThickCurve(QCPAxis *keyAxis, QCPAxis *valueAxis);

protected:
    void drawCurveLine(QCPPainter *painter, const QVector<QPointF> &lines) const override;
};
