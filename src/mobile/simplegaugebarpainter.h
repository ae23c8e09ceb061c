#pragma once

#include <QtQuick/QQuickPaintedItem>

// The cells of the simple interface's segmented gauge bar drawn in one
// picture: a dash holds a dozen bars of up to forty cells, each with a
// halo, and one item per bar keeps the screen's redraw small when they move.
// The cells lie inside `inset` on every side, so the halos have room.
class SimpleGaugeBarPainter : public QQuickPaintedItem
{
    Q_OBJECT
    Q_PROPERTY(qreal value READ value WRITE setValue NOTIFY changed)
    Q_PROPERTY(int cells READ cells WRITE setCells NOTIFY changed)
    Q_PROPERTY(bool horizontal READ horizontal WRITE setHorizontal NOTIFY changed)
    Q_PROPERTY(QString scheme READ scheme WRITE setScheme NOTIFY changed)
    Q_PROPERTY(qreal nominal READ nominal WRITE setNominal NOTIFY changed)
    Q_PROPERTY(bool reversed READ reversed WRITE setReversed NOTIFY changed)
    Q_PROPERTY(bool glow READ glow WRITE setGlow NOTIFY changed)
    Q_PROPERTY(qreal gapFrac READ gapFrac WRITE setGapFrac NOTIFY changed)
    Q_PROPERTY(qreal inset READ inset WRITE setInset NOTIFY changed)

public:
    explicit SimpleGaugeBarPainter(QQuickItem *parent = nullptr);

    static void registerQmlType();

    qreal value() const { return mValue; }
    void setValue(qreal value);
    int cells() const { return mCells; }
    void setCells(int cells);
    bool horizontal() const { return mHorizontal; }
    void setHorizontal(bool on);
    QString scheme() const { return mScheme; }
    void setScheme(const QString &scheme);
    qreal nominal() const { return mNominal; }
    void setNominal(qreal nominal);
    bool reversed() const { return mReversed; }
    void setReversed(bool on);
    bool glow() const { return mGlow; }
    void setGlow(bool on);
    qreal gapFrac() const { return mGapFrac; }
    void setGapFrac(qreal frac);
    qreal inset() const { return mInset; }
    void setInset(qreal inset);

    void paint(QPainter *painter) override;

    // The cells a value lights, counted from the low end: all the picture
    // takes from the value.
    static int litCells(qreal value, int cells);

signals:
    void changed();

protected:
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;

private:
    template <typename T> void set(T &field, const T &value);

    qreal mValue = 0;
    int mCells = 24;
    bool mHorizontal = false;
    QString mScheme = QStringLiteral("red");
    qreal mNominal = 0.75;
    bool mReversed = false;
    bool mGlow = true;
    qreal mGapFrac = 0.42;
    qreal mInset = 0;
};
