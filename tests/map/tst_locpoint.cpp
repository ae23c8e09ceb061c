/*
 * Checks LocPoint as a plain value: its defaults, the distance between two points, the conversion
 * to millimetres and equality.
 */
#include "locpoint.h"

#include <QtTest/QtTest>

#include <cmath>

class TstLocPoint : public QObject
{
    Q_OBJECT

private slots:
    void defaultsAndGeometry()
    {
        const LocPoint p;
        QCOMPARE(p.getX(), 0.0);
        QCOMPARE(p.getSpeed(), 0.5);
        QCOMPARE(p.getRadius(), -1.0);
        QCOMPARE(p.getColor(), QColor(Qt::darkGreen));
        QVERIFY(p.getDrawLine());
        QVERIFY(p.getInfo().isEmpty());

        LocPoint a(0, 0, 5);
        LocPoint b;
        b.setXY(3, 4);
        QCOMPARE(a.distanceTo(b), 5.0);
        b.setXY(1.5, -0.25);
        // Coordinates are in metres: 1.5 becomes 1500 mm, and y keeps its sign.
        QCOMPARE(b.toPointMm(), QPointF(1500, -250));
    }

    void equality()
    {
        LocPoint a(1, 2);
        LocPoint b = a;
        QVERIFY(a == b);
        b.setInfo(QStringLiteral("x"));
        QVERIFY(a != b);
        QVERIFY(a.getInfo().isEmpty());
        b = a;
        b.setColor(Qt::red);
        QVERIFY(a != b);
        // NaN is not equal to itself, so a point with a NaN coordinate differs even from its own
        // copy.
        LocPoint n(std::nan(""), 0);
        const LocPoint copy = n;
        QVERIFY(n != copy);
    }
};

QTEST_GUILESS_MAIN(TstLocPoint)
#include "tst_locpoint.moc"
