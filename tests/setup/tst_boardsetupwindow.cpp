/*
 * Drives the board setup window from a click on its start button to its result box, and checks the
 * text it reports, the colours of its step labels, what the board received and the configuration
 * left on the controllers. Upload tests put a FakeFlash behind a FakeBoard, while the motor and
 * app steps use a MotorRig with a DetectionPeer. A run takes place inside the click, which turns
 * the event loop, so whatever must act during it is a timer or hook set up beforehand. The
 * scripted asker catches the result box and copies the labels at that moment. Definitions,
 * resource catalogue and working directory are prepared once and shared, so a test that swaps one
 * puts it back.
 */
#include "boardsetupwindow.h"

#include "commands.h"
#include "configparams.h"
#include "detectionpeer.h"
#include "fakeboard.h"
#include "fakeflash.h"
#include "kelbinterface.h"
#include "kelbtestenv.h"
#include "pagetheme.h"
#include "paramtable.h"
#include "rccbundle.h"
#include "scriptedaskuser.h"
#include "settle.h"
#include "simpeer.h"

#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QPointer>
#include <QtCore/QResource>
#include <QtCore/QScopeGuard>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimer>
#include <QtTest/QtTest>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSlider>

#include <functional>
#include <memory>

namespace {

// Compared as a whole string, so a change of wording in the window has to be made here too. It is
// expected both for a port that does not open and for a CAN ping that gets no answer.
const QString kUsbMessage = QStringLiteral("Could not connect USB. Make sure the unit is powered on, connected to the "
                                           "computer, and the correct Serial port is selected.");
// Also the result of a run with the upload, motor and app boxes off, where connecting and scanning
// is all there is to do.
const QString kSuccess = QStringLiteral("Setup completed successfully. Your board should now be ready to ride.");

// Finds a label by object name. The result is null when no child has that name, and the callers
// use it unchecked, so renaming a label in the window means renaming it here.
QLabel *labelOf(QWidget *w, const char *name)
{
    return w->findChild<QLabel *>(QLatin1String(name));
}

} // namespace

// The board setup window offscreen, on scripted boards behind a
// pseudo-terminal that the window opens as its USB port.
class TestBoardSetupWindow : public QObject
{
    Q_OBJECT

private:
    // Holds the target files and the built catalogues for the life of the test object. Tests reuse
    // names such as foc.xml, and each use writes the file again.
    QTemporaryDir mDir;
    // Held as a member because a QTemporaryDir deletes its folder when destroyed, and the settings
    // have to last through all the tests.
    std::unique_ptr<QTemporaryDir> mSettings;
    // An empty folder below mDir that is made the current one. The target files lie one level up,
    // so a new window does not pick them up by itself.
    QString mWork;
    // The path is kept because a resource file is unregistered by the same path it was registered
    // with; oversizedBootloader() takes it out and puts it back.
    QString mCatalogue;
    // The starting point for target files and simulated controllers. The helpers that change
    // values do so on a copy, so one test's target does not leak into the next.
    ConfigParams mMcDefs;
    ConfigParams mAppDefs;
    QByteArray mBootloader;
    // Compared byte for byte with what the fake flash holds after an upload.
    QByteArray mFirmware;
    // Made anew for each test by init(), so answers, hooks and recorded questions do not carry
    // over.
    std::unique_ptr<ScriptedAskUser> mAsk;
    // What the result box showed and the step labels read at that moment.
    QString mResult;
    // A copy is needed because the window resets its labels after the box: firmwareLabel reads
    // "Firmware Uploaded Successfully and Reconnected" at the result and "Firmware Upload" once
    // the run is over.
    QMap<QString, QString> mLabelsAtResult;
    // The style sheet carries the outcome of a step: lightGreen for one that passed, red for one
    // that failed.
    QMap<QString, QString> mStylesAtResult;
    // Goes null by itself when the window is destroyed, so the hook set in init() does not read
    // labels of a window that is gone.
    QPointer<BoardSetupWindow> mWindow;

    // A window on the given terminal, with its waits for a reboot short.
    std::unique_ptr<BoardSetupWindow> makeWindow(const QString &pty)
    {
        // The window exists before the port lister is replaced, so its port list has to be
        // refreshed afterwards. With an empty or missing path the one port is still listed, and it
        // fails only when a run tries to open it.
        auto w = std::make_unique<BoardSetupWindow>();
        mWindow = w.get();
        w->kelb()->setSkipTestNotice(true);
        w->kelb()->setSkipCustomConfigs(true);
        // The path is captured by value, since the lister is called after this function has
        // returned.
        w->kelb()->setSerialPortLister([pty]() {
            SerialPortLister::Port p;
            p.portName = QStringLiteral("bench");
            p.systemLocation = pty;
            return QList<SerialPortLister::Port>{p};
        });
        // Fills the port list from the lister set above; without it the list would not show the
        // bench port.
        w->findChild<QPushButton *>(QStringLiteral("serialRefreshButton"))->click();
        // One second of the reboot countdown lasts 20 ms, so the six steps from 25 s to 19 s take
        // about 120 ms.
        w->setRebootSecondMs(20);
        return w;
    }

    // setChecked() does nothing on a box that is not checkable, so switching off the motor or app
    // box is harmless when no target is loaded. Switching one on needs a loaded target first.
    void setBox(BoardSetupWindow *w, const char *name, bool on)
    {
        w->findChild<QCheckBox *>(QLatin1String(name))->setChecked(on);
    }

    // Returns when the run is over, because the clicked slot works through the whole run in nested
    // event loops. The records are cleared first, so an empty mResult afterwards means that this
    // run showed no result box.
    void start(BoardSetupWindow *w)
    {
        mResult.clear();
        mLabelsAtResult.clear();
        mStylesAtResult.clear();
        w->findChild<QPushButton *>(QStringLiteral("startButton"))->click();
    }

    // Target files written from the tool's own definitions.
    QString motorFile(const QString &name, int motorType, double r = 0.25)
    {
        // A working copy; the shared definitions stay as they were loaded.
        ConfigParams mc;
        mc = mMcDefs;
        // Type 2 is the FOC target the window accepts. Type 0 is refused with "Motor Type Not
        // Supported".
        mc.updateParamEnum(QStringLiteral("motor_type"), motorType);
        // The target the tolerance tests measure against: with 0.25 ohm and the slider at 50, a
        // reading of 0.375 still passes.
        mc.updateParamDouble(QStringLiteral("foc_motor_r"), r);
        mc.updateParamDouble(QStringLiteral("foc_motor_l"), 50e-6);
        mc.updateParamDouble(QStringLiteral("foc_motor_flux_linkage"), 0.02);
        // These limits differ from one another, so a value written to the wrong field shows.
        // directionsFromTheTachometers() expects 45 and -15 back from the controller.
        mc.updateParamDouble(QStringLiteral("l_current_max"), 45.0);
        mc.updateParamDouble(QStringLiteral("l_current_min"), -40.0);
        mc.updateParamDouble(QStringLiteral("l_in_current_max"), 25.0);
        mc.updateParamDouble(QStringLiteral("l_in_current_min"), -15.0);
        const QString path = mDir.filePath(name);
        // qFatal() because QVERIFY returns without a value and so cannot be used in a function
        // that returns one.
        if (!mc.saveXml(path, QStringLiteral("MCConfiguration"))) {
            qFatal("cannot write %s", qPrintable(path));
        }
        return path;
    }

    // Writes an app target. The values of appToUse used here are 1 for PPM, 2 for ADC, 3 for UART,
    // 4 for PPM with UART, and 0 for a kind the window does not set up.
    QString appFile(const QString &name, int appToUse, int ppmCtrlType = 0, bool ppmTc = false)
    {
        ConfigParams app;
        app = mAppDefs;
        app.updateParamEnum(QStringLiteral("app_to_use"), appToUse);
        app.updateParamEnum(QStringLiteral("app_ppm_conf.ctrl_type"), ppmCtrlType);
        app.updateParamBool(QStringLiteral("app_ppm_conf.tc"), ppmTc);
        // Set to off explicitly, so the file does not depend on what the definitions hold for
        // these two.
        app.updateParamBool(QStringLiteral("app_chuk_conf.tc"), false);
        app.updateParamBool(QStringLiteral("app_chuk_conf.use_smart_rev"), false);
        const QString path = mDir.filePath(name);
        if (!app.saveXml(path, QStringLiteral("APPConfiguration"))) {
            qFatal("cannot write %s", qPrintable(path));
        }
        return path;
    }

    // The path is what the scripted asker hands back when the button opens its file dialog, so it
    // has to be set before the click. An empty path acts as a cancelled dialog.
    void loadTarget(BoardSetupWindow *w, const char *button, const QString &path)
    {
        mAsk->path = path;
        w->findChild<QPushButton *>(QLatin1String(button))->click();
    }

    // Builds the reply as it goes over the link: the command byte first, then the serialized
    // configuration. The order matters, as the receiver tells replies apart by that first byte.
    QByteArray appConfReply(int controllerId)
    {
        ConfigParams app;
        app = mAppDefs;
        app.updateParamInt(QStringLiteral("controller_id"), controllerId);
        KByteArray vb;
        vb.appendUint8(COMM_GET_APP_CONF);
        app.serialize(vb);
        return vb;
    }

    // A bench board with a flash: it answers the app configuration read with
    // controller id 0, and the CAN ping and forwarded version requests of the
    // given nodes.
    void scriptFlashBoard(FakeBoard &board, FakeFlash &flash, const QMap<int, QString> &nodes)
    {
        // Id 0 is what the scan lists for the connected controller, so nodes 1 and 2 give "CAN
        // IDs: 0, 1, 2 (3 motors total)".
        board.setReply(COMM_GET_APP_CONF, appConfReply(0));
        flash.setCanNodes(nodes);
    }

    // Everything a motor-step run needs: a DetectionPeer bench on the
    // terminal, a loaded FOC target of 0.25 ohm, the boxes set.
    struct MotorRig
    {
        // The order of the members counts. They are destroyed from the last to the first, so the
        // window goes before the peer, and the peer before the board it was built on.
        FakeBoard board;
        std::unique_ptr<DetectionPeer> peer;
        std::unique_ptr<BoardSetupWindow> window;
    };

    // Builds the rig on the heap, so the board keeps its address when the rig is handed to the
    // caller. The connected controller is node -1, and others lists the CAN ids of the rest.
    std::unique_ptr<MotorRig> motorRig(const QList<int> &others, const QString &hw = QStringLiteral("HW60"))
    {
        auto rig = std::make_unique<MotorRig>();
        if (!rig->board.openPty()) {
            qFatal("no pseudo-terminal");
        }
        rig->peer = std::make_unique<DetectionPeer>(rig->board, mMcDefs, mAppDefs);
        DetectionPeer::Node &own = rig->peer->addNode(-1);
        // Zero lets the detection succeed. failedDetectionSaysWhy() replaces it with -50 to get
        // the CAN timeout text.
        own.detectAllResult = 0;
        // The connected controller starts with app 1 and the others with 0, so a test can tell
        // whether a controller's app was put back, replaced or left alone.
        own.app->updateParamEnum(QStringLiteral("app_to_use"), 1);
        own.fixedReplies.insert(COMM_GET_FW_VERSION, kelbtest::fwReply(7, 1, hw));
        // The ping reply is the command byte followed by one byte for each id: others {1, 2} gives
        // three bytes. An empty list leaves the command byte alone, which means no other
        // controller on the bus.
        KByteArray ping;
        ping.appendUint8(COMM_PING_CAN);
        for (const int id : others) {
            ping.appendUint8(quint8(id));
            rig->peer->addNode(id).app->updateParamEnum(QStringLiteral("app_to_use"), 0);
        }
        own.fixedReplies.insert(COMM_PING_CAN, ping);
        // All tachometers start at 1000 and not at zero, so progress comes out right only when it
        // is counted from the first reading.
        for (auto it = rig->peer->nodes.begin(); it != rig->peer->nodes.end(); ++it) {
            it->motor.tachoScript = {1000};
        }
        rig->window = makeWindow(rig->board.ptyName());
        // Loading an FOC target also ticks the motor detection box, so a test that wants no motor
        // steps has to clear it afterwards.
        loadTarget(rig->window.get(), "motorConfigButton", motorFile(QStringLiteral("motor_target.xml"), 2));
        // The rig has no FakeFlash behind its board, so the upload is left out of these runs.
        setBox(rig->window.get(), "bootloaderCheckBox", false);
        return rig;
    }

    // Turns the motors (by CAN id, -1 the connected one) by the given counts
    // once the spin box shows, as an operator would, then runs after().
    void turnWhenAsked(MotorRig &rig, const QMap<int, qint32> &moves, const std::function<void(QMessageBox *)> &after)
    {
        // A child of the window, so it ends with it. The callback refers to the rig, which owns
        // the window and therefore outlives the timer.
        auto *poll = new QTimer(rig.window.get());
        poll->setInterval(20);
        // Remembers the box already served, so the moves are applied once for a box and not on
        // every tick. It is shared because the callback runs after this function has returned.
        auto seen = std::make_shared<QMessageBox *>(nullptr);
        connect(poll, &QTimer::timeout, poll, [seen, &rig, moves, after]() {
            auto *box = rig.window->findChild<QMessageBox *>(QStringLiteral("spinMotorsBox"));
            // Nothing happens while the box is missing or hidden, or once it has been served; the
            // next tick looks again.
            if (!box || !box->isVisible() || *seen == box) {
                return;
            }
            *seen = box;
            for (auto it = moves.begin(); it != moves.end(); ++it) {
                // The move counts from the last scripted reading: 1000 with a move of 21 becomes
                // 1021. The sum is made in unsigned numbers because a signed overflow is
                // undefined, while a real counter simply wraps.
                auto &tacho = rig.peer->nodes[it.key()].motor.tachoScript;
                tacho = {qint32(quint32(tacho.last()) + quint32(it.value()))};
            }
            // A step that misses what it waits for must not hang the suite.
            QTimer::singleShot(30000, box, [box]() { box->reject(); });
            // Runs after the moves are in place, so the hook may change the readings again, cancel
            // the box or close the terminal.
            if (after) {
                after(box);
            }
        });
        poll->start();
    }

private slots:
    // Runs once before all tests. The settings folder, the working directory, the definitions and
    // the catalogue have to be ready before the first window is made.
    void initTestCase()
    {
        QVERIFY(mDir.isValid());
        mSettings = kelbtest::freshSettings();
        mWork = mDir.filePath(QStringLiteral("work"));
        QVERIFY(QDir().mkpath(mWork));
        QDir::setCurrent(mWork);
        // The motor and app targets and the simulated controllers are copies of these, so nothing
        // below works without them.
        QVERIFY(CanBusRig::loadOwnDefinitions(&mMcDefs, &mAppDefs));
        // Qt needs the type registered before it can pass it by value through a queued connection.
        qRegisterMetaType<MC_VALUES>();

        mBootloader = FakeFlash::firmwareLike(4000, 3);
        mFirmware = FakeFlash::firmwareLike(24000, 7);
        // A folder name lists the hardware it serves, joined by "_o_": HW75 is found in
        // HW60_o_HW75 alone. HW90 is carried by two folders on purpose, which makes the choice
        // ambiguous.
        mCatalogue = RccBundle::build(mDir.path(),
                                      {
                                          {"res/bootloaders/generic.bin", mBootloader},
                                          {"res/firmwares/HW60_o_HW75/KELB_default.bin", mFirmware},
                                          {"res/firmwares/HW90/KELB_default.bin", "hw90"},
                                          {"res/firmwares/HW90_o_HW91/KELB_default.bin", "hw90-91"},
                                      },
                                      mDir.filePath(QStringLiteral("catalogue.rcc")));
        QVERIFY(QResource::registerResource(mCatalogue));
    }

    // Runs before each test function and each data row. Ok is the default answer, so a run goes
    // past its opening question unless a test sets another one.
    void init()
    {
        mAsk = std::make_unique<ScriptedAskUser>();
        mAsk->answer = AskUser::Ok;
        // Called while the question is being asked, when the step labels still show the outcome.
        // Other titles are recorded by the asker but leave the copies untouched.
        mAsk->onAsk = [this](const ScriptedAskUser::Asked &a) {
            if (a.title != QLatin1String("Test Results:") || !mWindow) {
                return;
            }
            mResult = a.text;
            // Labels without an object name share one empty key and overwrite each other, so only
            // named labels can be looked up.
            for (QLabel *l : mWindow->findChildren<QLabel *>()) {
                mLabelsAtResult.insert(l->objectName(), l->text());
                mStylesAtResult.insert(l->objectName(), l->styleSheet());
            }
        };
    }

    // Called after a failed test as well, so the asker and its hook do not stay behind.
    void cleanup() { mAsk.reset(); }

    // The form as it opens, the target tables and what they unlock, and the
    // picture in both themes.
    void formAndTargets()
    {
        FakeBoard board;
        QVERIFY(board.openPty());
        auto w = makeWindow(board.ptyName());
        QCOMPARE(w->windowTitle(), QStringLiteral("Board Setup"));
        QCOMPARE(w->size(), QSize(842, 1028));
        auto *motorBox = w->findChild<QCheckBox *>(QStringLiteral("motorDetectionCheckBox"));
        auto *appBox = w->findChild<QCheckBox *>(QStringLiteral("appCheckBox"));
        auto *motorTab = w->findChild<ParamTable *>(QStringLiteral("motorTab"));
        auto *appTab = w->findChild<ParamTable *>(QStringLiteral("appTab"));
        // Without a target a click must neither tick the box nor make it checkable, or a run could
        // start a step that has no values to work with.
        for (QCheckBox *box : {motorBox, appBox}) {
            box->click();
            QVERIFY(!box->isCheckable() && !box->isChecked());
        }

        loadTarget(w.get(), "motorConfigButton", motorFile(QStringLiteral("foc.xml"), 2));
        QCOMPARE(motorTab->rowCount(), 10);
        QVERIFY(motorBox->isCheckable() && motorBox->isChecked());
        QVERIFY(w->findChild<QSlider *>(QStringLiteral("motorTolSlider"))->isEnabled());
        // The cell editors are children of the table's viewport. They show the target and must not
        // let it be edited.
        for (QWidget *editor : motorTab->viewport()->findChildren<QWidget *>()) {
            QVERIFY(!editor->isEnabled());
        }
        QCOMPARE(w->findChild<QLineEdit *>(QStringLiteral("motorConfigEdit"))->text(), mDir.filePath("foc.xml"));

        // Forgets earlier questions, so the last title belongs to the load that follows.
        mAsk->clear();
        loadTarget(w.get(), "motorConfigButton", motorFile(QStringLiteral("bldc.xml"), 0));
        QCOMPARE(mAsk->titles().last(), QStringLiteral("Motor Type Not Supported"));
        // A refused file also drops the good target loaded before it: the ten rows go and the box
        // locks again.
        QCOMPARE(motorTab->rowCount(), 0);
        QVERIFY(!motorBox->isCheckable() && !motorBox->isChecked());

        // Cancelling the dialog changes nothing.
        loadTarget(w.get(), "motorConfigButton", motorFile(QStringLiteral("foc.xml"), 2));
        loadTarget(w.get(), "motorConfigButton", QString());
        QCOMPARE(motorTab->rowCount(), 10);

        loadTarget(w.get(), "appConfigButton", appFile(QStringLiteral("ppm.xml"), 1, 9, true));
        // The same file settings as the first row of appRows_data(), hence the same eleven rows.
        QCOMPARE(appTab->rowCount(), 11);
        QVERIFY(appBox->isCheckable() && appBox->isChecked());
    }

    // The window with both targets loaded, built in each theme.
    void screenshots()
    {
        QDir().mkpath(QStringLiteral(FW_ARTIFACT_DIR));
        FakeBoard board;
        QVERIFY(board.openPty());
        for (const bool dark : {true, false}) {
            // The theme is applied before the window is made, so each picture shows a window built
            // in that theme and not one switched over.
            applyPageTheme(dark);
            auto w = makeWindow(board.ptyName());
            loadTarget(w.get(), "motorConfigButton", motorFile(QStringLiteral("foc.xml"), 2));
            loadTarget(w.get(), "appConfigButton", appFile(QStringLiteral("ppm.xml"), 1, 9, true));
            w->show();
            QVERIFY(QTest::qWaitForWindowExposed(w.get()));
            // The layout the show posted has run.
            QVERIFY(settle::queuedWorkRan());
            QVERIFY(w->grab().toImage().save(
                QStringLiteral(FW_ARTIFACT_DIR "/window-boardsetup-%1.png").arg(dark ? "dark" : "light")));
        }
        applyPageTheme(false);
    }

    void appRows_data()
    {
        QTest::addColumn<int>("appToUse");
        QTest::addColumn<int>("ctrlType");
        QTest::addColumn<bool>("tc");
        QTest::addColumn<int>("rows");
        // Control type 9 with traction control adds four rows to the plain PPM table, 11 against
        // 7.
        QTest::newRow("PPM, smart reverse and traction control") << 1 << 9 << true << 11;
        QTest::newRow("PPM plain") << 1 << 0 << false << 7;
        QTest::newRow("PPM and UART") << 4 << 0 << false << 8;
        QTest::newRow("ADC") << 2 << 0 << false << 1;
        QTest::newRow("UART") << 3 << 0 << false << 6;
    }

    void appRows()
    {
        QFETCH(int, appToUse);
        QFETCH(int, ctrlType);
        QFETCH(bool, tc);
        QFETCH(int, rows);
        FakeBoard board;
        QVERIFY(board.openPty());
        auto w = makeWindow(board.ptyName());
        loadTarget(w.get(), "appConfigButton", appFile(QStringLiteral("app.xml"), appToUse, ctrlType, tc));
        auto *appTab = w->findChild<ParamTable *>(QStringLiteral("appTab"));
        QCOMPARE(appTab->rowCount(), rows);
        // The app kind is the last row whatever the count: at index 0 for ADC with its single row,
        // at index 10 for PPM with eleven.
        QCOMPARE(appTab->item(rows - 1, 0)->text(), mAppDefs.getLongName(QStringLiteral("app_to_use")));
        // A kind the window cannot set up leaves the table empty and the box off.
        loadTarget(w.get(), "appConfigButton", appFile(QStringLiteral("none.xml"), 0));
        QCOMPARE(appTab->rowCount(), 0);
        QVERIFY(!w->findChild<QCheckBox *>(QStringLiteral("appCheckBox"))->isCheckable());
    }

    // Target files are taken from the working directory itself, the first
    // in name order; files further down are not looked at.
    void targetsFromWorkingDirectory()
    {
        QTemporaryDir work;
        QVERIFY(work.isValid());
        QVERIFY(QDir(work.path()).mkpath(QStringLiteral("deep")));
        // The two files differ in kind so that the table shows which one was taken: ADC gives one
        // row, plain PPM seven.
        QFile::copy(appFile(QStringLiteral("a1.xml"), 2), work.filePath(QStringLiteral("app_settings_a.xml")));
        QFile::copy(appFile(QStringLiteral("a2.xml"), 1), work.filePath(QStringLiteral("app_settings_b.xml")));
        // A motor target one folder down. Had the search gone into subfolders, motorConfigEdit
        // would show its path.
        QFile::copy(motorFile(QStringLiteral("m1.xml"), 0), work.filePath(QStringLiteral("deep/motor_settings_a.xml")));
        const QString previous = QDir::currentPath();
        QDir::setCurrent(work.path());
        // Restores the directory when a check fails too. Declared after the temporary folder, it
        // runs before that folder is deleted, so the process is not left standing in a folder that
        // is gone.
        auto back = qScopeGuard([previous]() { QDir::setCurrent(previous); });

        FakeBoard board;
        QVERIFY(board.openPty());
        // The directory is switched before this point because the window looks for targets without
        // being asked to.
        auto w = makeWindow(board.ptyName());
        QCOMPARE(w->findChild<QLineEdit *>(QStringLiteral("appConfigEdit"))->text(),
                 work.filePath(QStringLiteral("app_settings_a.xml")));
        QCOMPARE(w->findChild<ParamTable *>(QStringLiteral("appTab"))->rowCount(), 1);
        QVERIFY(w->findChild<QLineEdit *>(QStringLiteral("motorConfigEdit"))->text().isEmpty());
        QVERIFY(!w->findChild<QCheckBox *>(QStringLiteral("motorDetectionCheckBox"))->isCheckable());
    }

    void toleranceLabel_data()
    {
        QTest::addColumn<int>("value");
        QTest::addColumn<QString>("text");
        // The number is padded to three places, so 1 becomes "  1%" and 10 becomes " 10%". At 100
        // no limit applies, and the label says INF instead of a percentage.
        QTest::newRow("at 100") << 100 << " INF ";
        QTest::newRow("at 10") << 10 << " 10%";
        QTest::newRow("at 1") << 1 << "  1%";
        QTest::newRow("at 99") << 99 << " 99%";
    }

    void toleranceLabel()
    {
        QFETCH(int, value);
        QFETCH(QString, text);
        // No run is started here, so the port may be empty.
        auto w = makeWindow(QString());
        auto *slider = w->findChild<QSlider *>(QStringLiteral("motorTolSlider"));
        // A slider signals only a real change. Moving it somewhere else first makes sure the next
        // call updates the label even if the slider already stood at the tested value.
        slider->setValue(value == 10 ? 50 : 10);
        slider->setValue(value);
        QCOMPARE(labelOf(w.get(), "motorTolLabel_2")->text(), text);
    }

    // Connect and scan on the simulated controller and on scripted buses.
    void scan_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("result");
        QTest::newRow("simulated controller") << "sim"
                                              << "CAN IDs: 0 (1 motors total)" << kSuccess;
        QTest::newRow("two nodes") << "nodes"
                                   << "CAN IDs: 0, 1, 2 (3 motors total)" << kSuccess;
        // The label keeps its opening text "CAN Bus Scan" in the failing rows, because the list of
        // ids is written only after a scan that succeeded.
        QTest::newRow("ping times out") << "silentPing"
                                        << "CAN Bus Scan" << kUsbMessage;
        QTest::newRow("no app configuration") << "silentApp"
                                              << "CAN Bus Scan"
                                              << "Failed to read app config during CAN Scan.";
        QTest::newRow("no port") << "noPort"
                                 << "CAN Bus Scan" << kUsbMessage;
    }

    void scan()
    {
        QFETCH(QString, kind);
        QFETCH(QString, label);
        QFETCH(QString, result);
        SimPeer peer;
        FakeBoard board;
        FakeFlash flash(&board);
        QString pty;
        if (kind == QLatin1String("sim")) {
            QVERIFY(peer.openPty());
            pty = peer.ptyName();
        } else if (kind != QLatin1String("noPort")) {
            QVERIFY(board.openPty());
            pty = board.ptyName();
            // Both nodes are scripted for the silent kinds as well; the silence set below then
            // takes away a single answer, so the failure has one cause.
            scriptFlashBoard(board, flash, {{1, "HW60"}, {2, "HW60"}});
            if (kind == QLatin1String("silentPing")) {
                board.setSilent(COMM_PING_CAN);
            } else if (kind == QLatin1String("silentApp")) {
                board.setSilent(COMM_GET_APP_CONF);
            }
        } else {
            // A path inside the test's own folder that nothing creates, so opening it fails.
            pty = mDir.filePath(QStringLiteral("no-such-port"));
        }
        auto w = makeWindow(pty);
        // With these off the run consists of connecting and scanning, and an error in the result
        // can come from nowhere else.
        for (const char *box : {"bootloaderCheckBox", "motorDetectionCheckBox", "appCheckBox"}) {
            setBox(w.get(), box, false);
        }
        start(w.get());
        QCOMPARE(mResult, result);
        QCOMPARE(mLabelsAtResult.value("CANScanLabel"), label);
        // Opening the port and scanning the bus are separate steps: with a silent ping the USB
        // label is green although the result is the USB message.
        QCOMPARE(mStylesAtResult.value("usbConnectLabel").contains("lightGreen"), kind != QLatin1String("noPort"));
        // Whatever the outcome, a run ends with the port closed and the start button ready for
        // another try.
        QVERIFY(!w->kelb()->isPortConnected());
        QVERIFY(w->findChild<QPushButton *>(QStringLiteral("startButton"))->isEnabled());
    }

    // The whole default run: both built-in images on the board, the reboot
    // wait, the reconnect and the second scan.
    void defaultRunFlashesTheBoard()
    {
        FakeBoard board;
        QVERIFY(board.openPty());
        FakeFlash flash(&board);
        // Written in lower case although the folder is HW60_o_HW75: the match must not depend on
        // case.
        flash.setHardware(QStringLiteral("hw75"));
        scriptFlashBoard(board, flash, {});
        auto w = makeWindow(board.ptyName());
        // Three times the usual step, so that the 5 ms timer below has about twelve looks at each
        // countdown text and does not miss one.
        w->setRebootSecondMs(60);

        QStringList firmwareTexts;
        QTimer watch;
        // Fires while start() is running, as the run turns the event loop. It notes a text only
        // when it differs from the last, so the list is the sequence of texts shown.
        connect(&watch, &QTimer::timeout, this, [&]() {
            const QString t = labelOf(w.get(), "firmwareLabel")->text();
            if (firmwareTexts.isEmpty() || firmwareTexts.last() != t) {
                firmwareTexts << t;
            }
        });
        watch.start(5);
        start(w.get());
        watch.stop();

        QCOMPARE(mResult, kSuccess);
        QCOMPARE(flash.installedImage(), mFirmware);
        QCOMPARE(mLabelsAtResult.value("firmwareLabel"), "Firmware Uploaded Successfully and Reconnected");
        QVERIFY(mStylesAtResult.value("bootloaderLabel").contains("lightGreen"));
        QVERIFY2(firmwareTexts.contains("Waiting for Reboot: 25 s"), qPrintable(firmwareTexts.join('|')));
        // The countdown begins at 25 and its last text is 19; the check for 18 makes sure the wait
        // ends there.
        QVERIFY(firmwareTexts.contains("Waiting for Reboot: 19 s"));
        QVERIFY(!firmwareTexts.contains("Waiting for Reboot: 18 s"));
        // Once the result box is gone, the labels are back at their opening texts and the edits
        // are usable again.
        QCOMPARE(labelOf(w.get(), "motorDetectionLabel")->text(), "Motor FOC Detection");
        QCOMPARE(labelOf(w.get(), "motorTestLabel")->text(), "Motor Test");
        QCOMPARE(labelOf(w.get(), "firmwareLabel")->text(), "Firmware Upload");
        QVERIFY(w->findChild<QLineEdit *>(QStringLiteral("bleFirmwareEdit"))->isEnabled());
    }

    // A second unit on the bus takes both images through the all-CAN forms.
    void twoUnitsFlashThroughTheBus()
    {
        FakeBoard board;
        QVERIFY(board.openPty());
        FakeFlash flash(&board);
        flash.setHardware(QStringLiteral("HW75"));
        scriptFlashBoard(board, flash, {{1, QStringLiteral("HW75")}});
        auto w = makeWindow(board.ptyName());
        start(w.get());
        QCOMPARE(mResult, kSuccess);
        QVERIFY(board.receivedCount(COMM_ERASE_BOOTLOADER_ALL_CAN) > 0);
        QVERIFY(board.receivedCount(COMM_ERASE_NEW_APP_ALL_CAN) > 0);
        // Either form counts, as the firmware may go out compressed or plain.
        QVERIFY(board.receivedCount(COMM_WRITE_NEW_APP_DATA_ALL_CAN_LZO)
                    + board.receivedCount(COMM_WRITE_NEW_APP_DATA_ALL_CAN)
                > 0);
        // The form for a single board must not be mixed in, or the second unit would miss the
        // erase.
        QCOMPARE(board.receivedCount(COMM_ERASE_NEW_APP), 0);
        QCOMPARE(flash.installedImage(), mFirmware);
    }

    // No image for a board that names no hardware or a hardware that two
    // folders carry: nothing of the firmware is sent.
    void firmwareChoiceRefusals_data()
    {
        QTest::addColumn<QString>("hw");
        QTest::newRow("empty name") << "";
        QTest::newRow("name in two folders") << "HW90";
        QTest::newRow("name in no folder") << "HW12";
    }

    void firmwareChoiceRefusals()
    {
        QFETCH(QString, hw);
        FakeBoard board;
        QVERIFY(board.openPty());
        FakeFlash flash(&board);
        flash.setHardware(hw);
        scriptFlashBoard(board, flash, {});
        auto w = makeWindow(board.ptyName());
        start(w.get());
        QCOMPARE(mResult, "The firmware file path is non-existent.");
        QVERIFY(mStylesAtResult.value("firmwareLabel").contains("red"));
        // The bootloader image is generic and needs no hardware name, so it has already been
        // uploaded when the firmware choice fails.
        QVERIFY(mStylesAtResult.value("bootloaderLabel").contains("lightGreen"));
        QCOMPARE(board.receivedCount(COMM_ERASE_NEW_APP), 0);
        // The run stops before the erase and the reboot, so the firmware on the board is left as
        // it was.
        QCOMPARE(flash.rebootCount(), 0);
    }

    void oversizedBootloader()
    {
        // Both catalogues carry the same bootloader path. The usual one has to go first, or the
        // window could find its small image instead of the large one.
        QResource::unregisterResource(mCatalogue);
        auto back = qScopeGuard([this]() { QResource::registerResource(mCatalogue); });
        const QString big = RccBundle::build(mDir.path(), {{"res/bootloaders/generic.bin", QByteArray(400001, 'b')}},
                                             mDir.filePath(QStringLiteral("big.rcc")));
        QVERIFY(QResource::registerResource(big));
        // The guards run in reverse order: the large catalogue is taken out before the usual one
        // is registered again.
        auto unbig = qScopeGuard([big]() { QResource::unregisterResource(big); });

        FakeBoard board;
        QVERIFY(board.openPty());
        FakeFlash flash(&board);
        scriptFlashBoard(board, flash, {});
        auto w = makeWindow(board.ptyName());
        start(w.get());
        QCOMPARE(mResult, "The included bootloader file is too large.");
        QVERIFY(mAsk->titles().contains("Upload Error"));
        // The size is checked before anything is erased, so a refused image leaves the board's
        // bootloader in place.
        QCOMPARE(board.receivedCount(COMM_ERASE_BOOTLOADER), 0);
    }

    void cancelledStartRunsNothing()
    {
        FakeBoard board;
        QVERIFY(board.openPty());
        auto w = makeWindow(board.ptyName());
        loadTarget(w.get(), "motorConfigButton", motorFile(QStringLiteral("foc.xml"), 2));
        // Set after the target is loaded, so the cancel meets the question asked at the start.
        mAsk->answer = AskUser::Cancel;
        mAsk->clear();
        start(w.get());
        QCOMPARE(mAsk->titles(), QStringList{"Board Setup Started"});
        // The question mentions motor calibration because the loaded target has ticked the motor
        // box.
        QVERIFY(mAsk->texts().first().startsWith("You have begun the board setup process with motor calibration"));
        // Cancelled within start(); what the next turns of the event loop
        // would have sent has gone by now, and the short wait lets the
        // board read it.
        QVERIFY(settle::queuedWorkRan());
        QTest::qWait(50);
        QVERIFY(board.received().isEmpty());
        QVERIFY(w->findChild<QPushButton *>(QStringLiteral("startButton"))->isEnabled());
        QVERIFY(w->findChild<QCheckBox *>(QStringLiteral("bootloaderCheckBox"))->isEnabled());
    }

    // The detected values against the target within the slider's tolerance,
    // per controller, the first failing one named.
    void detectionTolerance_data()
    {
        // The limit follows from the 0.25 ohm target: at 50 percent it is 0.25 + 0.125 = 0.375,
        // which passes, while 0.3751 fails and is reported as 375.1 mOhm. A sensorMode of -1
        // leaves the sensors alone, and an empty message means that the check passes.
        QTest::addColumn<int>("slider");
        QTest::addColumn<int>("node");
        QTest::addColumn<double>("measuredR");
        QTest::addColumn<int>("sensorMode");
        QTest::addColumn<QString>("message");
        const QString rFail = QStringLiteral(
            "Motor Resistance of CAN ID Master is outside the tolerance for the target value. Check your motors and "
            "winding connections. The measured resistance was 375.1 mOhm.");
        QTest::newRow("at the edge") << 50 << -1 << 0.375 << -1 << QString();
        QTest::newRow("just outside") << 50 << -1 << 0.3751 << -1 << rFail;
        QTest::newRow("anything at INF") << 100 << -1 << 20.0 << -1 << QString();
        QTest::newRow("wrong sensors on node 2")
            << 100 << 2 << 0.25 << 1
            << "Motor Sensors of CAN ID 2 does not match the target setting. Ensure that the sensors are plugged in "
               "and wired correctly.";
    }

    void detectionTolerance()
    {
        QFETCH(int, slider);
        QFETCH(int, node);
        QFETCH(double, measuredR);
        QFETCH(int, sensorMode);
        QFETCH(QString, message);
        auto rig = motorRig({1, 2});
        rig->window->findChild<QSlider *>(QStringLiteral("motorTolSlider"))->setValue(slider);
        // The values are planted when the detection command reaches the connected controller, in
        // the place where a real detection would leave its results. The window then finds them
        // when it reads the configuration of that node.
        rig->peer->onRequest = [&rig, node, measuredR, sensorMode](int canId, int command) {
            if (canId != -1 || command != COMM_DETECT_ALL_FOC) {
                return;
            }
            ConfigParams *mc = rig->peer->nodes[node].mc.get();
            mc->updateParamDouble(QStringLiteral("foc_motor_r"), measuredR);
            if (sensorMode >= 0) {
                mc->updateParamEnum(QStringLiteral("foc_sensor_mode"), sensorMode);
            }
        };
        // A passing check goes on to the directions; the operator cancels there.
        turnWhenAsked(*rig, {}, [](QMessageBox *box) { box->reject(); });
        start(rig->window.get());
        if (message.isEmpty()) {
            // A pass is proved by the run getting as far as the direction box, where the cancel
            // becomes the result.
            QVERIFY(mStylesAtResult.value("motorDetectionLabel").contains("lightGreen"));
            QCOMPARE(mResult, "Direction routine canceled by the user.");
        } else {
            QCOMPARE(mResult, message);
            QVERIFY(mStylesAtResult.value("motorDetectionLabel").contains("red"));
        }
        // Whatever failed, the next connection starts on the connected
        // controller with the reloads on.
        QVERIFY(!rig->window->kelb()->commands()->getSendCan());
        QVERIFY(!rig->window->kelb()->isIgnoringCanChanges());
    }

    // A detection that fails puts its own reason in the result.
    void failedDetectionSaysWhy()
    {
        auto rig = motorRig({});
        // Set after the rig is built, since motorRig() writes a success there.
        rig->peer->nodes[-1].detectAllResult = -50;
        start(rig->window.get());
        QCOMPARE(mResult, "Detection failed. Reason:\nCAN detection timeout");
        QVERIFY(mStylesAtResult.value("motorDetectionLabel").contains("red"));
    }

    // The spin box's text while the wheels turn, and the directions written.
    void directionsFromTheTachometers()
    {
        auto rig = motorRig({1, 2, 3});
        // A battery-management node takes no part.
        rig->peer->nodes[3].fixedReplies.insert(
            COMM_GET_FW_VERSION,
            kelbtest::fwReply(7, 1, "BMS", QByteArray::fromHex("0102030405060708090a0b0c"), false, HW_TYPE_KELB_BMS));
        // Only 47 counts below the largest qint32, so the 96 counts added later wrap to
        // -2147483600. The window must still see a small forward turn and not a huge backward one.
        rig->peer->nodes[2].motor.tachoScript = {2147483600};

        QStringList texts;
        // 21 of the 50 counts a motor needs make the 42% waited for below; the other motors stay
        // at 0%.
        turnWhenAsked(*rig, {{-1, 21}}, [&rig, &texts](QMessageBox *box) {
            // After a look at the first turn, the wheels go the rest of the way.
            auto *later = new QTimer(box);
            connect(later, &QTimer::timeout, box, [&rig, &texts, box, later]() {
                if (!texts.contains(box->text())) {
                    texts << box->text();
                }
                // The wheels go on only once this text has been seen and stored, so the later
                // check for it does not depend on timing.
                if (box->text().contains("motor 1:  42% motor 2:   0% motor 3:   0% ")) {
                    later->stop();
                    // Measured from the first reading of 1000, this is 60 counts backward, past
                    // the 50 needed. The controller therefore gets its direction inverted, while
                    // the two that went forward do not.
                    rig->peer->nodes[-1].motor.tachoScript = {1000 - 60};
                    rig->peer->nodes[1].motor.tachoScript = {1000 + 60};
                    rig->peer->nodes[2].motor.tachoScript = {qint32(quint32(2147483600) + 96u)};
                }
            });
            later->start(10);
        });
        start(rig->window.get());

        QCOMPARE(mResult, kSuccess);
        QVERIFY2(texts.contains("Spin each motor in the forward direction to continue.\nmotor 1:  42% motor 2:   0% "
                                "motor 3:   0% "),
                 qPrintable(texts.join('|')));
        QCOMPARE(mLabelsAtResult.value("motorDirectionLabel"), "Motor Directions Set");
        QVERIFY(rig->peer->nodes[-1].mc->getParamBool("m_invert_direction"));
        QVERIFY(!rig->peer->nodes[1].mc->getParamBool("m_invert_direction"));
        QVERIFY(!rig->peer->nodes[2].mc->getParamBool("m_invert_direction"));
        // Reads back the limits written by motorFile(), which shows that the target's currents
        // reached the controller along with the direction.
        QCOMPARE(rig->peer->nodes[-1].mc->getParamDouble("l_current_max"), 45.0);
        QCOMPARE(rig->peer->nodes[-1].mc->getParamDouble("l_in_current_min"), -15.0);
        // The BMS node was never asked for its values.
        QVERIFY(!rig->peer->requests.contains(qMakePair(int(COMM_GET_VALUES), 3)));
        // With the app box off, the board's own app comes back.
        QCOMPARE(rig->peer->nodes[-1].app->getParamEnum("app_to_use"), 1);
    }

    // A motor short of the 50 counts keeps the step polling; every controller
    // on a long bus gets its slot.
    void directionWaitsForEveryMotor()
    {
        QList<int> others;
        for (int id = 1; id <= 20; id++) {
            others << id;
        }
        auto rig = motorRig(others);
        QString seen;
        turnWhenAsked(*rig, {{-1, 49}}, [&seen](QMessageBox *box) {
            // Looked at until the turned motor shows in it (or long past
            // when it should have), then cancelled.
            auto *look = new QTimer(box);
            // Started before the connect below, because the callback captures a copy: the copy
            // keeps the start time and goes on measuring from it.
            QElapsedTimer since;
            since.start();
            QObject::connect(look, &QTimer::timeout, box, [box, look, since, &seen]() {
                seen = box->text();
                if (seen.contains(QStringLiteral("motor 1:  98%")) || since.elapsed() > 20000) {
                    look->stop();
                    box->reject();
                }
            });
            look->start(20);
        });
        start(rig->window.get());
        // 49 of 50 counts show as 98% and do not finish the step, so the run ends by the cancel
        // and not by success.
        QCOMPARE(mResult, "Direction routine canceled by the user.");
        QVERIFY2(seen.contains("motor 1:  98% motor 2:   0% "), qPrintable(seen));
        // Twenty nodes and the connected controller make 21 motors, and the last one must have its
        // place in the text.
        QVERIFY2(seen.endsWith("motor 21:   0% "), qPrintable(seen));
    }

    void pulledCableDuringDirections()
    {
        auto rig = motorRig({});
        // The terminal goes away while the box is open. Nobody presses a button, so the window has
        // to notice the loss itself and end the step.
        turnWhenAsked(*rig, {}, [&rig](QMessageBox *) { rig->board.closePty(); });
        start(rig->window.get());
        QCOMPARE(mResult, "Disconnected during direction calibration.");
        QVERIFY(mStylesAtResult.value("motorDirectionLabel").contains("red"));
    }

    // The window closed in the middle of a run sends nothing more and shows
    // no result.
    void closedMidRun()
    {
        auto rig = motorRig({1});
        // Stays at -1 if the close was never reached, which the check after the run catches.
        int sentAtClose = -1;
        turnWhenAsked(*rig, {}, [&rig, &sentAtClose](QMessageBox *) {
            // The close comes a little after the box appears, when the window is already polling
            // the motors, so there is traffic to cut off.
            QTimer::singleShot(50, rig->window.get(), [&rig, &sentAtClose]() {
                rig->window->close();
                // What was on its way before the close still arrives: the
                // link is closed, so there is no reply to wait for; the
                // board's side reads what the terminal already holds.
                settle::queuedWorkRan();
                QTest::qWait(200);
                sentAtClose = int(rig->board.received().size());
            });
        });
        start(rig->window.get());
        QVERIFY(sentAtClose > 0);
        // Closed, the window has no link to send on; work it left queued
        // would have run by now.
        QVERIFY(settle::queuedWorkRan());
        QTest::qWait(200);
        QCOMPARE(int(rig->board.received().size()), sentAtClose);
        QVERIFY(mResult.isEmpty());
        QVERIFY(!rig->window->kelb()->isPortConnected());
    }

    // A message that arrives once the window is closed (the test-version
    // notice decided on the way out) opens no box.
    void closedWindowOpensNoBox()
    {
        BoardSetupWindow w;
        w.kelb()->setSkipTestNotice(true);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // Shows that a message does open a box while the window is visible; otherwise the check
        // after the close would prove nothing.
        emit w.kelb()->messageDialog(QStringLiteral("Open"), QStringLiteral("shown"), false, false);
        QVERIFY(w.close());
        emit w.kelb()->messageDialog(QStringLiteral("Closed"), QStringLiteral("not shown"), true, false);
        QCOMPARE(mAsk->titles(), QStringList{QStringLiteral("Open")});
    }

    // The app of every controller: followers with their own ids, the second
    // controller of the connected dual board left alone, the master with the
    // target app and its multi-controller option.
    void appSetup_data()
    {
        // The name of the multi-controller option depends on the app kind, so each row brings its
        // own.
        QTest::addColumn<QString>("hw");
        QTest::addColumn<int>("appToUse");
        QTest::addColumn<QString>("multi");
        QTest::addColumn<QString>("label");
        QTest::newRow("dual board and a follower, PPM") << "HW60_DUAL" << 1 << "app_ppm_conf.multi_esc"
                                                        << "PPM Remote Config Applied";
        QTest::newRow("ADC") << "HW60" << 2 << "app_adc_conf.multi_esc"
                             << "ADC Config Applied";
    }

    void appSetup()
    {
        QFETCH(QString, hw);
        QFETCH(int, appToUse);
        QFETCH(QString, multi);
        QFETCH(QString, label);
        auto rig = motorRig({1, 2}, hw);
        // The app step is to run by itself, and the rig's motor target has ticked this box.
        setBox(rig->window.get(), "motorDetectionCheckBox", false);
        loadTarget(rig->window.get(), "appConfigButton", appFile(QStringLiteral("target_app.xml"), appToUse));
        start(rig->window.get());
        QCOMPARE(mResult, kSuccess);
        QCOMPARE(mLabelsAtResult.value("appSetupLabel"), label);

        ConfigParams *master = rig->peer->nodes[-1].app.get();
        QCOMPARE(master->getParamEnum("app_to_use"), appToUse);
        // The target file does not set this option in appFile(); the window is expected to switch
        // it on because other controllers are on the bus.
        QVERIFY(master->getParamBool(multi));
        QCOMPARE(master->getParamInt("controller_id"), 0);

        ConfigParams *follower = rig->peer->nodes[2].app.get();
        // A follower gets app 3, the UART kind, whatever the target asks for, and keeps its own
        // CAN id, so two controllers do not end up with the same one.
        QCOMPARE(follower->getParamEnum("app_to_use"), 3);
        QCOMPARE(follower->getParamEnum("can_baud_rate"), 2);
        QCOMPARE(follower->getParamEnum("shutdown_mode"), 1);
        QCOMPARE(follower->getParamInt("controller_id"), 2);
        const bool dual = hw.contains("DUAL");
        // Node 1 counts as the other half of a dual board and keeps app 0 there. With HW60 the
        // same node is an ordinary follower and gets app 3.
        QCOMPARE(rig->peer->nodes[1].app->getParamEnum("app_to_use") == 3, !dual);
    }

    void masterWriteNotAcknowledged()
    {
        // No other controller on the bus, so the master's write is the one that goes unanswered
        // and the message can name it.
        auto rig = motorRig({});
        setBox(rig->window.get(), "motorDetectionCheckBox", false);
        loadTarget(rig->window.get(), "appConfigButton", appFile(QStringLiteral("target_app.xml"), 3));
        rig->peer->nodes[-1].acksAppWrites = false;
        start(rig->window.get());
        QCOMPARE(mResult, "Failed to write config during master app routine.");
        QVERIFY(mStylesAtResult.value("appSetupLabel").contains("red"));
    }
};

// Supplies main() with a QApplication, which widgets need. The moc output is included below it
// because the class with Q_OBJECT is declared in a source file and not in a header.
QTEST_MAIN(TestBoardSetupWindow)
#include "tst_boardsetupwindow.moc"
