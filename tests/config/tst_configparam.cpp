/*
 * Checks a single ConfigParam: its default field values, copying and QVariant transport, value
 * comparison, detection of a change that did not take, and conversion between stored and shown
 * doubles. Two helpers build parameters with just the fields a row needs. Qt Test runs a slot that
 * has a _data partner once per row of that partner's table. Each test builds its own parameters,
 * so no state passes from one to the next.
 */
#include "configparam.h"

#include <QtCore/QMetaProperty>
#include <QtTest/QtTest>

#include <cmath>
#include <limits>

namespace {

// With the default vTx and scale, a row that passes only a value goes through the relative
// comparison of sameValue().
ConfigParam doubleParam(double value, int vTx = TX_FLOAT32_AUTO, double scale = 1.0)
{
    ConfigParam p;
    p.type = ConfigParam::TypeDouble;
    p.valDouble = value;
    p.vTx = vTx;
    p.vTxDoubleScale = scale;
    return p;
}

// Serves the kinds whose value sits in valInt. Rows pass the type as a bare number; by their names
// 4 is enum, 5 bool and 6 bitfield.
ConfigParam intParam(int type, int value)
{
    ConfigParam p;
    p.type = type;
    p.valInt = value;
    return p;
}

}

class TestConfigParam : public QObject
{
    Q_OBJECT

private slots:
    void defaults()
    {
        const ConfigParam p;
        QCOMPARE(p.type, 0);
        QCOMPARE(p.longName, QStringLiteral("none"));
        QCOMPARE(p.description, QStringLiteral("TODO"));
        QVERIFY(p.cDefine.isEmpty() && p.valString.isEmpty() && p.suffix.isEmpty() && p.enumNames.isEmpty());
        QCOMPARE(p.minDouble, 0.0);
        QCOMPARE(p.maxDouble, 99.0);
        QCOMPARE(p.minInt, 0);
        QCOMPARE(p.maxInt, 99);
        QCOMPARE(p.stepDouble, 1.0);
        QCOMPARE(p.stepInt, 1);
        QCOMPARE(p.editorDecimalsDouble, 2);
        QCOMPARE(p.vTx, int(TX_NONE));
        QCOMPARE(p.vTxDoubleScale, 1.0);
        QCOMPARE(p.editorScale, 1.0);
        QVERIFY(p.transmittable);
        QVERIFY(!p.readOnly && !p.editAsPercentage && !p.showDisplay);
    }

    void copyKeepsReadOnly()
    {
        ConfigParam p;
        p.readOnly = true;
        const ConfigParam copy = p;
        QVERIFY(copy.readOnly);
    }

    void gadgetTravelsInVariant()
    {
        ConfigParam p;
        p.longName = QStringLiteral("Speed");
        const QVariant v = QVariant::fromValue(p);
        // A failed conversion would return a default-constructed parameter, whose longName is
        // "none".
        QCOMPARE(v.value<ConfigParam>().longName, QStringLiteral("Speed"));

        const QMetaObject &mo = ConfigParam::staticMetaObject;
        const QMetaProperty prop = mo.property(mo.indexOfProperty("valDouble"));
        // Writes through the pointer into p itself, not into the copy held by v. An unknown
        // property name gives an invalid property, and the write returns false.
        QVERIFY(prop.writeOnGadget(&p, 2.5));
        QCOMPARE(p.valDouble, 2.5);
    }

    // The receiver's vTx and scale choose the tolerance: b keeps the defaults in the scaled rows,
    // yet they expect the scaled rule.
    void sameValue_data()
    {
        QTest::addColumn<ConfigParam>("a");
        QTest::addColumn<ConfigParam>("b");
        QTest::addColumn<bool>("same");

        // With scale 10 one step is 1/10 = 0.1, so a difference of 0.09 is the same value and 0.11
        // in the next row is not.
        QTest::newRow("scaled16 within step") << doubleParam(2.00, TX_SCALED16, 10) << doubleParam(2.09) << true;
        QTest::newRow("scaled16 beyond step") << doubleParam(2.00, TX_SCALED16, 10) << doubleParam(2.11) << false;
        QTest::newRow("scaled32 within step") << doubleParam(1.0, TX_SCALED32, 1000) << doubleParam(1.0009) << true;
        // A scale of 0 has no usable step, so the 0.09 that passed above now counts as a
        // difference.
        QTest::newRow("scaled, zero scale is relative")
            << doubleParam(2.0, TX_SCALED16, 0) << doubleParam(2.09) << false;
        // The allowance at 1000 is 1000 * 1e-6 = 0.001: 0.0009 fits, 0.002 does not.
        QTest::newRow("relative within 1e-6") << doubleParam(1000.0) << doubleParam(1000.0009) << true;
        QTest::newRow("relative beyond 1e-6") << doubleParam(1000.0) << doubleParam(1000.002) << false;
        // Around zero a relative allowance shrinks to nothing, so an absolute floor takes over; it
        // lies between 1e-13 and 1e-11.
        QTest::newRow("tiny absolute floor") << doubleParam(0.0) << doubleParam(1e-13) << true;
        QTest::newRow("tiny beyond floor") << doubleParam(0.0) << doubleParam(1e-11) << false;
        QTest::newRow("nan differs") << doubleParam(std::nan("")) << doubleParam(std::nan("")) << false;
        QTest::newRow("nan scaled differs") << doubleParam(std::nan(""), TX_SCALED16, 10) << doubleParam(1.0) << false;

        ConfigParam s1;
        s1.type = ConfigParam::TypeString;
        s1.valString = QStringLiteral("abc");
        ConfigParam s2 = s1;
        QTest::newRow("string equal") << s1 << s2 << true;
        // The row above already holds its own copy of s2, so this edit affects only the next row.
        // The comparison is case-sensitive.
        s2.valString = QStringLiteral("abC");
        QTest::newRow("string differs") << s1 << s2 << false;

        QTest::newRow("enum equal") << intParam(4, 2) << intParam(4, 2) << true;
        QTest::newRow("bitfield differs") << intParam(6, 3) << intParam(6, 7) << false;
        QTest::newRow("type 0 compares valInt") << intParam(0, 1) << intParam(0, 2) << false;
    }

    void sameValue()
    {
        QFETCH(ConfigParam, a);
        QFETCH(ConfigParam, b);
        QFETCH(bool, same);
        QCOMPARE(a.sameValue(b), same);
    }

    // A change is unapplied when the value read back still equals the one from before and differs
    // from the wanted one, subject to the exceptions in the rows below.
    void isUnappliedChange_data()
    {
        QTest::addColumn<ConfigParam>("wanted");
        QTest::addColumn<ConfigParam>("before");
        QTest::addColumn<ConfigParam>("readBack");
        QTest::addColumn<bool>("unapplied");

        QTest::newRow("bool on stayed off") << intParam(5, 1) << intParam(5, 0) << intParam(5, 0) << true;
        // Only a bool that was wanted on is reported; one that should have gone off and stayed on
        // is not.
        QTest::newRow("bool off stayed on") << intParam(5, 0) << intParam(5, 1) << intParam(5, 1) << false;
        QTest::newRow("bool applied") << intParam(5, 1) << intParam(5, 0) << intParam(5, 1) << false;

        ConfigParam wantedD = doubleParam(40.0);
        wantedD.minDouble = 0.0;
        wantedD.maxDouble = 100.0;
        QTest::newRow("double stayed, in limits") << wantedD << doubleParam(30.0) << doubleParam(30.0) << true;
        // The limits come from the wanted parameter. A value of 150 lies outside 0 to 100, so its
        // staying put is not reported.
        QTest::newRow("double stayed, outside limits") << wantedD << doubleParam(150.0) << doubleParam(150.0) << false;
        QTest::newRow("double already equal") << wantedD << doubleParam(40.0) << doubleParam(40.0) << false;

        ConfigParam wantedI = intParam(2, 5);
        wantedI.minInt = 0;
        wantedI.maxInt = 10;
        QTest::newRow("int stayed") << wantedI << intParam(2, 3) << intParam(2, 3) << true;
        // Wanted 5, was 3, now 4: the value did move, so this is not a change that was ignored.
        QTest::newRow("int changed elsewhere") << wantedI << intParam(2, 3) << intParam(2, 4) << false;
        QTest::newRow("type mismatch") << wantedI << intParam(6, 3) << intParam(2, 3) << false;
        QTest::newRow("enum never") << intParam(4, 1) << intParam(4, 0) << intParam(4, 0) << false;
    }

    void isUnappliedChange()
    {
        QFETCH(ConfigParam, wanted);
        QFETCH(ConfigParam, before);
        QFETCH(ConfigParam, readBack);
        QFETCH(bool, unapplied);
        QCOMPARE(wanted.isUnappliedChange(before, readBack), unapplied);
    }

    // Scales a definition could carry, the real ones among them (1000, 1e6,
    // 1e-6); the way back must land on the stored value again.
    void storedAndShown_data()
    {
        QTest::addColumn<double>("editorScale");
        QTest::addColumn<double>("stored");
        QTest::addColumn<double>("shown");

        const double nan = std::numeric_limits<double>::quiet_NaN();
        const double inf = std::numeric_limits<double>::infinity();
        QTest::newRow("plain") << 1.0 << 2.5 << 2.5;
        // Shown is stored times scale: 0.0125 * 1000 = 12.5. Going back divides by the scale.
        QTest::newRow("milli to unit") << 1000.0 << 0.0125 << 12.5;
        QTest::newRow("micro to unit") << 1e6 << 4.2e-5 << 42.0;
        QTest::newRow("small scale") << 1e-6 << 3e6 << 3.0;
        QTest::newRow("negative scale") << -2.0 << 1.5 << -3.0;
        QTest::newRow("negative value") << 10.0 << -0.75 << -7.5;
        // Zero, NaN and infinity cannot be undone by division, so shownScale() replaces them with
        // 1.
        QTest::newRow("scale 0 reads as 1") << 0.0 << 3.0 << 3.0;
        QTest::newRow("scale -0 reads as 1") << -0.0 << 3.0 << 3.0;
        QTest::newRow("scale nan reads as 1") << nan << 3.0 << 3.0;
        QTest::newRow("scale infinite reads as 1") << inf << 3.0 << 3.0;
    }

    void storedAndShown()
    {
        QFETCH(double, editorScale);
        QFETCH(double, stored);
        QFETCH(double, shown);

        ConfigParam p = doubleParam(stored);
        p.editorScale = editorScale;
        QVERIFY(std::isfinite(p.shownScale()) && p.shownScale() != 0.0);
        // qFuzzyCompare is relative and unsuited to comparing with 0, so rows need non-zero stored
        // and shown values.
        QVERIFY(qFuzzyCompare(p.toShown(stored), shown));
        QVERIFY(qFuzzyCompare(p.toStored(shown), stored));
        QVERIFY(qFuzzyCompare(p.toStored(p.toShown(stored)), stored));
        // The raw field stays what the definition said: it is written back
        // into definition files as it was read.
        QVERIFY(std::isnan(editorScale) ? std::isnan(p.editorScale) : p.editorScale == editorScale);
    }
};

// Runs the tests on a QCoreApplication, without a GUI. The moc include below is needed because the
// Q_OBJECT class is declared in a .cpp file.
QTEST_GUILESS_MAIN(TestConfigParam)
#include "tst_configparam.moc"
