#pragma once

#include <QtCore/QList>
#include <QtCore/QPointF>
#include <QtCore/QVector>

class QCPPainter;
class QSettings;

// Line drawing shared by the plot's graphs and curves: one polyline per run
// of valid points, or, when "plot_line_width" asks for more than 1.5, each
// segment drawn as parallel one-pixel copies offset across it.
class ThickLines
{
public:
    // Offsets of the copies in units of 1/scale pixel for width w; empty for
    // the polyline path (w at most 1.5).
    static QList<float> offsets(float w);
    // The width the setting asks for, or a negative value when the key is
    // absent.
    static float settingWidth();
    // The same read from a settings object the caller keeps.
    static float settingWidth(const QSettings &settings);
    // 1.2 times the primary screen's device pixel ratio.
    static float scale();

    // Draws the line with the painter's current pen; the setting is read at
    // every call.
    static void draw(QCPPainter *painter, const QVector<QPointF> &points);
    // The same with the width and scale given.
    static void draw(QCPPainter *painter, const QVector<QPointF> &points, float width, float scale);
};
