/*
 * Works the detect-all dialog and the direction set-up through their real buttons, with simulated
 * controllers behind a TCP connection, and checks both what the user is shown and what the
 * controllers received. The init slot gives each test a new bus, session and answer script, and
 * cleanup takes them down in reverse order. ScriptedAskUser answers the questions and records
 * them. A click on a run or direction button returns only when the run is over, so whatever must
 * happen meanwhile, such as closing the help dialog or pressing Escape, is put on a timer before
 * the click. The battery cut-off test brings its own FakeBoard and DetectionPeer in place of the
 * bus.
 */
#include "commands.h"
#include "configparams.h"
#include "connectiondefinitions.h"
#include "detectallfocdialog.h"
#include "detectionpeer.h"
#include "dirsetup.h"
#include "helpdialog.h"
#include "kelbtestenv.h"
#include "ktextbrowser.h"
#include "pagetheme.h"
#include "scriptedaskuser.h"
#include "settle.h"
#include "signalwait.h"
#include "simcanbus.h"
#include "testsession.h"
#include "themecolors.h"
#include "virtualkelb.h"

#include <QtCore/QDir>
#include <QtCore/QTimer>
#include <QtTest/QtTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QDoubleSpinBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSpinBox>
#include <QtWidgets/QToolBox>

#include <memory>

namespace {

// Commands that count as reaching a motor. Tests that must leave the motors alone expect
// motorCommands() to be 0, so another command that drives a motor goes unnoticed until it is added
// here.
const QList<int> kMotorCommands
    = {COMM_SET_DUTY_CYCLE,  COMM_SET_CURRENT,      COMM_DETECT_MOTOR_PARAM,       COMM_MEASURE_RL,
       COMM_MEASURE_ENCODER, COMM_MEASURE_HALL_FOC, COMM_MEASURE_LINKAGE_OPENLOOP, COMM_DETECT_ALL_FOC};

// Stands in for the main window: its stop is reached by name.
class StopWindow : public QWidget
{
    Q_OBJECT

public:
    // A count and not a flag, because escapeDuringRunStops expects one stop from the key and
    // another from closing the dialog.
    int stops = 0;

public slots:
    void on_stopButton_clicked() { stops++; }
};

}

// The detect-all wizard and the direction set-up on a simulated CAN bus:
// the connected controller and nodes 1 and 3.
class TestDetectionWizard : public QObject
{
    Q_OBJECT

private:
    // Backs the HOME variable, so it has to live as long as the test that runs with it.
    std::unique_ptr<QTemporaryDir> mHome;
    std::unique_ptr<QTemporaryDir> mStore;
    std::unique_ptr<SimCanBus> mBus;
    std::unique_ptr<BoardSession> mKelb;
    // No dialog is handed this object; creating it is enough to put it in place. Tests change its
    // answer between clicks and read the recorded questions from it.
    std::unique_ptr<ScriptedAskUser> mAsk;

    // Sums over the nodes with a CAN id and the directly connected controller, which goes by the
    // id -1 throughout these tests.
    int motorCommands() const
    {
        int n = 0;
        for (int id : mBus->canIds() + QList<int>{-1}) {
            for (const QByteArray &r : mBus->node(id).received) {
                // The first byte of a packet is its command. The cast to quint8 keeps ids above
                // 127 from turning negative, and the test for an empty packet comes first because
                // at(0) needs a byte to read.
                n += !r.isEmpty() && kMotorCommands.contains(quint8(r.at(0)));
            }
        }
        return n;
    }
    int received(int canId, int command) const { return mBus->node(canId).receivedCount(command); }
    // Reads the simulated controller's own configuration, not the tool's copy, so a true result
    // proves that the write arrived.
    bool inverted(int canId) const
    {
        return mBus->node(canId).kelb->mcConf()->getParamBool(QStringLiteral("m_invert_direction"));
    }
    // Reads and closes the next help dialog that opens. The watch ends with
    // that dialog; where none may open, the caller deletes the timer.
    QTimer *closeNextHelp(QString *text)
    {
        // The timer ticks inside the event loop of the modal dialog, so it must be started before
        // the click that opens the dialog. The string behind text has to outlive the timer.
        auto *timer = new QTimer(this);
        connect(timer, &QTimer::timeout, this, [timer, text]() {
            // The cast gives null when no modal widget is open or when it is another kind of
            // dialog; the next tick then tries again.
            if (auto *help = qobject_cast<HelpDialog *>(QApplication::activeModalWidget())) {
                *text = help->textEdit()->toPlainText();
                help->close();
                // Deletion is deferred because the timer is still emitting its own signal here.
                timer->deleteLater();
            }
        });
        timer->start(50);
        return timer;
    }
    // Names the board rows of the set-up as the user sees them, for comparison with a whole list.
    static QStringList rowNames(DirSetup *dir)
    {
        QStringList names;
        for (QFrame *row : dir->findChildren<QFrame *>()) {
            // QLabel is itself a QFrame, so the search also returns labels; the canId property
            // tells the rows apart from them. A row with fewer than two labels yields an empty
            // name and so still shows up in the comparison.
            if (row->property("canId").isValid()) {
                const QList<QLabel *> labels = row->findChildren<QLabel *>();
                names.append(labels.size() > 1 ? labels.at(1)->text() : QString());
            }
        }
        return names;
    }
    // Gives null when no row has the id.
    static QFrame *row(DirSetup *dir, int canId)
    {
        for (QFrame *r : dir->findChildren<QFrame *>()) {
            // The validity check matters because a missing property converts to 0, and a plain
            // frame would then pass for the row of id 0.
            if (r->property("canId").isValid() && r->property("canId").toInt() == canId) {
                return r;
            }
        }
        return nullptr;
    }

private slots:
    void init()
    {
        // A home of each test's own: no configuration cached by another run
        // or test stands for a board here before it has been read.
        mHome = std::make_unique<QTemporaryDir>();
        // Set before the session is made, so that nothing has looked up the old home by then.
        qputenv("HOME", mHome->path().toLocal8Bit());
        mStore = kelbtest::freshSettings();
        mBus = std::make_unique<SimCanBus>();
        mBus->addNode(1);
        mBus->addNode(3);
        QVERIFY(mBus->listen());
        mKelb = testsession::make();
        testsession::setSkipCustomConfigs(mKelb.get(), true);
        BoardSession *k = mKelb.get();
        // The connection is started from within the wait, so the signal cannot come before
        // somebody listens for it. The signal's arguments are ignored and the session is asked
        // directly.
        QVERIFY(SignalWait::waitFor(
            k, &BoardSession::fwRxChanged, 10000, [k](bool, bool) { return k->fwRx(); },
            [this, k] { testsession::connectTcp(k, mBus->port()); }));
        // The reads made on connecting are answered.
        QVERIFY(settle::settled(k));
        mAsk = std::make_unique<ScriptedAskUser>();
        // The default for each test, which lets the questions pass; a test that wants to decline
        // sets Cancel itself.
        mAsk->answer = AskUser::Ok;
    }

    // The session goes before the bus it is connected to.
    void cleanup()
    {
        mAsk.reset();
        mKelb.reset();
        mBus.reset();
    }

    // Opening sets poles and gear ratio; closing without a run puts them
    // back, and nothing reaches a motor.
    void openPresetsAndClose()
    {
        ConfigParams *mc = mKelb->mcConfig();
        // Both values differ from what the dialog presets, 8 against 14 and 5.0 against about
        // 2.77, so putting them back is visible at the end.
        mc->updateParamInt(QStringLiteral("si_motor_poles"), 8);
        mc->updateParamDouble(QStringLiteral("si_gear_ratio"), 5.0);
        auto *dialog = new DetectAllFocDialog(mKelb.get());
        dialog->show();
        QCOMPARE(mc->getParamInt(QStringLiteral("si_motor_poles")), 14);
        // The preset ratio is 36 / 13, with the 13 held by the motor pulley box. It is compared
        // with a tolerance since it is a computed fraction.
        QVERIFY(qAbs(mc->getParamDouble(QStringLiteral("si_gear_ratio")) - 36.0 / 13.0) < 1e-9);

        auto *list = dialog->findChild<QListWidget *>(QStringLiteral("motorList"));
        QCOMPARE(list->count(), 10);
        // Seven sizes are pictured by drawings of their own, the rest by the
        // theme's motor.
        const QImage themeMotor = QIcon(ThemeColors::getIcon(QStringLiteral("icons/motor.png"))).pixmap(48).toImage();
        // Collects each distinct picture that is not the theme's motor. Ten sizes with seven
        // drawings leave three that show the theme's.
        QList<QImage> pictures;
        for (int i = 0; i < list->count(); i++) {
            const QImage picture = list->item(i)->icon().pixmap(48).toImage();
            QVERIFY(!picture.isNull());
            if (picture != themeMotor && !pictures.contains(picture)) {
                pictures.append(picture);
            }
        }
        QCOMPARE(pictures.size(), 7);
        // Choosing a size has to fill the limit boxes and also write the pole count to the
        // configuration, which goes from 14 to 46.
        list->setCurrentRow(7);
        QCOMPARE(list->currentItem()->text(), QStringLiteral("E-Bike DD hub motor (~6 kg)"));
        auto value = [dialog](const char *name) {
            return dialog->findChild<QDoubleSpinBox *>(QString::fromLatin1(name))->value();
        };
        QCOMPARE(value("maxPowerLossBox"), 150.0);
        QCOMPARE(value("openloopErpmBox"), 300.0);
        QCOMPARE(value("sensorlessErpmBox"), 2000.0);
        QCOMPARE(mc->getParamInt(QStringLiteral("si_motor_poles")), 46);

        auto *direct = dialog->findChild<QCheckBox *>(QStringLiteral("directDriveBox"));
        auto *motorPulley = dialog->findChild<QSpinBox *>(QStringLiteral("pulleyMotorBox"));
        // Direct drive forces the ratio to 1 and locks the pulley box without clearing it, so
        // unchecking it brings back 36 / 13 from the kept numbers.
        direct->setChecked(true);
        QCOMPARE(mc->getParamDouble(QStringLiteral("si_gear_ratio")), 1.0);
        QVERIFY(!motorPulley->isEnabled());
        direct->setChecked(false);
        QCOMPARE(motorPulley->value(), 13);
        QVERIFY(qAbs(mc->getParamDouble(QStringLiteral("si_gear_ratio")) - 36.0 / 13.0) < 1e-9);

        // Leaving the motor page asks, Cancel being the default.
        auto *toolBox = dialog->findChild<QToolBox *>(QStringLiteral("simpleSetupBox"));
        // Declined, the dialog stays on page 0; accepted with Yes, it moves on to page 1.
        mAsk->answer = AskUser::Cancel;
        dialog->findChild<QPushButton *>(QStringLiteral("nextMotorButton"))->click();
        QCOMPARE(toolBox->currentIndex(), 0);
        QVERIFY(mAsk->asked.last().defaultButton == AskUser::Cancel);
        mAsk->answer = AskUser::Yes;
        dialog->findChild<QPushButton *>(QStringLiteral("nextMotorButton"))->click();
        QCOMPARE(toolBox->currentIndex(), 1);

        // The dialog deletes itself some time after it is closed. The guarded pointer turns null
        // at that moment, and the test must not touch dialog afterwards.
        QPointer<DetectAllFocDialog> guard(dialog);
        dialog->findChild<QPushButton *>(QStringLiteral("closeButton"))->click();
        QTRY_VERIFY(guard.isNull());
        QCOMPARE(mc->getParamInt(QStringLiteral("si_motor_poles")), 8);
        QCOMPARE(mc->getParamDouble(QStringLiteral("si_gear_ratio")), 5.0);
        QCOMPARE(motorCommands(), 0);
    }

    void runs_data()
    {
        QTest::addColumn<bool>("withCan");
        QTest::addColumn<int>("code"); // -1000: the simulator's own answer
        QTest::addColumn<QString>("result");
        QTest::addColumn<QStringList>("rows");

        // A failed run offers no boards for the direction test, hence the empty list of rows.
        QTest::newRow("simulator fails") << false << -1000
                                         << "Detection failed. Reason:\nNo fault, detection failed for an unknown "
                                            "reason"
                                         << QStringList();
        QTest::newRow("no CAN") << false << 0 << "Success!" << QStringList{"Local KELB"};
        // The connected controller comes first, then the nodes by their CAN ids.
        QTest::newRow("bus with nodes 1 and 3")
            << true << 0 << "Success!" << QStringList{"Local KELB", "CAN KELB\nID: 1", "CAN KELB\nID: 3"};
    }

    void runs()
    {
        QFETCH(bool, withCan);
        QFETCH(int, code);
        QFETCH(QString, result);
        QFETCH(QStringList, rows);

        // The row with -1000 leaves the simulated controller as it is, so its own answer is tested
        // too.
        if (code != -1000) {
            mBus->node(-1).detectAllResult = code;
        }
        auto *dialog = new DetectAllFocDialog(mKelb.get());
        dialog->show();
        auto *toolBox = dialog->findChild<QToolBox *>(QStringLiteral("simpleSetupBox"));
        // Goes straight to the page with the run buttons, past the questions on the pages before
        // it.
        toolBox->setCurrentIndex(2);
        QString shown;
        closeNextHelp(&shown);
        dialog->findChild<QPushButton *>(withCan ? "runButton" : "runNoCanButton")->click();
        QVERIFY(mAsk->asked.first().defaultButton == AskUser::Cancel);
        // Only the start is compared, because the message may go on after the result.
        QVERIFY2(shown.startsWith(result), qPrintable(shown));
        QVERIFY(!dialog->isRunning());
        QVERIFY(dialog->findChild<QPushButton *>(QStringLiteral("closeButton"))->isEnabled());
        QCOMPARE(received(-1, COMM_DETECT_ALL_FOC), 1);

        auto *dir = dialog->findChild<DirSetup *>(QStringLiteral("dirSetup"));
        QCOMPARE(rowNames(dir), rows);
        // A failure keeps the user on the run page, 2, while a success leads to the direction
        // page, 3.
        if (rows.isEmpty()) {
            QCOMPARE(toolBox->currentIndex(), 2);
        } else {
            QCOMPARE(toolBox->currentIndex(), 3);
        }
        if (withCan) {
            // Inverted on row 3 changes node 3 only.
            QVERIFY(!inverted(3));
            row(dir, 3)->findChild<QCheckBox *>(QStringLiteral("invertedBox"))->setChecked(true);
            // The write travels to node 3 and takes a moment, so this waits. The other two are
            // checked after it has arrived, when a write meant for all would show.
            QTRY_VERIFY(inverted(3));
            QVERIFY(!inverted(1));
            QVERIFY(!inverted(-1));
        }
        delete dialog;
    }

    // Detection writes the motor settings first, so a current the absolute
    // maximum does not cover is asked about before anything is sent;
    // declined, nothing reaches the board.
    void currentCheckBeforeDetection()
    {
        ConfigParams *mc = mKelb->mcConfig();
        mc->updateParamDouble(QStringLiteral("l_abs_current_max"), 150.0);
        // 500 is well above the absolute maximum of 150, which is what sets off the question.
        mc->updateParamDouble(QStringLiteral("l_current_max"), 500.0);
        mBus->node(-1).detectAllResult = 0;
        auto *dialog = new DetectAllFocDialog(mKelb.get());
        dialog->show();
        // Counted after the dialog has opened, so that the comparison at the end covers only what
        // the click caused.
        const int writes = received(-1, COMM_SET_MCCONF);
        mAsk->answer = AskUser::Cancel;
        dialog->findChild<QPushButton *>(QStringLiteral("runNoCanButton"))->click();
        QCOMPARE(mAsk->titles(), QStringList{QStringLiteral("Current Checks")});
        QCOMPARE(mAsk->asked.first().defaultButton, AskUser::Cancel);
        // Cancelled: a write or a detection would have gone out and been
        // taken by now.
        QVERIFY(settle::settled(mKelb.get()));
        QTest::qWait(200);
        QCOMPARE(received(-1, COMM_SET_MCCONF), writes);
        QCOMPARE(received(-1, COMM_DETECT_ALL_FOC), 0);
        delete dialog;
    }

    // A configuration write the board never confirms starts no detection.
    void unconfirmedWriteRunsNothing()
    {
        mBus->node(-1).dropAck = true;
        // Detection would succeed if it were started, so the missing confirmation is what holds it
        // back.
        mBus->node(-1).detectAllResult = 0;
        auto *dialog = new DetectAllFocDialog(mKelb.get());
        dialog->show();
        dialog->findChild<QPushButton *>(QStringLiteral("runNoCanButton"))->click();
        QCOMPARE(mAsk->titles().last(), QStringLiteral("Detection not started"));
        QCOMPARE(received(-1, COMM_DETECT_ALL_FOC), 0);
        QVERIFY(!dialog->isRunning());
        delete dialog;
    }

    // The battery cut-off command counts only when the controller confirms
    // it; unconfirmed, no detection runs.
    void batteryCutConfirmed_data()
    {
        QTest::addColumn<bool>("acked");
        QTest::newRow("confirmed") << true;
        QTest::newRow("not confirmed") << false;
    }

    void batteryCutConfirmed()
    {
        QFETCH(bool, acked);
        ConfigParams mcDefs;
        ConfigParams appDefs;
        QVERIFY(CanBusRig::loadOwnDefinitions(&mcDefs, &appDefs));
        // A board of its own, because this test has to decide whether the battery command is
        // confirmed. The session made by init stays unused.
        FakeBoard board;
        QVERIFY(board.listen());
        DetectionPeer peer(board, mcDefs, appDefs);
        DetectionPeer::Node &node = peer.addNode(-1);
        node.acksBatteryCut = acked;
        node.detectAllResult = 0;
        // What the board held when each request came.
        QList<QPair<double, double>> cutoffs;
        // Adds one entry for each request, so cutoffs and peer.requests run in step and an index
        // into one fits the other.
        peer.onRequest = [&node, &cutoffs](int, int) {
            cutoffs.append({node.mc->getParamDouble(QStringLiteral("l_battery_cut_start")),
                            node.mc->getParamDouble(QStringLiteral("l_battery_cut_end"))});
        };
        auto k = CanBusRig::connect(board);
        QTRY_VERIFY_WITH_TIMEOUT(k->fwRx(), 5000);
        QVERIFY(ConnectionDefinitions::loadFw(k.get(), 7, 1));
        // Checked up front, so that a missing battery write further down cannot be put down to a
        // session that does not offer the command.
        QVERIFY(k->commands()->getLimitedCompatibilityCommands().contains(COMM_SET_BATTERY_CUT));
        k->mcConfig()->updateParamDouble(QStringLiteral("l_battery_cut_start"), 41.5);
        k->mcConfig()->updateParamDouble(QStringLiteral("l_battery_cut_end"), 39.5);

        auto *dialog = new DetectAllFocDialog(k.get());
        dialog->show();
        QString shown;
        // When the run succeeds, the timer deletes itself along with the help dialog. Otherwise no
        // dialog opens and the timer would keep running, so it is deleted after the click; the
        // guarded pointer makes that right in both cases, since deleting null does nothing.
        QPointer<QTimer> helpCloser = closeNextHelp(&shown);
        dialog->findChild<QPushButton *>(QStringLiteral("runNoCanButton"))->click();
        delete helpCloser;
        QVERIFY(!dialog->isRunning());
        // The command goes out once either way: a missing confirmation does not lead to a second
        // try.
        QCOMPARE(node.batteryCutWrites, 1);
        if (acked) {
            QCOMPARE(board.receivedCount(COMM_DETECT_ALL_FOC), 1);
            // Finds the detection among the requests and looks up what the board held at that
            // moment, which shows that the cut-off voltages arrived before the detection did. If
            // it was not found, value(-1) gives a pair of zeros and the comparison fails.
            const int detectAt = int(peer.requests.indexOf(qMakePair(int(COMM_DETECT_ALL_FOC), -1)));
            QCOMPARE(cutoffs.value(detectAt), qMakePair(41.5, 39.5));
            QVERIFY2(shown.startsWith(QStringLiteral("Success!")), qPrintable(shown));
        } else {
            QCOMPARE(mAsk->titles().last(), QStringLiteral("Detection not started"));
            QCOMPARE(mAsk->texts().last(),
                     QStringLiteral("The controller did not confirm the battery cut-off voltages, so no detection "
                                    "was started. Check the connection and try again."));
            QCOMPARE(board.receivedCount(COMM_DETECT_ALL_FOC), 0);
            QVERIFY(shown.isEmpty());
            // The voltages did reach the board; it was the confirmation that was missing, and that
            // alone is enough to start no detection.
            QCOMPARE(node.mc->getParamDouble(QStringLiteral("l_battery_cut_start")), 41.5);
            QCOMPARE(node.mc->getParamDouble(QStringLiteral("l_battery_cut_end")), 39.5);
        }
        delete dialog;
    }

    // Escape during a run reaches the main window's stop; the dialog stays.
    void escapeDuringRunStops()
    {
        StopWindow window;
        window.show();
        // The answer takes 1500 ms, so the run is still going when the timer below fires after 500
        // ms.
        mBus->node(-1).ackDelayMs = 1500;
        mBus->node(-1).detectAllResult = -10;
        QPointer<DetectAllFocDialog> dialog = new DetectAllFocDialog(mKelb.get(), &window);
        dialog->show();
        // Fires within the event loop of the run. Both the Escape key and close() have to be
        // turned into a stop, which gives the two stops counted below.
        QTimer::singleShot(500, this, [&]() {
            QVERIFY(dialog->isRunning());
            QTest::keyClick(dialog, Qt::Key_Escape);
            dialog->close();
        });
        QString shown;
        closeNextHelp(&shown);
        // By the time the click returns, the run has ended and the help dialog has been closed by
        // its timer.
        dialog->findChild<QPushButton *>(QStringLiteral("runNoCanButton"))->click();
        QVERIFY(!dialog.isNull());
        QVERIFY(dialog->isVisible());
        QCOMPARE(window.stops, 2);
        // Idle again, Escape closes it.
        QTest::keyClick(dialog, Qt::Key_Escape);
        QTRY_VERIFY(dialog.isNull());
    }

    // A direction test asks first, and Stop or Escape ends it at the next
    // tick with the motor released.
    void directionTest_data()
    {
        QTest::addColumn<bool>("escape");
        QTest::newRow("stop button") << false;
        QTest::newRow("escape") << true;
    }

    // Drives node 1 through its forward button, first declined and then accepted, and stops it
    // part way.
    void directionTest()
    {
        QFETCH(bool, escape);
        DirSetup dir;
        dir.setKelb(mKelb.get());
        dir.show();
        dir.scanBoards(true);
        QCOMPARE(rowNames(&dir), (QStringList{"Local KELB", "CAN KELB\nID: 1", "CAN KELB\nID: 3"}));
        QCOMPARE(motorCommands(), 0);

        QPushButton *fwd = row(&dir, 1)->findChild<QPushButton *>(QStringLiteral("fwdButton"));
        // Declining has to leave every motor alone, which is checked before the real test starts.
        mAsk->answer = AskUser::Cancel;
        fwd->click();
        QVERIFY(mAsk->asked.last().defaultButton == AskUser::Cancel);
        QCOMPARE(motorCommands(), 0);

        mAsk->answer = AskUser::Ok;
        // Duty cycles the tool sends, to the board on the bus or forwarded.
        int dutySent = 0;
        // Context object of the connection. It is destroyed before dutySent, which ends the
        // connection while the counter still exists.
        QObject counting;
        connect(mKelb->commands(), &Commands::dataToSend, &counting, [&dutySent](QByteArray &data) {
            // A forwarded packet starts with the forward command and the CAN id, so the inner
            // command is at index 2; in a direct packet it is at 0. The size is checked before the
            // byte is read.
            const int at = !data.isEmpty() && quint8(data.at(0)) == COMM_FORWARD_CAN ? 2 : 0;
            dutySent += data.size() > at && quint8(data.at(at)) == COMM_SET_DUTY_CYCLE ? 1 : 0;
        });
        // Stays at -1 if the timer never fires, and the check for a value above 0 then fails.
        int sentAtStop = -1;
        QTimer::singleShot(900, this, [&]() {
            QVERIFY(dir.isTesting());
            sentAtStop = dutySent;
            if (escape) {
                // The key goes to the window, not to a particular button, so it must work wherever
                // the focus is.
                QTest::keyClick(dir.window(), Qt::Key_Escape);
            } else {
                dir.findChild<QPushButton *>(QStringLiteral("stopButton"))->click();
            }
        });
        // Returns only after the test has ended, so the timer above does its work during this
        // call.
        fwd->click();
        QVERIFY(!dir.isTesting());
        // The first tick after the stop ends it: it drives the motor no more.
        QVERIFY(sentAtStop > 0);
        QCOMPARE(dutySent, sentAtStop);
        QVERIFY(received(1, COMM_SET_DUTY_CYCLE) > 0);
        // Waits, because the last packet may still be on its way. The check before it makes sure
        // that the list is not empty when last() is called.
        QTRY_COMPARE(QByteArray(mBus->node(1).received.last()), QByteArray::fromHex("0600000000"));
        QCOMPARE(received(3, COMM_SET_DUTY_CYCLE), 0);
        // Sending over CAN must be off again, or later commands of the session would go to a node
        // instead of the connected controller.
        QVERIFY(!mKelb->commands()->getSendCan());
    }

    void scanDisablesOldRows()
    {
        DirSetup dir;
        dir.setKelb(mKelb.get());
        dir.scanBoards(false);
        // A scan without the bus already lists the connected controller, and its button serves as
        // the old row.
        QPointer<QPushButton> oldFwd = row(&dir, -1)->findChild<QPushButton *>(QStringLiteral("fwdButton"));
        bool enabledDuringScan = true;
        // Runs as soon as the scan enters its event loop, while the old row still exists. The flag
        // starts as true, so the test also fails if the timer does not fire during the scan.
        QTimer::singleShot(0, this, [&]() { enabledDuringScan = oldFwd && oldFwd->isEnabled(); });
        dir.scanBoards(true);
        QVERIFY(!enabledDuringScan);
        // Once the scan is done the old rows are gone, and the new list holds the connected
        // controller and the two nodes.
        QVERIFY(oldFwd.isNull());
        QCOMPARE(rowNames(&dir).size(), 3);
    }

    void screenshots()
    {
        const QString folder = QStringLiteral(FW_ARTIFACT_DIR);
        QVERIFY(QDir().mkpath(folder));
        // The theme applies to the whole application, so it is put back after the pictures are
        // taken.
        const bool wasDark = ThemeColors::isDarkMode();
        QList<QImage> shots;
        for (bool dark : {true, false}) {
            // The theme's colours, not only its flag: the two pictures differ.
            applyPageTheme(dark);
            auto *dialog = new DetectAllFocDialog(mKelb.get());
            dialog->show();
            QVERIFY(QTest::qWaitForWindowExposed(dialog));
            const QString theme = dark ? "dark" : "light";
            QVERIFY(dialog->grab().save(folder + "/detect-all-foc-" + theme + ".png"));
            // Read back from the file, so the comparison at the end covers what was really saved.
            shots.append(QImage(folder + "/detect-all-foc-" + theme + ".png"));
            auto *list = dialog->findChild<QListWidget *>(QStringLiteral("motorList"));
            // Brings the end of the motor list into view for a second picture.
            list->scrollToItem(list->item(list->count() - 1));
            QVERIFY(dialog->grab().save(folder + "/detect-all-foc-motors-" + theme + ".png"));
            auto *dir = dialog->findChild<DirSetup *>(QStringLiteral("dirSetup"));
            dir->scanBoards(true);
            dialog->findChild<QToolBox *>(QStringLiteral("simpleSetupBox"))->setCurrentIndex(3);
            // The scanned boards are listed and laid out.
            QTRY_VERIFY_WITH_TIMEOUT(dir->findChild<QWidget *>(QStringLiteral("boardList"))
                                         && dir->findChild<QWidget *>(QStringLiteral("boardList"))->isVisible(),
                                     20000);
            // Lets pending layout and paint work finish before the window is grabbed.
            QVERIFY(settle::queuedWorkRan());
            QVERIFY(dialog->grab().save(folder + "/detect-all-foc-directions-" + theme + ".png"));
            delete dialog;
        }
        applyPageTheme(wasDark);
        // The first shot is dark and the last is light; equal pictures would mean that the theme
        // had no effect on the dialog.
        QVERIFY(shots.first() != shots.last());
    }
};

// Supplies main() with the application object that the widgets need. The moc file is included
// after it because StopWindow and the test class, both with Q_OBJECT, are defined in this source
// file.
QTEST_MAIN(TestDetectionWizard)
#include "tst_detectionwizard.moc"
