#include "commands.h"
#include "configparams.h"
#include "conversions.h"
#include "deferredplot.h"
#include "definitionsets.h"
#include "displaypercentage.h"
#include "fakeboard.h"
#include "kbytearray.h"
#include "kelbtestenv.h"
#include "pageappadc.h"
#include "pageappgeneral.h"
#include "pageappnunchuk.h"
#include "pageappppm.h"
#include "paramtable.h"
#include "testsession.h"
#include "thickgraph.h"
#include "throttlecurve.h"

#include <QtTest/QtTest>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSlider>

#include <memory>

namespace {

// What was queued before now for a later turn of the event loop (a queued
// replot) has run: a zero timer started now fires after it.
bool queuedWorkRan()
{
    QObject context;
    bool ran = false;
    QTimer::singleShot(0, &context, [&ran]() { ran = true; });
    return QTest::qWaitFor([&ran]() { return ran; }, 20000);
}

QByteArray ppmReply(quint32 features, bool withFeatures = true)
{
    KByteArray vb;
    vb.appendUint8(COMM_GET_DECODED_PPM);
    vb.appendScaled32(0.1, 1000000.0);
    vb.appendScaled32(1.5, 1000000.0);
    if (withFeatures) {
        vb.appendUint32(features);
    }
    return vb;
}

// Four values, then six cruise bytes and the feature byte when given.
QByteArray adcReply(int features)
{
    KByteArray vb;
    vb.appendUint8(COMM_GET_DECODED_ADC);
    for (int i = 0; i < 4; ++i) {
        vb.appendScaled32(0.5, 1000000.0);
    }
    if (features >= -1) {
        vb.appendUint8(0);
        vb.appendScaled32(0.0, 1000.0);
        vb.appendUint8(0);
    }
    if (features >= 0) {
        vb.appendUint8(quint8(features));
    }
    return vb;
}

}

// The app pages on a connection object to a scripted board that runs the
// tool's own firmware version, so the app configuration has every setting the
// pages show.
class TestAppPages : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void curveSamples_data();
    void curveSamples();
    void onlyThatAppsCurveSettingsRedraw();
    void hiddenPlotReplotsOnceWhenShown();
    void throttleCurvesDrawThick();
    void plotWithoutSizeWaitsForOne();
    void ppmPollsWhileShown();
    void ppmFeatureLabels();
    void adcFeatureNotes_data();
    void adcFeatureNotes();
    void servoOutput();
    void remoteReading_data();
    void remoteReading();

private:
    ParamTable *table(QWidget *page, const char *name);
    QTableWidgetItem *rowOf(ParamTable *t, const QString &param);

    std::unique_ptr<QTemporaryDir> mStore;
    FakeBoard mBoard;
    std::unique_ptr<BoardSession> mKelb;
    QList<QPair<QString, bool>> mStatus;
};

void TestAppPages::initTestCase()
{
    mStore = kelbtest::freshSettings();
    QVERIFY(mBoard.listen());
    const QPair<int, int> fw = DefinitionSets::toolFwVersion();
    mBoard.setReply(COMM_GET_FW_VERSION, kelbtest::fwReply(fw.first, fw.second));
    mBoard.setReply(COMM_GET_DECODED_PPM, ppmReply(0, false));
    mKelb = testsession::make();
    testsession::connectTcp(mKelb.get(), mBoard.port());
    QTRY_VERIFY_WITH_TIMEOUT(mKelb->fwRx(), 10000);
    QVERIFY(mKelb->appConfig()->hasParam(QStringLiteral("app_adc_conf.redundant_throttle_diff")));
    connect(mKelb.get(), &BoardSession::statusMessage, this, [this](const QString &msg, bool good) {
        mStatus.append({msg, good});
    });
}

void TestAppPages::cleanupTestCase()
{
    mKelb.reset();
}

void TestAppPages::init()
{
    mStatus.clear();
    mBoard.clearReceived();
}

ParamTable *TestAppPages::table(QWidget *page, const char *name)
{
    return page->findChild<ParamTable *>(QString::fromLatin1(name));
}

QTableWidgetItem *TestAppPages::rowOf(ParamTable *t, const QString &param)
{
    const QString longName = mKelb->appConfig()->getLongName(param);
    for (int r = 0; r < t->rowCount(); ++r) {
        if (t->item(r, 0) && t->item(r, 0)->text() == longName) {
            return t->item(r, 0);
        }
    }
    return nullptr;
}

void TestAppPages::curveSamples_data()
{
    QTest::addColumn<float>("acc");
    QTest::addColumn<float>("brake");
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("linear");

    QTest::newRow("both factors 0 in mode 1 is y = x") << 0.0f << 0.0f << 1 << true;
    QTest::newRow("both factors 0 in mode 0") << 0.0f << 0.0f << 0 << true;
    QTest::newRow("equal factors, mode 2") << 2.0f << 2.0f << 2 << false;
    QTest::newRow("equal factors, mode 0") << 1.5f << 1.5f << 0 << false;
}

void TestAppPages::curveSamples()
{
    QFETCH(float, acc);
    QFETCH(float, brake);
    QFETCH(int, mode);
    QFETCH(bool, linear);
    QVector<double> keys;
    QVector<double> values;
    ThrottleCurve::sample(acc, brake, mode, keys, values);
    QCOMPARE(keys.size(), 1001);
    QCOMPARE(values.size(), 1001);
    QCOMPARE(keys.first(), -1.0);
    QVERIFY2(qAbs(keys.last() - 0.9999884) < 1e-6, qPrintable(QString::number(keys.last(), 'g', 10)));
    QVERIFY(keys.last() < 1.0);
    QCOMPARE(Conversions::applyThrottleCurve(0.0f, acc, brake, mode), 0.0f);
    for (int i = 0; i < keys.size(); ++i) {
        if (linear) {
            QVERIFY2(qAbs(values.at(i) - keys.at(i)) < 1e-6, qPrintable(QString::number(keys.at(i))));
        }
        // Equal factors give a curve symmetric about the origin.
        QVERIFY(qAbs(values.at(i) + values.at(1000 - i)) < 1e-3);
    }
}

void TestAppPages::onlyThatAppsCurveSettingsRedraw()
{
    ConfigParams *app = mKelb->appConfig();
    struct Case
    {
        QString param;
        bool isEnum;
        double value;
        bool redraws;
    };
    const QList<Case> cases{
        {QStringLiteral("app_adc_conf.throttle_exp"), false, 1.3, true},
        {QStringLiteral("app_adc_conf.throttle_exp_brake"), false, -0.7, true},
        {QStringLiteral("app_adc_conf.throttle_exp_mode"), true, 2, true},
        {QStringLiteral("app_adc_conf.voltage_start"), false, 0.4, false},
        {QStringLiteral("app_ppm_conf.throttle_exp_mode"), true, 1, false},
        {QStringLiteral("app_chuk_conf.throttle_exp"), false, 2.2, false},
    };

    PageAppAdc page;
    page.setKelb(mKelb.get());
    auto *plot = page.findChild<DeferredPlot *>(QStringLiteral("throttlePlot"));
    QCOMPARE(plot->graph(0)->dataCount(), 1001);
    QCOMPARE(plot->graph(0)->name(), QStringLiteral("Throttle Curve"));
    QSignalSpy replots(plot, &QCustomPlot::afterReplot);
    for (const Case &c : cases) {
        replots.clear();
        if (c.isEnum) {
            app->updateParamEnum(c.param, int(c.value));
        } else {
            app->updateParamDouble(c.param, c.value);
        }
        QCOMPARE(replots.count() > 0, c.redraws);
    }
    // The plot reads the settings it was told about.
    QVector<double> keys;
    QVector<double> values;
    ThrottleCurve::sample(1.3f, -0.7f, 2, keys, values);
    QCOMPARE(plot->graph(0)->data()->at(900)->value, values.at(900));
}

void TestAppPages::hiddenPlotReplotsOnceWhenShown()
{
    DeferredPlot plot;
    plot.resize(200, 150);
    // Shown once and hidden, as a plot on a tab that was left: the first
    // show's own resize replot is out of the way.
    QSignalSpy first(&plot, &QCustomPlot::afterReplot);
    plot.show();
    QTRY_VERIFY_WITH_TIMEOUT(!first.isEmpty(), 20000);
    QVERIFY(queuedWorkRan());
    plot.hide();
    QSignalSpy replots(&plot, &QCustomPlot::afterReplot);
    for (int i = 0; i < 100; ++i) {
        plot.replotWhenVisible();
    }
    QVERIFY(plot.redrawPending());
    QCoreApplication::processEvents();
    QCOMPARE(replots.count(), 0);

    plot.show();
    QVERIFY(!plot.redrawPending());
    QTRY_COMPARE_WITH_TIMEOUT(replots.count(), 1, 20000);
    // A second queued replot would have run with the first.
    QVERIFY(queuedWorkRan());
    QTest::qWait(50);
    QCOMPARE(replots.count(), 1);

    // Visible: a request never sets the flag; shown again without one, no replot.
    plot.replotWhenVisible();
    QVERIFY(!plot.redrawPending());
    QTRY_COMPARE_WITH_TIMEOUT(replots.count(), 2, 20000);
    plot.hide();
    plot.show();
    // A replot the show queued would have run by now.
    QVERIFY(queuedWorkRan());
    QTest::qWait(50);
    QCOMPARE(replots.count(), 2);
}

// The curve must be the plot's own thick graph, or the line width the
// preferences set is lost on these three pages.
void TestAppPages::throttleCurvesDrawThick()
{
    PageAppAdc adc;
    PageAppPpm ppm;
    PageAppNunchuk remote;
    for (QWidget *page :
         {static_cast<QWidget *>(&adc), static_cast<QWidget *>(&ppm), static_cast<QWidget *>(&remote)}) {
        auto *plot = page->findChild<DeferredPlot *>(QStringLiteral("throttlePlot"));
        QVERIFY(plot);
        QCOMPARE(plot->graphCount(), 1);
        QVERIFY2(qobject_cast<ThickGraph *>(plot->graph(0)), page->metaObject()->className());
    }
}

// A plot squeezed to no height by its layout has nothing to paint on: no
// replot (and no painter warning) until it has a size again.
void TestAppPages::plotWithoutSizeWaitsForOne()
{
    QTest::failOnWarning(QRegularExpression(QStringLiteral("QPainter")));
    DeferredPlot plot;
    plot.resize(200, 150);
    QSignalSpy first(&plot, &QCustomPlot::afterReplot);
    plot.show();
    // The show's own replot is out of the way.
    QTRY_VERIFY_WITH_TIMEOUT(!first.isEmpty(), 20000);
    QVERIFY(queuedWorkRan());
    QSignalSpy replots(&plot, &QCustomPlot::afterReplot);
    for (const QSize &size : {QSize(200, 0), QSize(0, 150), QSize(0, 0)}) {
        plot.resize(size);
        QCoreApplication::processEvents();
    }
    QCOMPARE(replots.count(), 0);
    plot.resize(220, 150);
    QTRY_VERIFY(replots.count() >= 1);
}

void TestAppPages::ppmPollsWhileShown()
{
    PageAppPpm page;
    page.show(); // no connection object: nothing is sent
    page.setKelb(mKelb.get());
    page.hide();
    mBoard.clearReceived();

    QElapsedTimer shownFor;
    shownFor.start();
    page.show();
    // One poll at once, then one a second while shown: the count is never
    // more than the time shown allows (a timer may come a little early,
    // never a whole period).
    QTRY_VERIFY_WITH_TIMEOUT(mBoard.receivedCount(COMM_GET_DECODED_PPM) >= 3, 20000);
    page.hide();
    const qint64 shownMs = shownFor.elapsed();
    const int sentBefore = mBoard.receivedCount(COMM_SEND_ALIVE);
    mKelb->commands()->sendAlive();
    // Every poll sent while shown has reached the board before this.
    QTRY_VERIFY_WITH_TIMEOUT(mBoard.receivedCount(COMM_SEND_ALIVE) > sentBefore, 20000);
    const int shown = mBoard.receivedCount(COMM_GET_DECODED_PPM);
    QVERIFY2(shown <= 1 + shownMs / 900, qPrintable(QStringLiteral("%1 in %2 ms").arg(shown).arg(shownMs)));
    // Hidden, none follow: the wait covers more than one period.
    QTest::qWait(1500);
    QCOMPARE(mBoard.receivedCount(COMM_GET_DECODED_PPM), shown);
}

void TestAppPages::ppmFeatureLabels()
{
    PageAppPpm page;
    page.setKelb(mKelb.get());
    page.show();
    auto *warning = page.findChild<QLabel *>(QStringLiteral("featureWarning"));
    auto *info = page.findChild<QLabel *>(QStringLiteral("featureInfo"));
    QCOMPARE(page.findChild<QLabel *>(QStringLiteral("cppmNote"))->text(), mKelb->commands()->cppmMovedNote());
    QSignalSpy answers(mKelb->commands(), &Commands::decodedPpmFeaturesReceived);
    const auto pollAndWait = [&] {
        const int before = mBoard.receivedCount(COMM_GET_DECODED_PPM);
        const qsizetype answered = answers.count();
        QVERIFY(QMetaObject::invokeMethod(&page, "pollFeatures"));
        QTRY_VERIFY_WITH_TIMEOUT(mBoard.receivedCount(COMM_GET_DECODED_PPM) > before, 20000);
        // The page takes the answer in before this spy hears it.
        QTRY_VERIFY_WITH_TIMEOUT(answers.count() > answered, 20000);
    };

    // Missing bit 0: the CPPM warning, reported in the status line once.
    mBoard.setReply(COMM_GET_DECODED_PPM, ppmReply(0x00010000));
    for (int i = 0; i < 3; ++i) {
        pollAndWait();
    }
    const QString cppm = mKelb->commands()->ppmFeaturesWarning(1);
    QVERIFY(cppm.contains(QStringLiteral("CPPM")));
    QVERIFY(!warning->isHidden());
    QCOMPARE(warning->text(), cppm);
    QCOMPARE(mStatus.count({cppm, false}), 1);
    QVERIFY(info->isHidden());

    // Running bit 0 alone: the package note, no warning.
    mBoard.setReply(COMM_GET_DECODED_PPM, ppmReply(0x00000001));
    pollAndWait();
    QVERIFY(warning->isHidden());
    QVERIFY(!info->isHidden());
    QCOMPARE(info->text(), QStringLiteral("Provided by packages: CPPM (cppm_input)"));

    // The warning coming back is reported again; no feature word clears both.
    mBoard.setReply(COMM_GET_DECODED_PPM, ppmReply(0x00010000));
    pollAndWait();
    QCOMPARE(mStatus.count({cppm, false}), 2);
    mBoard.setReply(COMM_GET_DECODED_PPM, ppmReply(0, false));
    pollAndWait();
    QVERIFY(warning->isHidden() && info->isHidden());
    QCOMPARE(mStatus.size(), 2);
}

void TestAppPages::adcFeatureNotes_data()
{
    QTest::addColumn<int>("features"); // -2: no cruise and no feature byte, -1: no feature byte
    QTest::addColumn<int>("mask");

    QTest::newRow("byte 1: the holds are missing") << 1 << 2;
    QTest::newRow("byte 0: all five are missing") << 0 << 3;
    QTest::newRow("byte 2: the redundant check is missing") << 2 << 1;
    QTest::newRow("byte 3: nothing missing") << 3 << 0;
    QTest::newRow("no feature byte") << -1 << 0;
    QTest::newRow("bare four values") << -2 << 0;
}

void TestAppPages::adcFeatureNotes()
{
    QFETCH(int, features);
    QFETCH(int, mask);
    const QString redundant = QStringLiteral("app_adc_conf.redundant_throttle_diff");
    const QStringList holds{QStringLiteral("app_adc_conf.brake_hold"),
                            QStringLiteral("app_adc_conf.brake_hold_current"),
                            QStringLiteral("app_adc_conf.brake_hold_erpm"), QStringLiteral("app_adc_conf.hill_hold")};

    PageAppAdc page;
    page.setKelb(mKelb.get());
    // Start from everything missing, so that every case shows what it undoes.
    mBoard.setReply(COMM_GET_DECODED_ADC, adcReply(0));
    QSignalSpy answered(mKelb->commands(), &Commands::adcFeaturesReceived);
    mKelb->commands()->getDecodedAdc();
    QTRY_COMPARE_WITH_TIMEOUT(page.missingFeatures(), 3, 20000);
    // The reply came, which frees the read for the next request.
    QTRY_VERIFY_WITH_TIMEOUT(!answered.isEmpty(), 20000);

    mBoard.setReply(COMM_GET_DECODED_ADC, adcReply(features));
    mBoard.clearReceived();
    mKelb->commands()->getDecodedAdc();
    QTRY_COMPARE(mBoard.receivedCount(COMM_GET_DECODED_ADC), 1);
    QTRY_COMPARE(page.missingFeatures(), mask);

    for (int pass = 0; pass < 2; ++pass) {
        ParamTable *general = table(&page, "generalTab");
        const auto check = [&](const QString &param, bool off, const QString &noteStart) {
            QTableWidgetItem *item = rowOf(general, param);
            QVERIFY2(item, qPrintable(param));
            QWidget *editor = general->cellWidget(item->row(), 1);
            QCOMPARE(editor->isEnabled(), !off);
            QCOMPARE(item->toolTip().startsWith(noteStart) && (off == !item->toolTip().isEmpty()), true);
            QCOMPARE(editor->toolTip(), item->toolTip());
        };
        check(redundant, mask & 1,
              (mask & 1) ? QStringLiteral("This board's firmware leaves out the redundant") : QString());
        for (const QString &p : holds) {
            check(p, mask & 2, (mask & 2) ? QStringLiteral("This board's firmware leaves out the hold") : QString());
        }
        page.reloadParams(); // the second pass: fresh rows keep the mask
    }
}

void TestAppPages::servoOutput()
{
    PageAppGeneral page;
    auto *slider = page.findChild<QSlider *>(QStringLiteral("servoSlider"));
    auto *center = page.findChild<QPushButton *>(QStringLiteral("servoCenterButton"));
    QCOMPARE(slider->value(), 500);
    slider->setValue(100); // no connection object: nothing sent
    page.setKelb(mKelb.get());
    QVERIFY(table(&page, "appTab")->rowCount() > 0);

    struct Step
    {
        std::function<void()> act;
        QList<QByteArray> sent;
    };
    const QList<Step> steps{
        {[&] { slider->setValue(0); }, {QByteArray::fromHex("0c0000")}},
        {[&] { slider->setValue(1000); }, {QByteArray::fromHex("0c03e8")}},
        {[&] { slider->setValue(1000); }, {}},
        {[&] { slider->setValue(730); }, {QByteArray::fromHex("0c02da")}},
        {[&] { center->click(); }, {QByteArray::fromHex("0c01f4")}},
        {[&] { center->click(); }, {}},
    };
    mBoard.clearReceived();
    QList<QByteArray> expected;
    for (const Step &s : steps) {
        s.act();
        expected += s.sent;
    }
    QTRY_COMPARE_WITH_TIMEOUT(mBoard.received(COMM_SET_SERVO_POS).size(), expected.size(), 20000);
    // Anything more the steps sent has reached the board before this.
    const int alive = mBoard.receivedCount(COMM_SEND_ALIVE);
    mKelb->commands()->sendAlive();
    QTRY_VERIFY_WITH_TIMEOUT(mBoard.receivedCount(COMM_SEND_ALIVE) > alive, 20000);
    QCOMPARE(mBoard.received(COMM_SET_SERVO_POS), expected);
}

void TestAppPages::remoteReading_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("-0.375") << -0.375 << QStringLiteral("-37.5 %");
    QTest::newRow("1") << 1.0 << QStringLiteral("100.0 %");
    QTest::newRow("0") << 0.0 << QStringLiteral("0.0 %");
}

void TestAppPages::remoteReading()
{
    QFETCH(double, value);
    QFETCH(QString, text);
    PageAppNunchuk page;
    page.setKelb(mKelb.get());
    // The editors of the table carry bars of their own; the reading is the
    // one beside the table.
    DisplayPercentage *display = nullptr;
    for (auto *d : page.findChildren<DisplayPercentage *>(QStringLiteral("display"))) {
        if (d->parentWidget() == table(&page, "generalTab")->parentWidget()) {
            display = d;
        }
    }
    QVERIFY(display);
    QVERIFY(display->isDual());
    emit mKelb->commands()->decodedChukReceived(value);
    QCOMPARE(display->text(), text);
    QCOMPARE(display->value(), value * 100.0);
    QCOMPARE(page.findChild<DeferredPlot *>(QStringLiteral("throttlePlot"))->graph(0)->dataCount(), 1001);
}

QTEST_MAIN(TestAppPages)
#include "tst_apppages.moc"
