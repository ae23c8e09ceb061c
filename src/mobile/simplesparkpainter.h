/*
 * Declares an item that draws a list of samples as a line over a shaded area, with the newest at
 * the right edge. Its properties give the scale, the colours and how many samples span the width,
 * each with its own change signal. The setters keep this state and request a repaint, and paint
 * later reads it all at once, so several changes in a row can share one drawing.
 */
#pragma once

#include <QtGui/QColor>
#include <QtQuick/QQuickPaintedItem>

// The simple interface's rolling graph drawn natively: a dash shows a dozen
// of them refreshed ten times a second, which a script-driven canvas cannot
// afford on a software-rendered screen.
class SimpleSparkPainter : public QQuickPaintedItem
{
    Q_OBJECT
    Q_PROPERTY(QVariantList samples READ samples WRITE setSamples NOTIFY samplesChanged)
    Q_PROPERTY(qreal from READ from WRITE setFrom NOTIFY fromChanged)
    Q_PROPERTY(qreal to READ to WRITE setTo NOTIFY toChanged)
    Q_PROPERTY(bool autoScale READ autoScale WRITE setAutoScale NOTIFY autoScaleChanged)
    Q_PROPERTY(QColor lineColor READ lineColor WRITE setLineColor NOTIFY lineColorChanged)
    Q_PROPERTY(QColor guideColor READ guideColor WRITE setGuideColor NOTIFY guideColorChanged)
    Q_PROPERTY(int span READ span WRITE setSpan NOTIFY spanChanged)
    Q_PROPERTY(bool zeroLine READ zeroLine WRITE setZeroLine NOTIFY zeroLineChanged)

public:
    explicit SimpleSparkPainter(QQuickItem *parent = nullptr);

    static void registerQmlType();

    QVariantList samples() const { return mSamples; }
    // Takes the whole history, oldest first, not just the added samples; a list equal to the held
    // one is ignored.
    void setSamples(const QVariantList &samples);
    qreal from() const { return mFrom; }
    void setFrom(qreal from);
    qreal to() const { return mTo; }
    void setTo(qreal to);
    bool autoScale() const { return mAutoScale; }
    void setAutoScale(bool on);
    QColor lineColor() const { return mLineColor; }
    void setLineColor(const QColor &color);
    QColor guideColor() const { return mGuideColor; }
    void setGuideColor(const QColor &color);
    int span() const { return mSpan; }
    void setSpan(int span);
    bool zeroLine() const { return mZeroLine; }
    void setZeroLine(bool on);

    void paint(QPainter *painter) override;

signals:
    void samplesChanged();
    void fromChanged();
    void toChanged();
    void autoScaleChanged();
    void lineColorChanged();
    void guideColorChanged();
    void spanChanged();
    void zeroLineChanged();

protected:
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;

private:
    QVariantList mSamples;
    qreal mFrom = 0;
    qreal mTo = 1;
    // While on, mTo is the lowest the top of the scale can be, and a higher sample raises it.
    bool mAutoScale = true;
    QColor mLineColor{QStringLiteral("#49e07a")};
    QColor mGuideColor{QStringLiteral("#1d3a26")};
    // Samples across the full width, not a limit on the list: 150 samples at 300 cover about the
    // right half.
    int mSpan = 300;
    // Takes effect only while mFrom is below 0.
    bool mZeroLine = false;
};
