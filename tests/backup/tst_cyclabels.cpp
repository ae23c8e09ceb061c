/*
 * Checks applyCycLabels(), which renames parameters and makes them read only according to the
 * reported hardware name and firmware version, and cycLabelSummary(), which puts the result into
 * words. The state in the result is 0 when nothing applied, 1 when labels for a known build were
 * used, and 2 when the name is the maker's but its build is not known. Relabelling changes the
 * definitions in place, so init() loads both files anew before each test.
 */
#include "configparams.h"
#include "cyclabels.h"

#include <QtTest/QtTest>

// Relabelling the 5.03 definitions the program carries for an outside maker's
// controllers.

namespace {

// The macro is a string literal that the compiler joins to the rest of the path; the tests append
// appconf.xml or mcconf.xml.
const QString kSet = QStringLiteral(FW_RES_CONFIG "/5.03/parameters_");

// Long name, read-only flag and description of every parameter.
QStringList definitionState(const ConfigParams &c)
{
    QStringList res;
    const QStringList names = c.getParamOrder();
    for (const QString &n : names) {
        // One string per parameter, so comparing two lists taken before and after a call shows
        // whether any of these fields changed. Parameter values are not part of it.
        res.append(n + QLatin1Char('|') + c.getLongName(n) + QLatin1Char('|') + QString::number(c.isParamReadOnly(n))
                   + QLatin1Char('|') + c.getDescription(n));
    }
    return res;
}

} // namespace

class TestCycLabels : public QObject
{
    Q_OBJECT

private:
    ConfigParams mApp;
    ConfigParams mMc;

private slots:
    void init()
    {
        QVERIFY(mApp.loadParamsXml(kSet + QStringLiteral("appconf.xml")));
        QVERIFY(mMc.loadParamsXml(kSet + QStringLiteral("mcconf.xml")));
    }

    // Fixes the size of the built-in lists, so a lost or doubled entry is noticed. A kind that
    // does not exist gives an empty list.
    void usedFields()
    {
        QCOMPARE(cycUsedFields(QStringLiteral("appconf")).size(), 144);
        QCOMPARE(cycUsedFields(QStringLiteral("mcconf")).size(), 10);
        QVERIFY(cycUsedFields(QStringLiteral("other")).isEmpty());
    }

    // Each row breaks one condition only: the first has the maker's name with firmware 5.02, the
    // second has firmware 5.03 with another name. Either alone must keep the labels away.
    void nothingOutsideItsCase_data()
    {
        QTest::addColumn<QString>("hw");
        QTest::addColumn<int>("minor");
        QTest::newRow("5.02") << "Photon    20260612AM" << 2;
        QTest::newRow("kelb hardware") << "60_MK6" << 3;
    }

    void nothingOutsideItsCase()
    {
        QFETCH(QString, hw);
        QFETCH(int, minor);
        // Taken before the call, because the same objects are changed by it.
        const QStringList app = definitionState(mApp);
        const QStringList mc = definitionState(mMc);
        const CycLabelResult r = applyCycLabels(&mApp, &mMc, hw, 5, minor);
        QCOMPARE(r.state, 0);
        QVERIFY(cycLabelSummary(r).isEmpty());
        QCOMPARE(definitionState(mApp), app);
        QCOMPARE(definitionState(mMc), mc);
    }

    void trainingBuild()
    {
        const QStringList mc = definitionState(mMc);
        // Read before relabelling, since the new description quotes the name that is being
        // replaced.
        const QString rampOld = mApp.getLongName(QStringLiteral("app_adc_conf.ramp_time_pos"));
        const CycLabelResult r = applyCycLabels(&mApp, &mMc, QStringLiteral("Photon    20260612AM"), 5, 3);
        QCOMPARE(r.state, 1);
        QCOMPARE(r.build, QStringLiteral("training"));
        QVERIFY(r.labelled > 0 && r.labelled <= 93);
        QVERIFY(r.madeReadOnly > 0);
        // This build has labels for the app configuration only, so the motor definitions must come
        // out untouched.
        QCOMPARE(definitionState(mMc), mc);

        QCOMPARE(mApp.getLongName(QStringLiteral("app_adc_conf.ramp_time_pos")),
                 QStringLiteral("Throttle ramp time (s)"));
        QCOMPARE(mApp.getDescription(QStringLiteral("app_adc_conf.ramp_time_pos")),
                 QStringLiteral("<p><b>CYC:</b> on this build this field holds \"Throttle ramp time (s)\" (from a CYC "
                                "Tool build for their training-mode firmware). Its KELB meaning, \"%1\", does not "
                                "apply.</p>")
                     .arg(rampOld.toHtmlEscaped()));
        // Used by the maker but not labelled by this build.
        QVERIFY(mApp.isParamReadOnly(QStringLiteral("app_adc_conf.voltage_start")));
        QVERIFY(mApp.getLongName(QStringLiteral("app_adc_conf.voltage_start"))
                    .endsWith(QStringLiteral(" (CYC: not labelled for this build)")));
        // Both counts are taken from the result, so the text is checked against what was really
        // changed and not against fixed numbers.
        QCOMPARE(cycLabelSummary(r),
                 QStringLiteral("CYC build \"Photon    20260612AM\": %1 settings shown under CYC's names, from a CYC "
                                "Tool build for their training-mode firmware; %2 more that CYC uses are read only.")
                     .arg(r.labelled)
                     .arg(r.madeReadOnly));
    }

    // Sets two parameters read only beforehand and compares with a run on fresh definitions. The
    // one this build labels still counts as labelled. The one it does not label is left out, so
    // madeReadOnly is lower by exactly one.
    void readOnlyLabelCountsAsLabelled()
    {
        mApp.setParamReadOnly(QStringLiteral("app_adc_conf.voltage2_start"), true);
        mApp.setParamReadOnly(QStringLiteral("app_adc_conf.cc_button_inverted"), true);
        const CycLabelResult r = applyCycLabels(&mApp, &mMc, QStringLiteral("Photon    20231201  "), 5, 3);
        QCOMPARE(r.state, 1);
        // A label that itself says Read Only also locks the parameter, while si_motor_nl_current
        // stays editable.
        QCOMPARE(mMc.getLongName(QStringLiteral("l_current_max")), QStringLiteral("Motor Current Max (Read Only)"));
        QVERIFY(mMc.isParamReadOnly(QStringLiteral("l_current_max")));
        QVERIFY(!mMc.isParamReadOnly(QStringLiteral("si_motor_nl_current")));
        // Already read only before: neither marked again nor counted.
        QVERIFY(!mApp.getLongName(QStringLiteral("app_adc_conf.cc_button_inverted")).contains(QLatin1String("CYC")));

        ConfigParams app2;
        ConfigParams mc2;
        QVERIFY(app2.loadParamsXml(kSet + QStringLiteral("appconf.xml")));
        QVERIFY(mc2.loadParamsXml(kSet + QStringLiteral("mcconf.xml")));
        const CycLabelResult fresh = applyCycLabels(&app2, &mc2, QStringLiteral("Photon    20231201  "), 5, 3);
        QCOMPARE(r.labelled, fresh.labelled);
        QCOMPARE(r.madeReadOnly, fresh.madeReadOnly - 1);
    }

    // With the maker's name but no known build, no label can be chosen, so every field the maker
    // is known to use is locked and marked instead.
    void unknownBuild()
    {
        const CycLabelResult r = applyCycLabels(&mApp, &mMc, QStringLiteral("X12       20240511RS"), 5, 3);
        QCOMPARE(r.state, 2);
        QCOMPARE(r.labelled, 0);
        QVERIFY(mMc.isParamReadOnly(QStringLiteral("l_max_erpm")));
        QVERIFY(mMc.getLongName(QStringLiteral("l_max_erpm")).endsWith(QStringLiteral(" (CYC: unknown use)")));
        // The lists name 144 and 10 fields, but only those found in the loaded definitions can be
        // locked. The result must match that number, which also requires that none of them was
        // read only to begin with.
        int present = 0;
        for (const QString &n : cycUsedFields(QStringLiteral("appconf"))) {
            present += mApp.hasParam(n) ? 1 : 0;
        }
        for (const QString &n : cycUsedFields(QStringLiteral("mcconf"))) {
            present += mMc.hasParam(n) ? 1 : 0;
        }
        QCOMPARE(r.madeReadOnly, present);
        QCOMPARE(cycLabelSummary(r),
                 QStringLiteral("CYC build \"X12       20240511RS\": what CYC keeps in %1 of its "
                                "settings is not known for this build, so they are shown read "
                                "only.")
                     .arg(present));
    }
};

QTEST_GUILESS_MAIN(TestCycLabels)
#include "tst_cyclabels.moc"
