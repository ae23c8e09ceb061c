/*
 * Feeds pulse lengths and voltages to PpmMap and AdcMap and checks the captured minimum, maximum
 * and centre, the percentage displays, and what Apply writes to the app configuration. One session
 * to a FakeBoard is opened over TCP before the first test and shared by the rest, so configuration
 * values written by one test are still there in the next. Tests therefore set the values they
 * depend on themselves. Samples mostly go straight into the widgets' slots by name; one test sends
 * them through the board. Status messages and warnings are gathered in two lists, emptied before
 * each test.
 */
#include "adcmap.h"
#include "commands.h"
#include "configparams.h"
#include "displaypercentage.h"
#include "fakeboard.h"
#include "kbytearray.h"
#include "kelbtestenv.h"
#include "ppmmap.h"
#include "scriptedaskuser.h"
#include "testsession.h"

#include <QtTest/QtTest>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QDoubleSpinBox>
#include <QtWidgets/QPushButton>

#include <memory>

namespace {

// A sample list entry below zero stands for a press of Reset.
constexpr double Reset = -1.0;

// Looks the box up by object name. A missing box gives NaN, which fails the comparison with the
// expected number instead of crashing.
double box(QWidget *w, const char *name)
{
    auto *b = w->findChild<QDoubleSpinBox *>(QString::fromLatin1(name));
    return b ? b->value() : qQNaN();
}

// The named button must exist, as the result of the search is used directly. The click is handled
// before this returns, so its effects can be checked on the next line.
void click(QWidget *w, const char *name)
{
    w->findChild<QPushButton *>(QString::fromLatin1(name))->click();
}

}

// The PPM and ADC mapping widgets on a connection object to a scripted board
// running firmware 6.06, so the app configuration has its PPM and ADC settings.
class TestMappingWidgets : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void ppmCapture_data();
    void ppmCapture();
    void ppmZeroRangePreviewIsFinite();
    void ppmApply();
    void ppmSampleFromBoard();

    void adcCapture_data();
    void adcCapture();
    void adcCenteredSwitchesCh1Only();
    void adcApply();

private:
    // Keeps the temporary settings directory in existence for the whole run; it is removed with
    // this object.
    std::unique_ptr<QTemporaryDir> mStore;
    FakeBoard mBoard;
    std::unique_ptr<BoardSession> mKelb;
    // Message text and success flag of the session's status reports, in order of arrival.
    QList<QPair<QString, bool>> mStatus;
    ScriptedAskUser mAsk;
    QStringList mWarnings;
};

void TestMappingWidgets::initTestCase()
{
    mStore = kelbtest::freshSettings();
    QVERIFY(mBoard.listen());
    // Set before connecting, so that the answer is ready when the session asks for the firmware
    // version.
    mBoard.setReply(COMM_GET_FW_VERSION, kelbtest::fwReply(6, 6));
    mKelb = testsession::make();
    testsession::connectTcp(mKelb.get(), mBoard.port());
    QTRY_VERIFY_WITH_TIMEOUT(mKelb->fwRx(), 10000);
    // Which parameters exist depends on the firmware version, so a missing one is reported here
    // and not as odd values in later tests.
    QVERIFY(mKelb->appConfig()->hasParam(QStringLiteral("app_ppm_conf.pulse_start")));
    QVERIFY(mKelb->appConfig()->hasParam(QStringLiteral("app_adc_conf.voltage2_end")));
    connect(mKelb.get(), &BoardSession::statusMessage, this, [this](const QString &msg, bool good) {
        mStatus.append({msg, good});
    });
    // Title and text are joined with a bar, so one string comparison covers both.
    mAsk.onAsk = [this](const ScriptedAskUser::Asked &a) { mWarnings.append(a.title + '|' + a.text); };
}

void TestMappingWidgets::cleanupTestCase()
{
    // mStatus is declared after mKelb and would be destroyed before it. Ending the session here
    // means a status message sent while it closes still finds the list alive.
    mKelb.reset();
}

// Qt Test calls this before each test function and again before each data row.
void TestMappingWidgets::init()
{
    mStatus.clear();
    mWarnings.clear();
}

void TestMappingWidgets::ppmCapture_data()
{
    QTest::addColumn<QList<double>>("samples");
    QTest::addColumn<double>("min");
    QTest::addColumn<double>("max");
    QTest::addColumn<double>("center");

    QTest::newRow("first sample 0 sets both") << QList<double>{0.0} << 0.0 << 0.0 << 0.0;
    // 1.6 lies at 60 % of the range 1.0 to 2.0. Strictly between 25 % and 75 % the centre takes
    // the pulse itself; elsewhere it is the midpoint, here 1.5.
    QTest::newRow("inner half follows the pulse") << QList<double>{1.0, 2.0, 1.6} << 1.0 << 2.0 << 1.6;
    QTest::newRow("0.001 never lowers the minimum") << QList<double>{1.0, 2.0, 0.001} << 1.0 << 2.0 << 1.5;
    // A pulse of 0 means no signal and must not pull an existing minimum down, although the first
    // row shows that it is accepted as a first sample.
    QTest::newRow("no signal never lowers the minimum") << QList<double>{1.0, 2.0, 0.0} << 1.0 << 2.0 << 1.5;
    QTest::newRow("exactly 25 % is outer") << QList<double>{1.0, 2.0, 1.25} << 1.0 << 2.0 << 1.5;
    QTest::newRow("exactly 75 % is outer") << QList<double>{1.0, 2.0, 1.75} << 1.0 << 2.0 << 1.5;
    QTest::newRow("range 0 puts the centre at the minimum") << QList<double>{1.5, 1.5} << 1.5 << 1.5 << 1.5;
    // The value is capped before the midpoint is taken: (1 + 100) / 2 = 50.5.
    QTest::newRow("150 ms stored as 100") << QList<double>{1.0, 150.0} << 1.0 << 100.0 << 50.5;
    QTest::newRow("rounded to 4 decimals") << QList<double>{1.23456} << 1.2346 << 1.2346 << 1.2346;
    // After Reset the next sample sets all three values again, so nothing of 2.0 and 3.0 remains.
    QTest::newRow("reset starts over") << QList<double>{2.0, 3.0, Reset, 0.5} << 0.5 << 0.5 << 0.5;
}

void TestMappingWidgets::ppmCapture()
{
    QFETCH(QList<double>, samples);
    PpmMap map;
    map.setKelb(mKelb.get());
    for (double s : samples) {
        if (s < 0) {
            click(&map, "resetButton");
        } else {
            // The slot is found by name at run time, and invokeMethod returns false when the name
            // or argument types do not match. The second number is the pulse length that the boxes
            // follow.
            QVERIFY(QMetaObject::invokeMethod(&map, "decodedPpmReceived", Q_ARG(double, 0.0), Q_ARG(double, s)));
        }
    }
    QTEST(box(&map, "minBox"), "min");
    QTEST(box(&map, "maxBox"), "max");
    QTEST(box(&map, "centerBox"), "center");
}

void TestMappingWidgets::ppmZeroRangePreviewIsFinite()
{
    ConfigParams *app = mKelb->appConfig();
    // Start, centre and end are all equal, so both halves of the range have zero length and a
    // plain division would not give a finite percentage.
    app->updateParamDouble(QStringLiteral("app_ppm_conf.pulse_start"), 1.5);
    app->updateParamDouble(QStringLiteral("app_ppm_conf.pulse_center"), 1.5);
    app->updateParamDouble(QStringLiteral("app_ppm_conf.pulse_end"), 1.5);

    PpmMap map;
    map.setKelb(mKelb.get());
    auto *preview = map.findChild<DisplayPercentage *>(QStringLiteral("display"));
    auto *firmware = map.findChild<DisplayPercentage *>(QStringLiteral("displayKelb"));
    for (bool centred : {false, true}) {
        map.findChild<QCheckBox *>(QStringLiteral("dualBox"))->setChecked(centred);
        QVERIFY(preview->isDual() == centred && firmware->isDual() == centred);
        QVERIFY(QMetaObject::invokeMethod(&map, "decodedPpmReceived", Q_ARG(double, 0.5), Q_ARG(double, 1.5)));
        QCOMPARE(preview->value(), 0.0);
        QCOMPARE(preview->text(), QStringLiteral("1.5000 ms (0.0 %)"));
        // The firmware display shows the board's own value, 0.5, whatever the local range: 50 %
        // when centred, otherwise (0.5 + 1) / 2 = 75 %.
        QCOMPARE(firmware->text(),
                 centred ? QStringLiteral("1.5000 ms (50.0 %)") : QStringLiteral("1.5000 ms (75.0 %)"));
    }

    // A real range maps as configured.
    app->updateParamDouble(QStringLiteral("app_ppm_conf.pulse_start"), 1.0);
    app->updateParamDouble(QStringLiteral("app_ppm_conf.pulse_end"), 2.0);
    QVERIFY(QMetaObject::invokeMethod(&map, "decodedPpmReceived", Q_ARG(double, 0.5), Q_ARG(double, 1.25)));
    QCOMPARE(preview->text(), QStringLiteral("1.2500 ms (-50.0 %)"));
    map.findChild<QCheckBox *>(QStringLiteral("dualBox"))->setChecked(false);
    QVERIFY(QMetaObject::invokeMethod(&map, "decodedPpmReceived", Q_ARG(double, 0.5), Q_ARG(double, 1.25)));
    QCOMPARE(preview->text(), QStringLiteral("1.2500 ms (25.0 %)"));
}

void TestMappingWidgets::ppmApply()
{
    ConfigParams *app = mKelb->appConfig();
    app->updateParamDouble(QStringLiteral("app_ppm_conf.pulse_start"), 1.0);
    app->updateParamDouble(QStringLiteral("app_ppm_conf.pulse_end"), 2.0);
    app->updateParamDouble(QStringLiteral("app_ppm_conf.pulse_center"), 1.5);

    PpmMap map;
    click(&map, "applyButton"); // no connection object: nothing at all
    QVERIFY(mStatus.isEmpty() && mWarnings.isEmpty());

    map.setKelb(mKelb.get());
    QVERIFY(QMetaObject::invokeMethod(&map, "decodedPpmReceived", Q_ARG(double, 0.0), Q_ARG(double, 1.2)));
    // Reset must also forget that anything was measured, so Apply fails although a sample came in
    // just before.
    click(&map, "resetButton");
    click(&map, "applyButton");
    // The extra parentheses keep the commas inside the braces from being read as separate macro
    // arguments.
    QCOMPARE(mStatus, (QList<QPair<QString, bool>>{{QStringLiteral("Applying Pulselengths Failed"), false}}));
    QCOMPARE(mWarnings,
             QStringList{
                 QStringLiteral("Apply Pulselengths|Please activate RT app data and measure the pulselengths first.")});
    // A failed Apply leaves the configuration untouched.
    QCOMPARE(app->getParamDouble(QStringLiteral("app_ppm_conf.pulse_start")), 1.0);

    mStatus.clear();
    // 1.45 is at (1.45 - 1.1) / 0.8, about 44 % of the range, so it becomes the centre in place of
    // the midpoint 1.5.
    for (double len : {1.1, 1.9, 1.45}) {
        QVERIFY(QMetaObject::invokeMethod(&map, "decodedPpmReceived", Q_ARG(double, 0.0), Q_ARG(double, len)));
    }
    click(&map, "applyButton");
    QCOMPARE(mStatus,
             (QList<QPair<QString, bool>>{{QStringLiteral("Start, End and Center Pulselengths Applied"), true}}));
    QCOMPARE(app->getParamDouble(QStringLiteral("app_ppm_conf.pulse_start")), 1.1);
    QCOMPARE(app->getParamDouble(QStringLiteral("app_ppm_conf.pulse_end")), 1.9);
    QCOMPARE(app->getParamDouble(QStringLiteral("app_ppm_conf.pulse_center")), 1.45);
}

void TestMappingWidgets::ppmSampleFromBoard()
{
    KByteArray reply;
    // The reply is the command byte followed by two 32-bit integers scaled by a million: -0.25
    // travels as -250000 and 1.3 as 1300000.
    reply.appendUint8(COMM_GET_DECODED_PPM);
    reply.appendScaled32(-0.25, 1000000.0);
    reply.appendScaled32(1.3, 1000000.0);
    mBoard.setReply(COMM_GET_DECODED_PPM, reply);

    PpmMap map;
    map.setKelb(mKelb.get());
    map.setKelb(mKelb.get()); // a second call does not double the samples
    mKelb->commands()->getDecodedPpm();
    // The reply comes back over the socket, so the box is polled for up to 5 seconds. Once it has
    // changed, the other values can be read directly.
    QTRY_COMPARE_WITH_TIMEOUT(box(&map, "minBox"), 1.3, 5000);
    QCOMPARE(box(&map, "maxBox"), 1.3);
    // The display is not centred, so the board's -0.25 appears as (-0.25 + 1) / 2 = 37.5 %.
    QCOMPARE(map.findChild<DisplayPercentage *>(QStringLiteral("displayKelb"))->text(),
             QStringLiteral("1.3000 ms (37.5 %)"));
}

void TestMappingWidgets::adcCapture_data()
{
    QTest::addColumn<QList<QPointF>>("samples"); // CH1 and CH2 voltages
    QTest::addColumn<QList<double>>("boxes");    // min, max, centre of CH1, min, max of CH2

    QTest::newRow("first sample sets both channels")
        << QList<QPointF>{{1.2, 0.0}} << QList<double>{1.2, 1.2, 1.2, 0.0, 0.0};
    // Unlike a pulse length of 0, 0 V is a real reading and lowers the minimum. It lies at the
    // edge of the range, so the centre is the midpoint (0 + 3) / 2 = 1.5.
    QTest::newRow("0 V lowers a minimum")
        << QList<QPointF>{{1.0, 1.0}, {3.0, 2.0}, {0.0, 0.0}} << QList<double>{0.0, 3.0, 1.5, 0.0, 2.0};
    QTest::newRow("inner half follows") << QList<QPointF>{{1.0, 0.5}, {3.0, 0.5}, {2.2, 0.5}}
                                        << QList<double>{1.0, 3.0, 2.2, 0.5, 0.5};
    // 2.5 V is at (2.5 - 1) / 2 = 75 %, which no longer counts as the inner half, so the centre
    // stays at 2.0.
    QTest::newRow("exactly 75 % is outer")
        << QList<QPointF>{{1.0, 0.5}, {3.0, 0.5}, {2.5, 0.5}} << QList<double>{1.0, 3.0, 2.0, 0.5, 0.5};
    // Voltages are capped at 9 before the centre is worked out: (0.5 + 9) / 2 = 4.75.
    QTest::newRow("9.5 V stored as 9") << QList<QPointF>{{0.5, 9.5}, {9.5, 1.0}}
                                       << QList<double>{0.5, 9.0, 4.75, 1.0, 9.0};
    QTest::newRow("2 decimals") << QList<QPointF>{{1.234, 0.456}} << QList<double>{1.23, 1.23, 1.23, 0.46, 0.46};
    QTest::newRow("reset starts over") << QList<QPointF>{{1.0, 1.0}, {3.0, 2.0}, {-1, -1}, {2.0, 0.7}}
                                       << QList<double>{2.0, 2.0, 2.0, 0.7, 0.7};
}

void TestMappingWidgets::adcCapture()
{
    QFETCH(QList<QPointF>, samples);
    QFETCH(QList<double>, boxes);
    AdcMap map;
    map.setKelb(mKelb.get());
    for (const QPointF &s : samples) {
        // The CH1 voltage alone decides whether an entry is a press of Reset.
        if (s.x() < 0) {
            click(&map, "resetButton");
        } else {
            // The arguments are value and voltage of CH1, then value and voltage of CH2; the boxes
            // follow the voltages.
            QVERIFY(QMetaObject::invokeMethod(&map, "decodedAdcReceived", Q_ARG(double, 0.5), Q_ARG(double, s.x()),
                                              Q_ARG(double, 0.0), Q_ARG(double, s.y())));
        }
    }
    const QList<double> got{box(&map, "minCh1Box"), box(&map, "maxCh1Box"), box(&map, "centerCh1Box"),
                            box(&map, "minCh2Box"), box(&map, "maxCh2Box")};
    QCOMPARE(got, boxes);
}

void TestMappingWidgets::adcCenteredSwitchesCh1Only()
{
    // No session is set, so this also shows that the displays work without one.
    AdcMap map;
    auto *ch1 = map.findChild<DisplayPercentage *>(QStringLiteral("displayCh1"));
    auto *ch2 = map.findChild<DisplayPercentage *>(QStringLiteral("displayCh2"));
    const auto sample = [&] {
        QVERIFY(QMetaObject::invokeMethod(&map, "decodedAdcReceived", Q_ARG(double, 0.75), Q_ARG(double, 2.5),
                                          Q_ARG(double, 0.25), Q_ARG(double, 1.25)));
    };
    sample();
    QCOMPARE(ch1->text(), QStringLiteral("2.5000 V (75.0 %)"));
    QCOMPARE(ch2->text(), QStringLiteral("1.2500 V (25.0 %)"));
    map.findChild<QCheckBox *>(QStringLiteral("dualBox"))->setChecked(true);
    sample();
    QVERIFY(ch1->isDual());
    QVERIFY(!ch2->isDual());
    // Centred mode stretches 0 to 1 over -100 % to 100 %: 0.75 * 2 - 1 = 50 %. The voltage is then
    // printed with two decimals instead of four.
    QCOMPARE(ch1->text(), QStringLiteral("2.50 V (50.0 %)"));
    QCOMPARE(ch1->value(), 50.0);
    QCOMPARE(ch2->text(), QStringLiteral("1.2500 V (25.0 %)"));
}

void TestMappingWidgets::adcApply()
{
    ConfigParams *app = mKelb->appConfig();
    const QString ch2Start = QStringLiteral("app_adc_conf.voltage2_start");
    const QString ch2End = QStringLiteral("app_adc_conf.voltage2_end");
    app->updateParamDouble(ch2Start, 0.8);
    app->updateParamDouble(ch2End, 2.8);

    AdcMap map;
    map.setKelb(mKelb.get());
    click(&map, "applyButton");
    QCOMPARE(
        mWarnings,
        QStringList{QStringLiteral("Apply Voltages|Please activate RT app data and measure the ADC voltages first.")});
    // With nothing measured the ADC widget gives the warning alone, while the PPM widget also
    // reports a failed status.
    QVERIFY(mStatus.isEmpty());

    // CH2 never moved: CH1 is applied, CH2's range is left as it was.
    for (double v : {0.9, 3.1, 2.0}) {
        QVERIFY(QMetaObject::invokeMethod(&map, "decodedAdcReceived", Q_ARG(double, 0.5), Q_ARG(double, v),
                                          Q_ARG(double, 0.0), Q_ARG(double, 0.4)));
    }
    click(&map, "applyButton");
    QCOMPARE(app->getParamDouble(QStringLiteral("app_adc_conf.voltage_start")), 0.9);
    QCOMPARE(app->getParamDouble(QStringLiteral("app_adc_conf.voltage_end")), 3.1);
    QCOMPARE(app->getParamDouble(QStringLiteral("app_adc_conf.voltage_center")), 2.0);
    QCOMPARE(app->getParamDouble(ch2Start), 0.8);
    QCOMPARE(app->getParamDouble(ch2End), 2.8);
    QCOMPARE(mStatus.size(), 1);
    // Leaving CH2 out still counts as success; the message is what tells the user about it.
    QVERIFY(mStatus.first().second);
    QVERIFY2(mStatus.first().first.contains(QStringLiteral("CH2 did not move")), qPrintable(mStatus.first().first));

    // Once CH2 moves, both channels are applied.
    mStatus.clear();
    // There was no Reset, so CH2 keeps its minimum of 0.4 from before and this one sample opens
    // its range to 3.3.
    QVERIFY(QMetaObject::invokeMethod(&map, "decodedAdcReceived", Q_ARG(double, 0.5), Q_ARG(double, 2.0),
                                      Q_ARG(double, 1.0), Q_ARG(double, 3.3)));
    click(&map, "applyButton");
    QCOMPARE(app->getParamDouble(ch2Start), 0.4);
    QCOMPARE(app->getParamDouble(ch2End), 3.3);
    QCOMPARE(mStatus,
             (QList<QPair<QString, bool>>{{QStringLiteral("Start, End and Center ADC Voltages Applied"), true}}));
}

QTEST_MAIN(TestMappingWidgets)
#include "tst_mappingwidgets.moc"
