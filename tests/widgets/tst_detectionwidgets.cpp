/*
 * Drives the detection, battery and pairing widgets against a fake board on a local TCP link. One
 * session to that board is shared by all slots; init() gives each slot a fresh scripted ask user,
 * an empty request record and a default motor. A slot typically sets the motor, clicks a button by
 * object name, waits until a signal spy has seen the answer, then checks the bytes the board
 * received, the widget's boxes, the status messages and the session's motor configuration.
 * Applying changes that configuration only locally, and it carries over from slot to slot, so
 * slots set the parameters they depend on.
 */
#include "../pages/pagetheme.h"
#include "batterycalculator.h"
#include "commands.h"
#include "configparams.h"
#include "desktopaskuser.h"
#include "detectbldc.h"
#include "detectfoc.h"
#include "detectfocencoder.h"
#include "detectfochall.h"
#include "detectionpeer.h"
#include "kbytearray.h"
#include "kelbtestenv.h"
#include "nrfpair.h"
#include "scriptedaskuser.h"
#include "settle.h"
#include "testsession.h"
#include "themecolors.h"

#include <QtCore/QDir>
#include <QtCore/QTimer>
#include <QtTest/QtTest>
#include <QtWidgets/QAbstractSpinBox>
#include <QtWidgets/QApplication>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QDoubleSpinBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSpinBox>
#include <QtWidgets/QTextBrowser>
#include <QtWidgets/QVBoxLayout>

#include <functional>
#include <memory>

namespace {

// The requests that make current flow or a motor turn.
const QList<int> kMotorRequests
    = {COMM_SET_DUTY_CYCLE,  COMM_SET_CURRENT,      COMM_DETECT_MOTOR_PARAM,       COMM_MEASURE_RL,
       COMM_MEASURE_ENCODER, COMM_MEASURE_HALL_FOC, COMM_MEASURE_LINKAGE_OPENLOOP, COMM_DETECT_ALL_FOC};

// Returns the text as shown, prefix, unit and rounding included, so a check covers the display and
// not only the number. A missing box gives a text with its name, which makes the comparison fail
// readably where a null pointer would crash.
QString boxText(QWidget *w, const char *name)
{
    auto *b = w->findChild<QAbstractSpinBox *>(QString::fromLatin1(name));
    return b ? b->text() : QStringLiteral("<missing %1>").arg(QString::fromLatin1(name));
}

// The click runs the button's handler before it returns, so a scripted question has been asked and
// answered by then. Replies from the board arrive later, through the event loop.
void click(QWidget *w, const char *name)
{
    auto *b = w->findChild<QPushButton *>(QString::fromLatin1(name));
    QVERIFY2(b, name);
    b->click();
}

}

// The desktop detection, calculator and pairing widgets on a connection
// object to a board of the detection peer, whose scripted motor answers every
// measurement; their questions answered through the seam.
class TestDetectionWidgets : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void nothingMovesUnasked();
    void motorQuestionsDefaultToCancel_data();
    void motorQuestionsDefaultToCancel();
    void enterOrEscapeOnTheRealBoxSendsNothing_data();
    void enterOrEscapeOnTheRealBoxSendsNothing();

    void batteryCalculator_data();
    void batteryCalculator();

    void bldcDetection_data();
    void bldcDetection();
    void bldcIgnoresUnaskedAndKeepsGoodResult();

    void focMeasureCalculateApply();
    void focTakesOnlyItsOwnReplies();
    void focStartCurrentFollowsLimit();
    void focCalcApplyOldRefusesZeros_data();
    void focCalcApplyOldRefusesZeros();
    void focBadResultsAndBoxBounds();

    void encoderResult_data();
    void encoderResult();
    void hallResult();

    void nrfPairing();
    void nrfTimeoutAsksAgain();

    void screenshots();

private:
    // The folder made by freshSettings(); held for the whole run, since a QTemporaryDir removes
    // its folder when destroyed.
    std::unique_ptr<QTemporaryDir> mStore;
    FakeBoard mBoard;
    std::unique_ptr<DetectionPeer> mPeer;
    std::unique_ptr<BoardSession> mKelb;
    // Each status message with its good flag, in order of arrival; emptied by init().
    QList<QPair<QString, bool>> mStatus;
    std::unique_ptr<ScriptedAskUser> mAsk;

    // The one node that initTestCase() adds, under key -1. The motor behind it is what the peer's
    // answers are made from, so changing it here changes the next reply.
    DetectionPeer::Node &board() { return mPeer->nodes[-1]; }
    DetectionPeer::Motor &motor() { return board().motor; }
    // Takes ohms and microhenries: 0.05 and 50 are shown as 50.00 mΩ and 50.00 µH.
    void setRl(double r, double lMicro, double ldLqMicro)
    {
        motor().r = r;
        motor().lMicro = lMicro;
        motor().ldLqMicro = ldLqMicro;
    }

    // Adds up all requests of these kinds since init() cleared the record, so 0 means that none of
    // them reached the board.
    int motorRequests() const
    {
        int n = 0;
        for (int id : kMotorRequests) {
            n += mBoard.receivedCount(id);
        }
        return n;
    }
    ConfigParams *mc() { return mKelb->mcConfig(); }
    // What was queued before now went out and has reached the board: a
    // keep-alive sent after it arrives after it on the same link.
    bool linkFlushed()
    {
        // First lets work already queued in this process run, since it may still put requests on
        // the link.
        if (!settle::queuedWorkRan()) {
            return false;
        }
        // Waits for the count to rise above this value, not to reach a fixed number, because
        // earlier keep-alives may already be recorded.
        const int before = mBoard.receivedCount(COMM_SEND_ALIVE);
        mKelb->commands()->sendAlive();
        return QTest::qWaitFor([this, before]() { return mBoard.receivedCount(COMM_SEND_ALIVE) > before; }, 20000);
    }
};

void TestDetectionWidgets::initTestCase()
{
    mStore = kelbtest::freshSettings();
    ConfigParams mcDefs;
    ConfigParams appDefs;
    // Both the peer and the session work by parameter definitions; the peer needs these two sets
    // before it can be created.
    QVERIFY(CanBusRig::loadOwnDefinitions(&mcDefs, &appDefs));
    QVERIFY(mBoard.listen());
    mPeer = std::make_unique<DetectionPeer>(mBoard, mcDefs, appDefs);
    mPeer->addNode(-1);
    mKelb = testsession::make();
    testsession::connectTcp(mKelb.get(), mBoard.port());
    // The connection is set up by the event loop, so nothing below may rely on it before this
    // holds.
    QTRY_VERIFY_WITH_TIMEOUT(mKelb->fwRx(), 10000);
    // The hall tables are single parameters numbered 0 to 7. Checking the last one early gives a
    // clear failure here and not odd values in later slots.
    QVERIFY(mc()->hasParam(QStringLiteral("foc_hall_table__7")));
    QVERIFY(mc()->hasParam(QStringLiteral("hall_table__7")));
    // Connected once for the whole run, so the messages of every slot end up in the same list.
    connect(mKelb.get(), &BoardSession::statusMessage, this, [this](const QString &msg, bool good) {
        mStatus.append({msg, good});
    });
}

void TestDetectionWidgets::cleanupTestCase()
{
    mAsk.reset();
    // The session goes before the peer that answers it, the reverse of the order in which they
    // were made.
    mKelb.reset();
    mPeer.reset();
}

void TestDetectionWidgets::init()
{
    mAsk = std::make_unique<ScriptedAskUser>();
    // Ok lets the measurement questions through; slots that test a refusal or a Yes/No question
    // change it.
    mAsk->answer = AskUser::Ok;
    mStatus.clear();
    mBoard.clearReceived();
    board().nrfAnswers.clear();
    // Resets the whole motor first; the inductance difference is set afterwards, or the reset
    // would wipe it.
    motor() = DetectionPeer::Motor();
    motor().ldLqMicro = 10.0;
}

void TestDetectionWidgets::nothingMovesUnasked()
{
    {
        DetectFoc foc;
        DetectBldc bldc;
        DetectFocEncoder encoder;
        DetectFocHall hall;
        BatteryCalculator battery;
        NrfPair nrf;
        foc.setKelb(mKelb.get());
        bldc.setKelb(mKelb.get());
        encoder.setKelb(mKelb.get());
        hall.setKelb(mKelb.get());
        battery.setKelb(mKelb.get());
        nrf.setKelb(mKelb.get());
        // Showing runs the show handlers, which setKelb() alone does not, and waiting for exposure
        // makes sure they have run.
        for (QWidget *w : std::initializer_list<QWidget *>{&foc, &bldc, &encoder, &hall, &battery, &nrf}) {
            w->show();
            QVERIFY(QTest::qWaitForWindowExposed(w));
        }
        // Anything the widgets sent on showing has reached the board.
        QVERIFY(linkFlushed());
        // Leaves time for anything started by a timer, which the flush just before would not
        // catch.
        QTest::qWait(300);
    }
    QCOMPARE(motorRequests(), 0);
    QVERIFY(mAsk->asked.isEmpty());
}

// Every question before current flows has Cancel as its default, and a
// Cancel sends nothing.
void TestDetectionWidgets::motorQuestionsDefaultToCancel_data()
{
    QTest::addColumn<QString>("widget");
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("title");

    QTest::newRow("bldc") << "bldc"
                          << "runButton"
                          << "Detect BLDC Parameters";
    QTest::newRow("foc r and l") << "foc"
                                 << "rlButton"
                                 << "Measure R & L";
    QTest::newRow("foc flux") << "foc"
                              << "lambdaButton"
                              << "Warning";
    QTest::newRow("encoder") << "encoder"
                             << "startButton"
                             << "Detect FOC Encoder Parameters";
    QTest::newRow("hall") << "hall"
                          << "startButton"
                          << "Detect FOC Hall Sensor Parameters";
}

void TestDetectionWidgets::motorQuestionsDefaultToCancel()
{
    QFETCH(QString, widget);
    QFETCH(QString, button);
    QFETCH(QString, title);

    DetectBldc bldc;
    DetectFoc foc;
    DetectFocEncoder encoder;
    DetectFocHall hall;
    // Picks the widget to click. All four exist and are connected, so the others must stay silent
    // as well. The casts give the branches one common type.
    QWidget *w = widget == "bldc" ? static_cast<QWidget *>(&bldc)
        : widget == "foc"         ? static_cast<QWidget *>(&foc)
        : widget == "encoder"     ? static_cast<QWidget *>(&encoder)
                                  : static_cast<QWidget *>(&hall);
    bldc.setKelb(mKelb.get());
    foc.setKelb(mKelb.get());
    encoder.setKelb(mKelb.get());
    hall.setKelb(mKelb.get());
    // Passive flux needs no R: the question still comes.
    foc.findChild<QDoubleSpinBox *>(QStringLiteral("currentBox"))->setValue(0.0);

    mAsk->answer = AskUser::Cancel;
    click(w, qPrintable(button));
    // Exactly one question: the refusal must not lead to another.
    QCOMPARE(mAsk->asked.size(), 1);
    const ScriptedAskUser::Asked asked = mAsk->asked.first();
    QCOMPARE(asked.title, title);
    QVERIFY(asked.icon == AskUser::Icon::Warning);
    // Compared as a whole set, so an added button that also started the motor would be noticed.
    QVERIFY(asked.buttons == AskUser::Buttons(AskUser::Ok | AskUser::Cancel));
    QVERIFY(asked.defaultButton == AskUser::Cancel);
    // A run the click started would have reached the board before this.
    QVERIFY(linkFlushed());
    // Extra time for a request sent from a timer after the refusal.
    QTest::qWait(200);
    QCOMPARE(motorRequests(), 0);
}

// The desktop's own message box: Enter takes the default, Escape the
// cancel; neither starts the motor.
void TestDetectionWidgets::enterOrEscapeOnTheRealBoxSendsNothing_data()
{
    QTest::addColumn<int>("key");
    QTest::newRow("enter") << int(Qt::Key_Return);
    QTest::newRow("escape") << int(Qt::Key_Escape);
}

void TestDetectionWidgets::enterOrEscapeOnTheRealBoxSendsNothing()
{
    QFETCH(int, key);
    // Takes the scripted answers out of the way, so that the real message box opens. init() makes
    // a new one for the next slot.
    mAsk.reset();
    DesktopAskUser desktop;
    AskUser::setCurrent(&desktop);

    DetectFoc foc;
    foc.setKelb(mKelb.get());
    DetectBldc bldc;
    bldc.setKelb(mKelb.get());
    // Counts the boxes that really opened. Without this the slot would also pass if no question
    // came up at all.
    int boxes = 0;
    for (QWidget *w : std::initializer_list<QWidget *>{&foc, &bldc}) {
        // Started before the click, because click() does not return while the box is open; the
        // timer fires in the box's own event loop.
        QTimer::singleShot(100, this, [key, &boxes]() {
            QWidget *box = QApplication::activeModalWidget();
            if (box) {
                boxes++;
                QTest::keyClick(box, Qt::Key(key));
            }
        });
        click(w, w == &foc ? "rlButton" : "runButton");
    }
    // `desktop` is a local object, so the pointer to it has to be taken back before this function
    // ends.
    AskUser::setCurrent(nullptr);
    QCOMPARE(boxes, 2);
    // A run either box started would have reached the board before this.
    QVERIFY(linkFlushed());
    QTest::qWait(200);
    QCOMPARE(motorRequests(), 0);
}

void TestDetectionWidgets::batteryCalculator_data()
{
    QTest::addColumn<int>("cells"); // 0: as built
    QTest::addColumn<QString>("label");
    QTest::addColumn<double>("start");
    QTest::addColumn<double>("end");

    // Each cell counts 3.4 at the start and 3.1 at the end of the cutoff: 12 × 3.4 = 40.8 and 12 ×
    // 3.1 = 37.2.
    QTest::newRow("as built, 12 cells") << 0 << "[40.80, 37.20]" << 40.8 << 37.2;
    QTest::newRow("1 cell") << 1 << "[3.40, 3.10]" << 3.4 << 3.1;
    QTest::newRow("20 cells") << 20 << "[68.00, 62.00]" << 68.0 << 62.0;
    // The spin box itself holds the lower bound, so -5 becomes 1 before anything is calculated.
    QTest::newRow("below 1 stays at 1") << -5 << "[3.40, 3.10]" << 3.4 << 3.1;
}

void TestDetectionWidgets::batteryCalculator()
{
    QFETCH(int, cells);
    QFETCH(double, start);
    QFETCH(double, end);

    // Neither 10 nor 9 is the result of any row, so a parameter that was not written stands out.
    mc()->updateParamDouble(QStringLiteral("l_battery_cut_start"), 10.0);
    mc()->updateParamDouble(QStringLiteral("l_battery_cut_end"), 9.0);
    BatteryCalculator calc;
    if (cells != 0) {
        calc.findChild<QSpinBox *>(QStringLiteral("batteryCellBox"))->setValue(cells);
    }
    // QTEST compares with the "label" column of the current row, which is why that column is not
    // fetched above.
    QTEST(calc.findChild<QLabel *>(QStringLiteral("batteryCutoffLabel"))->text(), "label");

    // Without a board the button changes nothing.
    click(&calc, "batteryCalcButton");
    QCOMPARE(mc()->getParamDouble(QStringLiteral("l_battery_cut_start")), 10.0);

    // Created only after the marker values are set, so it counts just what the button writes.
    QSignalSpy changed(mc(), &ConfigParams::paramChangedDouble);
    calc.setKelb(mKelb.get());
    click(&calc, "batteryCalcButton");
    // One change for each of the two parameters, and no other parameter touched.
    QCOMPARE(changed.size(), 2);
    // A tolerance is needed, as products such as 12 × 3.4 are not exact in binary.
    QVERIFY(qAbs(mc()->getParamDouble(QStringLiteral("l_battery_cut_start")) - start) < 1e-3);
    QVERIFY(qAbs(mc()->getParamDouble(QStringLiteral("l_battery_cut_end")) - end) < 1e-3);
    QVERIFY(mStatus.isEmpty());
    QCOMPARE(mBoard.receivedCount(COMM_SET_MCCONF), 0);
}

void TestDetectionWidgets::bldcDetection_data()
{
    QTest::addColumn<double>("cycleInt");
    QTest::addColumn<double>("bemf");
    QTest::addColumn<int>("hallRes");
    QTest::addColumn<QString>("browser");
    QTest::addColumn<QString>("status");
    QTest::addColumn<double>("bemfApplied"); // < 0: apply refused
    // Expected first hall entry after the apply: 255 comes from the detected table, 7 is the
    // marker set beforehand and means the table was left alone.
    QTest::addColumn<int>("hall0Applied");

    QTest::newRow("bemf above 900 shown, applied as 900")
        << 80.0 << 1200.0 << 0
        << "Detection results:\nIntegrator limit: 80.00\nBEMF Coupling: 1200.00\nDetected hall sensor table:\n"
           "255, 1, 3, 2, 5, 6, 4, 255\n"
        << "Detection Result Received" << 900.0 << 255;
    // A hall result of -1 does not spoil the other figures: they are applied, while the old hall
    // table stays.
    QTest::newRow("failed halls: only the two figures")
        << 80.0 << 600.0 << -1
        << "Detection results:\nIntegrator limit: 80.00\nBEMF Coupling: 600.00\nHall sensor detection failed:\n"
           "255, 1, 3, 2, 5, 6, 4, 255\n"
        << "Detection Result Received" << 600.0 << 7;
    // 0.006 alone would be too small, but 0.02 is above 0.01 and one is enough. The browser rounds
    // to two places, so 0.006 reads 0.01.
    QTest::newRow("one figure above 0.01 is good")
        << 0.006 << 0.02 << 0
        << "Detection results:\nIntegrator limit: 0.01\nBEMF Coupling: 0.02\nDetected hall sensor table:\n"
           "255, 1, 3, 2, 5, 6, 4, 255\n"
        << "Detection Result Received" << 0.02 << 255;
    QTest::newRow("both below 0.01 failed") << 0.005 << 0.005 << 0 << "Detection failed."
                                            << "Bad Detection Result Received" << -1.0 << 7;
}

void TestDetectionWidgets::bldcDetection()
{
    QFETCH(double, cycleInt);
    QFETCH(double, bemf);
    QFETCH(int, hallRes);
    QFETCH(QString, browser);
    QFETCH(QString, status);
    QFETCH(double, bemfApplied);
    QFETCH(int, hall0Applied);

    // Markers that no detection here returns, to tell "not applied" from "applied".
    mc()->updateParamInt(QStringLiteral("hall_table__0"), 7);
    mc()->updateParamDouble(QStringLiteral("sl_bemf_coupling_k"), 7.0);
    motor().bldcCycleInt = cycleInt;
    motor().bldcBemf = bemf;
    motor().bldcHallRes = hallRes;
    DetectBldc bldc;
    // Connected twice on purpose: a second set of connections would handle each answer twice.
    bldc.setKelb(mKelb.get());
    bldc.setKelb(mKelb.get());
    // Slots run in the order they were connected. With the spy made last, a handler the widget
    // connected in setKelb() has finished when the spy's count goes up.
    QSignalSpy answers(mKelb->commands(), &Commands::bldcDetectReceived);
    click(&bldc, "runButton");
    // The request expected from the untouched boxes: the command byte, then three 32-bit numbers
    // in thousandths, so 5.0 is sent as 5000, 150.0 as 150000 and 0.05 as 50.
    KByteArray request;
    request.appendUint8(COMM_DETECT_MOTOR_PARAM);
    request.appendScaled32(5.0, 1000.0);
    request.appendScaled32(150.0, 1000.0);
    request.appendScaled32(0.05, 1000.0);
    QTRY_COMPARE(answers.size(), 1);
    QCOMPARE(mBoard.received(COMM_DETECT_MOTOR_PARAM), QList<QByteArray>{request});
    QCOMPARE(bldc.findChild<QTextBrowser *>()->toPlainText(), browser);
    // Set twice, the answer still counts once.
    QCOMPARE(mStatus.size(), 1);
    QCOMPARE(mStatus.first().first, status);

    // Forgets the question asked before the run, so only what the apply asks is left to check.
    mAsk->clear();
    click(&bldc, "applyButton");
    if (bemfApplied < 0) {
        QCOMPARE(mAsk->titles(), QStringList{"Apply Detection Result"});
        QCOMPARE(mc()->getParamDouble(QStringLiteral("sl_bemf_coupling_k")), 7.0);
    } else {
        QVERIFY(mAsk->asked.isEmpty());
        // A coupling above 900 is written as 900 although the browser still shows 1200.00.
        QVERIFY(qAbs(mc()->getParamDouble(QStringLiteral("sl_bemf_coupling_k")) - bemfApplied) < 1e-3);
        QCOMPARE(mStatus.last(), qMakePair(QStringLiteral("Detection Result Applied"), true));
    }
    QCOMPARE(mc()->getParamInt(QStringLiteral("hall_table__0")), hall0Applied);
}

void TestDetectionWidgets::bldcIgnoresUnaskedAndKeepsGoodResult()
{
    // Eight different numbers, so a table written in the wrong order or shifted by one is noticed.
    const QList<int> table{1, 2, 3, 4, 5, 6, 7, 8};
    DetectBldc bldc;
    bldc.setKelb(mKelb.get());
    QSignalSpy answers(mKelb->commands(), &Commands::bldcDetectReceived);

    // Not asked for: ignored.
    mBoard.sendPayload(DetectionPeer::bldcReply(50.0, 300.0, table, 0));
    QTRY_COMPARE(answers.size(), 1);
    QVERIFY(mStatus.isEmpty());
    QVERIFY(bldc.findChild<QTextBrowser *>()->toPlainText().isEmpty());

    // First a good run with 50 and 300, then a failed one with zeros. The browser shows the
    // failure, yet the good figures must survive for the apply.
    motor().bldcCycleInt = 50.0;
    motor().bldcBemf = 300.0;
    motor().bldcHallTable = table;
    click(&bldc, "runButton");
    QTRY_COMPARE(answers.size(), 2);
    motor().bldcCycleInt = 0.0;
    motor().bldcBemf = 0.0;
    click(&bldc, "runButton");
    QTRY_COMPARE(answers.size(), 3);
    QCOMPARE(bldc.findChild<QTextBrowser *>()->toPlainText(), QStringLiteral("Detection failed."));
    // A late answer after the failed one changes nothing either.
    mBoard.sendPayload(DetectionPeer::bldcReply(10.0, 10.0, table, 0));
    QTRY_COMPARE(answers.size(), 4);

    // Moved away from all the figures sent, so 300 afterwards can only come from the first run:
    // not from the failed one, and not from the late reply of 10.
    mc()->updateParamDouble(QStringLiteral("sl_bemf_coupling_k"), 1.0);
    click(&bldc, "applyButton");
    QVERIFY(qAbs(mc()->getParamDouble(QStringLiteral("sl_bemf_coupling_k")) - 300.0) < 1e-3);
    QVERIFY(qAbs(mc()->getParamDouble(QStringLiteral("sl_cycle_int_limit")) - 50.0) < 1e-3);
    QCOMPARE(mc()->getParamInt(QStringLiteral("hall_table__7")), 8);
}

void TestDetectionWidgets::focMeasureCalculateApply()
{
    DetectFoc foc;
    foc.setKelb(mKelb.get());
    QVERIFY(!foc.valuesValid());
    QVERIFY(!foc.resultApplied());
    // A marker, so that the 25.0 checked after the apply is known to have been written.
    mc()->updateParamDouble(QStringLiteral("foc_temp_comp_base_temp"), 5.0);

    QSignalSpy rl(mKelb->commands(), &Commands::motorRLReceived);
    click(&foc, "rlButton");
    QCOMPARE(mAsk->titles(), QStringList{"Measure R & L"});
    QTRY_COMPARE(rl.size(), 1);
    QCOMPARE(mBoard.received(COMM_MEASURE_RL), QList<QByteArray>{QByteArray(1, char(COMM_MEASURE_RL))});
    // A good R and L result makes the widget ask for the board's values, from which it takes the
    // motor temperature.
    QTRY_COMPARE(mBoard.receivedCount(COMM_GET_VALUES), 1);
    // Both gains are 2000 times a measured figure: 0.05 Ω gives KI 100, and 50 µH gives KP 0.1.
    QTRY_COMPARE(boxText(&foc, "kiBox"), QStringLiteral("KI: 100.00"));
    QCOMPARE(boxText(&foc, "resistanceBox"), QStringLiteral("R: 50.00 mΩ"));
    QCOMPARE(boxText(&foc, "inductanceBox"), QStringLiteral("L: 50.00 µH"));
    QCOMPARE(boxText(&foc, "inductanceDiffBox"), QStringLiteral("Lq-Ld: 10.00 µH"));
    QCOMPARE(boxText(&foc, "kpBox"), QStringLiteral("KP: 0.1000"));
    // R and L alone are not a complete result; the flux linkage is still missing.
    QVERIFY(!foc.valuesValid());

    // The flux request carries the measured R and L.
    QSignalSpy flux(mKelb->commands(), &Commands::motorLinkageReceived);
    click(&foc, "lambdaButton");
    QTRY_COMPARE(flux.size(), 1);
    // The fields have different scales: current, speed and duty are sent in thousandths, R times
    // 1000000 and L times 100000000, so 0.05 becomes 50000 and 50e-6 becomes 5000.
    KByteArray request;
    request.appendUint8(COMM_MEASURE_LINKAGE_OPENLOOP);
    // The start current is a third of the configured limit, which is what the untouched box holds.
    request.appendScaled32(mc()->getParamDouble(QStringLiteral("l_current_max")) / 3.0, 1000.0);
    request.appendScaled32(2000.0, 1000.0);
    request.appendScaled32(0.3, 1000.0);
    request.appendScaled32(0.05, 1000000.0);
    request.appendScaled32(50e-6, 100000000.0);
    QCOMPARE(mBoard.received(COMM_MEASURE_LINKAGE_OPENLOOP), QList<QByteArray>{request});
    QCOMPARE(boxText(&foc, "lambdaBox"), QStringLiteral("λ: 10.000 mWb"));
    QCOMPARE(boxText(&foc, "obsGainBox"), QStringLiteral("Observer Gain (x1M): 10.00"));
    QVERIFY(foc.valuesValid());
    QVERIFY(!foc.resultApplied());

    // Drops the messages of the two measurements, so the list below holds only those of the apply.
    mStatus.clear();
    click(&foc, "applyAllButton");
    QVERIFY(foc.resultApplied());
    QCOMPARE(mc()->getParamDouble(QStringLiteral("foc_motor_r")), 0.05);
    // Compared with a tolerance, since the value has been through a box that shows microhenries.
    QVERIFY(qAbs(mc()->getParamDouble(QStringLiteral("foc_motor_l")) - 50e-6) < 1e-12);
    QVERIFY(qAbs(mc()->getParamDouble(QStringLiteral("foc_motor_flux_linkage")) - 0.01) < 1e-9);
    QVERIFY(qAbs(mc()->getParamDouble(QStringLiteral("foc_current_kp")) - 0.1) < 1e-9);
    QVERIFY(qAbs(mc()->getParamDouble(QStringLiteral("foc_current_ki")) - 100.0) < 1e-6);
    QVERIFY(qAbs(mc()->getParamDouble(QStringLiteral("foc_observer_gain")) - 1e7) < 1.0);
    QCOMPARE(mc()->getParamDouble(QStringLiteral("foc_temp_comp_base_temp")), 25.0);
    QStringList texts;
    for (const auto &s : std::as_const(mStatus)) {
        texts.append(s.first);
    }
    // One message per step and in this order: the motor figures, the base temperature that goes
    // with R, then the gains.
    QCOMPARE(texts,
             (QStringList{"R, L and λ applied", "Temp comp base temp applied", "KP, KI and Observer Gain Applied"}));
    // Applying never writes the board: the page does.
    QCOMPARE(mBoard.receivedCount(COMM_SET_MCCONF), 0);

    // A new result clears the applied mark.
    click(&foc, "calcKpKiButton");
    QVERIFY(!foc.resultApplied());
}

void TestDetectionWidgets::focTakesOnlyItsOwnReplies()
{
    // Two widgets on one session see the same signals, so each has to know whether the reply is
    // its own.
    DetectFoc asking;
    DetectFoc other;
    asking.setKelb(mKelb.get());
    other.setKelb(mKelb.get());
    QSignalSpy rl(mKelb->commands(), &Commands::motorRLReceived);
    QSignalSpy encoder(mKelb->commands(), &Commands::encoderParamReceived);

    click(&asking, "rlButton");
    QTRY_COMPARE(rl.size(), 1);
    QTRY_COMPARE(boxText(&asking, "resistanceBox"), QStringLiteral("R: 50.00 mΩ"));
    QCOMPARE(boxText(&other, "resistanceBox"), QStringLiteral("R: 0.00 mΩ"));

    // A reply nobody asked for is taken by neither.
    mBoard.sendPayload(DetectionPeer::rlReply(0.2, 80.0, 0.0));
    QTRY_COMPARE(rl.size(), 2);
    // The stray reply says 0.2 Ω, which would show as 200.00 mΩ. The widget that asked earlier has
    // had its answer and must ignore this one too.
    QCOMPARE(boxText(&asking, "resistanceBox"), QStringLiteral("R: 50.00 mΩ"));
    QCOMPARE(boxText(&other, "resistanceBox"), QStringLiteral("R: 0.00 mΩ"));

    // Encoder results reach both, whoever asked; one past 360 shows as 360.
    mBoard.sendPayload(DetectionPeer::encoderReply(400.0, 7.0, true));
    QTRY_COMPARE(encoder.size(), 1);
    for (DetectFoc *w : {&asking, &other}) {
        QCOMPARE(boxText(w, "encOffsetBox"), QStringLiteral("Offset: 360.0"));
        // Index 1 of the box stands for inverted, as the parameter written below confirms.
        QCOMPARE(w->findChild<QComboBox *>(QStringLiteral("encInvertedBox"))->currentIndex(), 1);
    }
    // Applied from the widget that asked for nothing, and with the limited offset, 360 and not
    // 400.
    click(&other, "encApplyButton");
    QCOMPARE(mc()->getParamDouble(QStringLiteral("foc_encoder_offset")), 360.0);
    QCOMPARE(mc()->getParamDouble(QStringLiteral("foc_encoder_ratio")), 7.0);
    QVERIFY(mc()->getParamBool(QStringLiteral("foc_encoder_inverted")));
}

void TestDetectionWidgets::focStartCurrentFollowsLimit()
{
    mc()->updateParamDouble(QStringLiteral("l_current_max"), 30.0);
    DetectFoc foc;
    foc.setKelb(mKelb.get());
    auto *current = foc.findChild<QDoubleSpinBox *>(QStringLiteral("currentBox"));
    // A third of the limit: 30 gives 10, and 60 gives 20 as soon as the parameter changes.
    QCOMPARE(current->value(), 10.0);
    mc()->updateParamDouble(QStringLiteral("l_current_max"), 60.0);
    QCOMPARE(current->value(), 20.0);
    mc()->updateParamDouble(QStringLiteral("l_current_min"), -90.0);
    // Changing another parameter, even a current limit, must not move the box.
    QCOMPARE(current->value(), 20.0);
}

// "Calc Apply Old" works from the stored figures; a zero among them would
// give a zero or infinite gain, so it writes nothing.
void TestDetectionWidgets::focCalcApplyOldRefusesZeros_data()
{
    QTest::addColumn<double>("r");
    QTest::addColumn<double>("l");
    QTest::addColumn<double>("lambda");
    QTest::addColumn<QString>("error"); // empty: written

    QTest::newRow("all set") << 0.05 << 50e-6 << 0.01 << QString();
    // Each error row has one zero, and the message names that figure.
    QTest::newRow("lambda 0") << 0.05 << 50e-6 << 0.0 << "λ is 0. Please measure it first.";
    QTest::newRow("r 0") << 0.0 << 50e-6 << 0.01 << "R is 0. Please measure it first.";
    QTest::newRow("l 0") << 0.05 << 0.0 << 0.01 << "L is 0. Please measure it first.";
}

void TestDetectionWidgets::focCalcApplyOldRefusesZeros()
{
    QFETCH(double, r);
    QFETCH(double, l);
    QFETCH(double, lambda);
    QFETCH(QString, error);

    mc()->updateParamDouble(QStringLiteral("foc_motor_r"), r);
    mc()->updateParamDouble(QStringLiteral("foc_motor_l"), l);
    mc()->updateParamDouble(QStringLiteral("foc_motor_flux_linkage"), lambda);
    // Markers for the gains: a refused calculation must leave both exactly as they are.
    mc()->updateParamDouble(QStringLiteral("foc_current_kp"), 0.5);
    mc()->updateParamDouble(QStringLiteral("foc_observer_gain"), 123.0);
    DetectFoc foc;
    foc.setKelb(mKelb.get());
    // This question offers Yes and not Ok, so the answer given by init() would not do.
    mAsk->answer = AskUser::Yes;
    click(&foc, "calcApplyLocalButton");
    QCOMPARE(mAsk->asked.first().title, QStringLiteral("Calculate"));
    QVERIFY(mAsk->asked.first().defaultButton == AskUser::Yes);
    if (error.isEmpty()) {
        QCOMPARE(mAsk->asked.size(), 1);
        // 50e-6 × 2000 = 0.1, the same relation as after a measurement.
        QVERIFY(qAbs(mc()->getParamDouble(QStringLiteral("foc_current_kp")) - 0.1) < 1e-9);
        QVERIFY(qAbs(mc()->getParamDouble(QStringLiteral("foc_observer_gain")) - 1e7) < 1.0);
        QCOMPARE(mStatus.last(), qMakePair(QStringLiteral("KP, KI and Observer Gain Applied"), true));
    } else {
        // The second question is the error message, which comes only after the calculation was
        // confirmed.
        QCOMPARE(mAsk->asked.size(), 2);
        QCOMPARE(mAsk->asked.last().text, error);
        QCOMPARE(mc()->getParamDouble(QStringLiteral("foc_current_kp")), 0.5);
        QCOMPARE(mc()->getParamDouble(QStringLiteral("foc_observer_gain")), 123.0);
        QVERIFY(mStatus.isEmpty());
    }
}

void TestDetectionWidgets::focBadResultsAndBoxBounds()
{
    DetectFoc foc;
    foc.setKelb(mKelb.get());
    QSignalSpy rl(mKelb->commands(), &Commands::motorRLReceived);
    QSignalSpy flux(mKelb->commands(), &Commands::motorLinkageReceived);

    // Both zero: bad, boxes untouched.
    setRl(0.0, 0.0, 0.0);
    click(&foc, "rlButton");
    QTRY_COMPARE(rl.size(), 1);
    // The last question, because the confirmation before the measurement is on the list as well.
    QCOMPARE(mAsk->asked.last().text, QStringLiteral("Could not measure the motor resistance and inductance."));
    QCOMPARE(mStatus.last(), qMakePair(QStringLiteral("Bad FOC Detection Result Received"), false));

    // R 0 with L set is a good result whose gains cannot be worked out; a
    // negative Lq-Ld shows as 0; a motor at 1 °C gives no base temperature.
    motor().tempMotor = 1.0;
    // Only one of the two figures is 0 here, which makes the result usable, unlike the one above
    // with both at 0.
    setRl(0.0, 50.0, -5.0);
    click(&foc, "rlButton");
    QTRY_COMPARE(rl.size(), 2);
    // One request after two answers: the failed measurement asked for no values.
    QTRY_COMPARE(mBoard.receivedCount(COMM_GET_VALUES), 1);
    QCOMPARE(mAsk->asked.last().text, QStringLiteral("R is 0. Please measure it first."));
    QCOMPARE(boxText(&foc, "inductanceDiffBox"), QStringLiteral("Lq-Ld: 0.00 µH"));

    // Flux needs R when current flows.
    mAsk->clear();
    click(&foc, "lambdaButton");
    // The error takes the place of the confirmation: it is the only thing asked, and no request
    // leaves.
    QCOMPARE(mAsk->titles(), QStringList{"Measure Error"});
    QCOMPARE(mBoard.receivedCount(COMM_MEASURE_LINKAGE_OPENLOOP), 0);

    // Beyond what the boxes hold: 200 Ω is cut to 100000 mΩ, which is 100 Ω, and the cut value is
    // the one applied at the end.
    setRl(200.0, 200000.0, 0.0);
    click(&foc, "rlButton");
    QTRY_COMPARE(rl.size(), 3);
    QTRY_COMPARE(boxText(&foc, "kpBox"), QStringLiteral("KP: 200.0000"));
    QCOMPARE(boxText(&foc, "resistanceBox"), QStringLiteral("R: 100000.00 mΩ"));
    // A flux linkage of 0 counts as a failed measurement, so the values stay incomplete although R
    // and L are set.
    motor().fluxReplies = {0.0};
    click(&foc, "lambdaButton");
    QTRY_COMPARE(flux.size(), 1);
    QCOMPARE(mStatus.last(), qMakePair(QStringLiteral("Bad FOC Detection Result Received"), false));
    QVERIFY(!foc.valuesValid());

    // 0.5 Wb would be 500 mWb, but the box stops at 100, so the apply below writes 0.1.
    motor().fluxReplies = {0.5};
    click(&foc, "lambdaButton");
    QTRY_COMPARE(flux.size(), 2);
    QCOMPARE(boxText(&foc, "lambdaBox"), QStringLiteral("λ: 100.000 mWb"));
    // The motor is still at 1 °C from above, so the apply has no base temperature to write and
    // must leave this marker alone.
    mc()->updateParamDouble(QStringLiteral("foc_temp_comp_base_temp"), 5.0);
    click(&foc, "applyAllButton");
    QCOMPARE(mc()->getParamDouble(QStringLiteral("foc_motor_r")), 100.0);
    QCOMPARE(mc()->getParamDouble(QStringLiteral("foc_motor_flux_linkage")), 0.1);
    QCOMPARE(mc()->getParamDouble(QStringLiteral("foc_motor_ld_lq_diff")), 0.0);
    QCOMPARE(mc()->getParamDouble(QStringLiteral("foc_temp_comp_base_temp")), 5.0);
}

void TestDetectionWidgets::encoderResult_data()
{
    QTest::addColumn<double>("offset");
    QTest::addColumn<bool>("error");
    QTest::addColumn<QString>("shown");

    // The limit is exact: up to 1000.0 the answer is an offset, cut to 360 by the box, and
    // anything above it means there is no encoder.
    QTest::newRow("1000.0 is a result") << 1000.0 << false << "Offset: 360.0";
    QTest::newRow("1000.5 has no encoder") << 1000.5 << true << "Offset: 0.0";
    QTest::newRow("the simulator's 1001") << 1001.0 << true << "Offset: 0.0";
    QTest::newRow("in range") << 123.4 << false << "Offset: 123.4";
}

void TestDetectionWidgets::encoderResult()
{
    QFETCH(double, offset);
    QFETCH(bool, error);
    QFETCH(QString, shown);

    DetectFocEncoder encoder;
    encoder.setKelb(mKelb.get());
    motor().encoderOffset = offset;
    motor().encoderRatio = 2.0;
    QSignalSpy answers(mKelb->commands(), &Commands::encoderParamReceived);
    click(&encoder, "startButton");
    QTRY_COMPARE(answers.size(), 1);
    KByteArray request;
    request.appendUint8(COMM_MEASURE_ENCODER);
    // The untouched current box holds 10.0, sent in thousandths as 10000.
    request.appendScaled32(10.0, 1000.0);
    QCOMPARE(mBoard.received(COMM_MEASURE_ENCODER), QList<QByteArray>{request});
    QCOMPARE(boxText(&encoder, "offsetBox"), shown);
    if (error) {
        QCOMPARE(mAsk->titles().last(), QStringLiteral("Error"));
        QVERIFY(mAsk->asked.last().icon == AskUser::Icon::Critical);
        QCOMPARE(mStatus.last(), qMakePair(QStringLiteral("Encoder not enabled in firmware"), false));
    } else {
        // Only the confirmation before the run; a good result shows no box of its own.
        QCOMPARE(mAsk->asked.size(), 1);
        QCOMPARE(mStatus.last(), qMakePair(QStringLiteral("Encoder Result Received"), true));
    }
    // Set by hand after the answer, so the check below covers what the user picked.
    encoder.findChild<QComboBox *>(QStringLiteral("invertedBox"))->setCurrentIndex(1);
    click(&encoder, "applyButton");
    // After an error the offset box is at 0 and that is what gets written; otherwise it is the
    // offset limited to 360, so 1000.0 gives 360.0 and 123.4 stays.
    QCOMPARE(mc()->getParamDouble(QStringLiteral("foc_encoder_offset")), error ? 0.0 : qMin(offset, 360.0));
    QVERIFY(mc()->getParamBool(QStringLiteral("foc_encoder_inverted")));
}

void TestDetectionWidgets::hallResult()
{
    DetectFocHall hall;
    hall.setKelb(mKelb.get());
    QSignalSpy answers(mKelb->commands(), &Commands::focHallTableReceived);

    // Eight entries with different inner values, so the order in which they are written can be
    // checked.
    motor().hallTable = {255, 10, 20, 30, 40, 50, 60, 255};
    click(&hall, "startButton");
    QTRY_COMPARE(answers.size(), 1);
    QCOMPARE(mStatus.last(), qMakePair(QStringLiteral("FOC Hall Result Received"), true));
    // A failed detection keeps the table shown.
    motor().hallTable = {1, 1, 1, 1, 1, 1, 1, 1};
    // The hall result decides, not the table: any code other than success makes the reply a bad
    // one, here together with a table of ones.
    motor().hallRes = 1;
    click(&hall, "startButton");
    QTRY_COMPARE(answers.size(), 2);
    QCOMPARE(mStatus.last(), qMakePair(QStringLiteral("Bad FOC Hall Detection Result Received"), false));
    // One confirmation per run; the failure is reported as a status message and not as a question.
    QCOMPARE(mAsk->asked.size(), 2);

    click(&hall, "applyButton");
    QList<int> written;
    for (int i = 0; i < 8; i++) {
        written.append(mc()->getParamInt(QStringLiteral("foc_hall_table__%1").arg(i)));
    }
    QCOMPARE(written, (QList<int>{255, 10, 20, 30, 40, 50, 60, 255}));
    QCOMPARE(mStatus.last(), qMakePair(QStringLiteral("Hall Sensor Parameters Applied"), true));
}

void TestDetectionWidgets::nrfPairing()
{
    NrfPair nrf;
    auto *timer = nrf.findChild<QTimer *>(QStringLiteral("countdownTimer"));
    // Running from the start, even before a session is set.
    QVERIFY(timer && timer->isActive());
    // The test steps the countdown itself.
    timer->stop();
    auto *start = nrf.findChild<QPushButton *>(QStringLiteral("startButton"));
    auto *label = nrf.findChild<QLabel *>(QStringLiteral("countLabel"));
    auto *time = nrf.findChild<QDoubleSpinBox *>(QStringLiteral("timeBox"));

    // The board answers each request with this list: 0 means pairing has started, 1 that it
    // succeeded and 2 that it timed out.
    board().nrfAnswers = {0};
    start->click(); // no board: nothing
    nrf.setKelb(mKelb.get());
    QSignalSpy answers(mKelb->commands(), &Commands::nrfPairingRes);

    // Not asked for: ignored.
    mBoard.sendPayload(DetectionPeer::nrfReply(0));
    QTRY_COMPARE(answers.size(), 1);
    QCOMPARE(label->text(), QStringLiteral("0"));

    start->click();
    QTRY_COMPARE(answers.size(), 2);
    // Command byte 0x25 followed by 0x00002710, which is 10000 ms for the 10.0 s in the box.
    QCOMPARE(mBoard.received(COMM_PAIR_NRF), QList<QByteArray>{QByteArray::fromHex("2500002710")});
    QCOMPARE(label->text(), QStringLiteral("10.0"));
    // No second request may go out while the countdown runs.
    QVERIFY(!start->isEnabled());
    QStringList shown;
    // Each call takes 0.1 s off: 10.0 s needs 100 calls, and the 50th, at index 49, shows 5.0.
    for (int i = 0; i < 100; i++) {
        QVERIFY(QMetaObject::invokeMethod(&nrf, "timerSlot"));
        shown.append(label->text());
    }
    QCOMPARE(shown.first(), QStringLiteral("9.9"));
    QCOMPARE(shown.at(49), QStringLiteral("5.0"));
    QCOMPARE(shown.last(), QStringLiteral("0.0"));
    QVERIFY(start->isEnabled());

    // Still pairing: a late success is shown.
    mBoard.sendPayload(DetectionPeer::nrfReply(1));
    QTRY_COMPARE(answers.size(), 3);
    // The countdown is only a display. Reaching 0 enables the button but does not end the pairing;
    // the board's answer does.
    QCOMPARE(mAsk->texts(), QStringList{"Pairing was successful."});
    QCOMPARE(mStatus.last(), qMakePair(QStringLiteral("Pairing NRF Successful"), true));
    // And then idle again.
    mBoard.sendPayload(DetectionPeer::nrfReply(2));
    QTRY_COMPARE(answers.size(), 4);
    // The time-out reply comes after the success, so it asks nothing and the count stays at one.
    QCOMPARE(mAsk->asked.size(), 1);

    // The board is told whole milliseconds; it starts, then pairs.
    board().nrfAnswers = {0, 1};
    time->setValue(32.3);
    start->click();
    // Two more answers on top of the four above, the start and the success.
    QTRY_COMPARE(answers.size(), 6);
    // 0x7e2b is 32299 and not 32300: 32.3 has no exact binary form, so times 1000 it falls just
    // below 32300 and the fraction is cut off.
    QCOMPARE(mBoard.received(COMM_PAIR_NRF).last(), QByteArray::fromHex("2500007e2b"));
    QCOMPARE(mAsk->texts().last(), QStringLiteral("Pairing was successful."));
    // A success ends the countdown at once, without any timer step.
    QCOMPARE(label->text(), QStringLiteral("0.0"));
    QVERIFY(start->isEnabled());
}

void TestDetectionWidgets::nrfTimeoutAsksAgain()
{
    NrfPair nrf;
    nrf.setKelb(mKelb.get());
    QSignalSpy answers(mKelb->commands(), &Commands::nrfPairingRes);
    // Started, then timed out, every time; Yes the first time, No the next.
    board().nrfAnswers = {0, 2};
    mAsk->answer = AskUser::Yes;
    // Runs when a question has been recorded but before its answer is returned, so the size is 1
    // at the first question, which gets Yes, and 2 at the second, which gets No.
    mAsk->onAsk = [this](const ScriptedAskUser::Asked &) {
        if (mAsk->asked.size() > 1) {
            mAsk->answer = AskUser::No;
        }
    };
    nrf.findChild<QPushButton *>(QStringLiteral("startButton"))->click();
    // Two requests with two answers each: started, timed out, started, timed out.
    QTRY_COMPARE(answers.size(), 4);
    // The retry sends the same full time again, not what is left of it.
    QCOMPARE(mBoard.received(COMM_PAIR_NRF), QList<QByteArray>(2, QByteArray::fromHex("2500002710")));
    QCOMPARE(mAsk->asked.size(), 2);
    for (const ScriptedAskUser::Asked &asked : std::as_const(mAsk->asked)) {
        QCOMPARE(asked.title, QStringLiteral("NRF Pairing"));
        QVERIFY(asked.buttons == AskUser::Buttons(AskUser::Yes | AskUser::No));
        QVERIFY(asked.defaultButton == AskUser::Yes);
    }
    QCOMPARE(mStatus.last(), qMakePair(QStringLiteral("Pairing NRF Timed Out"), false));
    // A third pairing asked after the last No would have reached the board
    // before this.
    QVERIFY(linkFlushed());
    QTest::qWait(200);
    QCOMPARE(mBoard.receivedCount(COMM_PAIR_NRF), 2);
    QCOMPARE(nrf.findChild<QLabel *>(QStringLiteral("countLabel"))->text(), QStringLiteral("0.0"));
}

void TestDetectionWidgets::screenshots()
{
    // The FOC steps read as pictures: R and L, λ and the arrows between.
    {
        DetectFoc foc;
        for (const char *name : {"rlButton", "lambdaButton", "pushButton", "pushButton_2", "pushButton_3"}) {
            auto *b = foc.findChild<QPushButton *>(QString::fromLatin1(name));
            // These buttons have no text, so a missing icon would leave them blank.
            QVERIFY2(b && !b->icon().isNull() && b->text().isEmpty(), name);
        }
    }

    const QString dir = QStringLiteral(FW_ARTIFACT_DIR);
    QVERIFY(QDir().mkpath(dir));
    // Noted so that the theme can be put back once both pictures are taken.
    const bool wasDark = ThemeColors::isDarkMode();
    QList<QImage> shots;
    for (bool dark : {true, false}) {
        // The theme's colours, not only its flag: the two pictures differ.
        applyPageTheme(dark);
        QWidget host;
        auto *layout = new QVBoxLayout(&host);
        // Created without a parent; addWidget() hands them to `host`, which deletes them at the
        // end of each round.
        auto *foc = new DetectFoc;
        auto *encoder = new DetectFocEncoder;
        auto *hall = new DetectFocHall;
        auto *bldc = new DetectBldc;
        auto *battery = new BatteryCalculator;
        auto *nrf = new NrfPair;
        for (QWidget *w : std::initializer_list<QWidget *>{foc, encoder, hall, bldc, battery, nrf}) {
            layout->addWidget(w);
        }
        // The same size in both rounds, so the final comparison is about the colours and not the
        // dimensions.
        host.resize(800, 760);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        const QString path = dir + (dark ? "/detection-widgets-dark.png" : "/detection-widgets-light.png");
        QVERIFY(host.grab().save(path));
        // Read back from disk, which shows that the file can be decoded and not only that it was
        // written.
        QVERIFY(!QImage(path).isNull());
        shots.append(QImage(path));
    }
    applyPageTheme(wasDark);
    QVERIFY(shots.first() != shots.last());
}

// These are widgets, so the main function has to create a full QApplication.
QTEST_MAIN(TestDetectionWidgets)
#include "tst_detectionwidgets.moc"
