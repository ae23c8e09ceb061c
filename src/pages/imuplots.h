#pragma once

#include <QtCore/QStringList>

class DeferredPlot;
class QFont;
class QWidget;

// The IMU pages' plots: styled, three graphs named and coloured in order,
// and a legend in the bottom right corner.
class ImuPlots
{
public:
    static DeferredPlot *make(QWidget *parent, const char *objectName, const QStringList &graphNames,
                              const QString &yLabel, const QFont &font);
};
