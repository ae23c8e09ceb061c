#pragma once

#include <QtGui/QColor>
#include <QtQuick/QQuickPaintedItem>

// The dash's faint line art (hex grid, circuit traces, rulers, corner
// brackets), drawn natively over an optional ground. With an opaque ground
// the art is one opaque picture, so the screen behind it is never cleared or
// blended while the parts over it redraw.
class SimpleHudPainter : public QQuickPaintedItem
{
    Q_OBJECT
    Q_PROPERTY(QColor lineColor READ lineColor WRITE setLineColor NOTIFY lineColorChanged)
    Q_PROPERTY(qreal strength READ strength WRITE setStrength NOTIFY strengthChanged)
    Q_PROPERTY(int seed READ seed WRITE setSeed NOTIFY seedChanged)
    Q_PROPERTY(QColor ground READ ground WRITE setGround NOTIFY groundChanged)

public:
    explicit SimpleHudPainter(QQuickItem *parent = nullptr);

    static void registerQmlType();

    QColor lineColor() const { return mLineColor; }
    void setLineColor(const QColor &color);
    qreal strength() const { return mStrength; }
    void setStrength(qreal strength);
    int seed() const { return mSeed; }
    void setSeed(int seed);
    QColor ground() const { return mGround; }
    void setGround(const QColor &color);

    void paint(QPainter *painter) override;

signals:
    void lineColorChanged();
    void strengthChanged();
    void seedChanged();
    void groundChanged();

protected:
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;

private:
    QColor ink(qreal alpha) const;
    void hexGrid(QPainter *painter) const;
    void traces(QPainter *painter) const;
    void rulers(QPainter *painter) const;
    void brackets(QPainter *painter) const;

    QColor mLineColor{QStringLiteral("#ff3222")};
    qreal mStrength = 1.0;
    int mSeed = 7;
    QColor mGround{Qt::transparent};
};
