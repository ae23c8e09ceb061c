#include "commands.h"
#include "configmigration.h"
#include "configparams.h"
#include "conversions.h"
#include "fakeboard.h"
#include "kbytearray.h"
#include "kelbinterface.h"
#include "kelbtestenv.h"
#include "mainwindow.h"
#include "mainwindowform.h"
#include "paramdialog.h"
#include "parameditorfactory.h"
#include "scriptedaskuser.h"
#include "signalwait.h"
#include "simcanbus.h"
#include "simpeerprocess.h"
#include "utility.h"
#include "virtualkelb.h"

#include <QtCore/QUuid>
#include <QtTest/QtTest>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QDoubleSpinBox>
#include <QtWidgets/QSpinBox>

#include <memory>

using kelbtest::fwReply;

namespace {

// What the window asked through its dialog seam.
struct Asked
{
    QStringList titles;
    QStringList texts;
};

}

// The main window's configuration writes, offscreen: the toolbar's Write and
// Exit's question about unwritten edits, against a scripted board on
// loopback or the simulated controller, every question answered through the
// program's ask seam.
class TestMainWindowWrites : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> mStore;
    Asked mAsked;
    ScriptedAskUser mAsk;

    static std::unique_ptr<MainWindow> makeWindow(const std::function<int(QDialog *)> &execDialog = {})
    {
        auto w = std::make_unique<MainWindow>();
        MainWindow::Dialogs d = MainWindow::defaultDialogs();
        if (execDialog) {
            d.execDialog = execDialog;
        }
        d.startDetached = [](const QString &, const QStringList &) { return false; };
        d.updateNotice
            = [](QWidget *, const QString &, const QString &, const QString &, const QString &, bool) { return false; };
        d.openUrl = [](const QUrl &) {};
        w->setDialogs(d);
        w->kelb()->setSkipTestNotice(true);
        return w;
    }

    // A board never seen before that says it is a controller of the firmware
    // this build carries: no configuration of it is in the cache, so the
    // window may write what it holds without reading first (suites running
    // beside this one leave caches of fixed UUIDs behind).
    static void answerAsNewController(FakeBoard &board)
    {
        const auto v = Utility::toolFwVersion();
        board.setReply(COMM_GET_FW_VERSION,
                       fwReply(v.first, v.second, QStringLiteral("HW60"), QUuid::createUuid().toRfc4122().left(12),
                               false, HW_TYPE_KELB));
    }

    static QList<QByteArray> sent(FakeBoard &board, int id) { return board.received(id); }

    // Whatever the window sent before now has reached the board: a
    // keep-alive sent now comes after it on the same link.
    static bool linkFlushed(MainWindow *w, FakeBoard &board)
    {
        const int before = board.receivedCount(COMM_SEND_ALIVE);
        w->kelb()->commands()->sendAlive();
        return QTest::qWaitFor([&board, before]() { return board.receivedCount(COMM_SEND_ALIVE) > before; }, 20000);
    }

    // The board has answered everything asked of it before now, and the
    // answers were taken in: a reading of its values asked now is answered
    // after them.
    static bool boardAnswered(KelbInterface *k)
    {
        QSignalSpy values(k->commands(), &Commands::valuesReceived);
        k->commands()->getValues();
        return values.wait(20000) || !values.isEmpty();
    }

private slots:
    void initTestCase()
    {
        qRegisterMetaType<FW_RX_PARAMS>();
        qRegisterMetaType<QtMsgType>();
    }

    void init()
    {
        mStore = kelbtest::freshSettings();
        // The introduction has its own tests; here it is done.
        QSettings seed;
        seed.setValue(QStringLiteral("intro_done"), true);
        seed.setValue(QStringLiteral("introVersion"), 1);
        mAsked = Asked();
        mAsk.clear();
        mAsk.answer = AskUser::Yes;
        mAsk.onAsk = [this](const ScriptedAskUser::Asked &a) {
            if (a.kind == ScriptedAskUser::Kind::Question) {
                mAsked.titles << a.title;
                mAsked.texts << a.text;
            }
        };
    }

    // A value outside its definition's limits (a file may bring one into the
    // model; the editor would only show it clamped) is not written from the
    // window: the window names it and the board receives nothing.
    void writeOutsideLimits()
    {
        FakeBoard board;
        QVERIFY(board.listen());
        answerAsNewController(board);
        auto w = makeWindow();
        w->kelb()->connectTcp("127.0.0.1", board.port());
        QTRY_VERIFY_WITH_TIMEOUT(w->kelb()->fwRx(), 20000);
        w->kelb()->mcConfig()->updateParamDouble(QStringLiteral("l_current_max"), 99999.0);
        mAsk.clear();
        board.clearReceived();
        w->form()->actionWriteMcconf->trigger();
        QTRY_COMPARE_WITH_TIMEOUT(mAsk.titles(), QStringList{"Write Configuration"}, 20000);
        // Refused and said: a write would have gone before what is sent now.
        QVERIFY(linkFlushed(w.get(), board));
        QTest::qWait(200);
        QCOMPARE(sent(board, COMM_SET_MCCONF).size(), 0);
        QCOMPARE(mAsk.titles(), QStringList{"Write Configuration"});
        QVERIFY2(mAsk.texts().first().contains(
                     QStringLiteral("Motor Current Max (l_current_max) is 99999, outside its limits 0 to 1000")),
                 qPrintable(mAsk.texts().first()));
        w->kelb()->disconnectPort();
    }

    // A motor or braking current that the absolute maximum current does not
    // cover is asked about before the write; Cancel, the default, sends
    // nothing.
    void currentCheckBeforeWrite_data()
    {
        QTest::addColumn<double>("currentMax");
        QTest::addColumn<double>("currentMin");
        QTest::addColumn<int>("answer");
        QTest::addColumn<QString>("issue");
        const QString motor
            = "Motor Current Max is 500 A against Absolute Maximum Current 150 A: the absolute maximum current "
              "should be at least 1.3 times the motor current (about 1.5 times is recommended)";
        QTest::newRow("motor current, cancelled") << 500.0 << -60.0 << int(AskUser::Cancel) << motor;
        QTest::newRow("motor current, written anyway") << 500.0 << -60.0 << int(AskUser::Yes) << motor;
        QTest::newRow("braking current")
            << 60.0 << -120.0 << int(AskUser::Cancel)
            << "Motor Current Max Brake is -120 A against Absolute Maximum Current 150 A: the absolute "
               "maximum current should be at least 1.3 times the braking current "
               "(about 1.5 times is recommended)";
        QTest::newRow("just covered") << 115.0 << -115.0 << int(AskUser::Cancel) << QString();
    }

    void currentCheckBeforeWrite()
    {
        QFETCH(double, currentMax);
        QFETCH(double, currentMin);
        QFETCH(int, answer);
        QFETCH(QString, issue);
        FakeBoard board;
        QVERIFY(board.listen());
        answerAsNewController(board);
        auto w = makeWindow();
        w->kelb()->connectTcp("127.0.0.1", board.port());
        QTRY_VERIFY_WITH_TIMEOUT(w->kelb()->fwRx(), 20000);
        ConfigParams *mc = w->kelb()->mcConfig();
        mc->updateParamDouble(QStringLiteral("l_abs_current_max"), 150.0);
        mc->updateParamDouble(QStringLiteral("l_current_max"), currentMax);
        mc->updateParamDouble(QStringLiteral("l_current_min"), currentMin);
        mAsk.clear();
        mAsk.answer = AskUser::Button(answer);
        board.clearReceived();
        w->form()->actionWriteMcconf->trigger();
        const bool written = issue.isEmpty() || answer == AskUser::Yes;
        if (written) {
            QTRY_VERIFY_WITH_TIMEOUT(!sent(board, COMM_SET_MCCONF).isEmpty(), 20000);
        } else {
            // The check was asked (or nothing to ask) before the write would
            // go; a write would have reached the board before what is sent now.
            if (!issue.isEmpty()) {
                QTRY_VERIFY_WITH_TIMEOUT(mAsk.titles().contains(QStringLiteral("Current Checks")), 20000);
            }
            QVERIFY(linkFlushed(w.get(), board));
            QTest::qWait(200);
            QCOMPARE(sent(board, COMM_SET_MCCONF).size(), 0);
        }
        if (issue.isEmpty()) {
            QVERIFY(!mAsk.titles().contains("Current Checks"));
        } else {
            QCOMPARE(mAsk.titles().first(), QStringLiteral("Current Checks"));
            const ScriptedAskUser::Asked &asked = mAsk.asked.first();
            QVERIFY2(asked.text.startsWith(issue + ". "), qPrintable(asked.text));
            QVERIFY(asked.text.endsWith("Write anyway?"));
            QCOMPARE(asked.defaultButton, AskUser::Cancel);
            QCOMPARE(asked.buttons, AskUser::Buttons(AskUser::Yes | AskUser::Cancel));
        }
        if (written) {
            // Answered before the write, the currents are not told again
            // among the configuration's issues after it. Those are judged
            // as the write is sent (seen above); the short wait lets the
            // window show what they found.
            QTest::qWait(100);
            for (const ScriptedAskUser::Asked &a : std::as_const(mAsk.asked)) {
                QVERIFY2(!a.text.contains(QLatin1String("The absolute maximum current is set close")),
                         qPrintable(a.title + QLatin1String(": ") + a.text));
            }
        }
        w->kelb()->disconnectPort();
    }

    // Restoring the settings kept from before a firmware update asks the
    // current check against the absolute maximum of the firmware the board
    // runs now: Cancel writes nothing and offers the choice again, where
    // keeping the board's settings is still open; Yes writes.
    void restoreAfterUpdateChecksCurrentsFirst_data()
    {
        QTest::addColumn<int>("answer");
        QTest::newRow("cancelled, then kept") << int(AskUser::Cancel);
        QTest::newRow("written anyway") << int(AskUser::Yes);
    }
    void restoreAfterUpdateChecksCurrentsFirst()
    {
        QFETCH(int, answer);
        SimCanBus bus;
        ConfigParams *board = bus.node(-1).kelb->mcConf();
        board->updateParamDouble(QStringLiteral("l_abs_current_max"), 150.0);
        board->updateParamDouble(QStringLiteral("l_current_max"), 60.0);
        QVERIFY(bus.listen());
        int offers = 0;
        auto w = makeWindow([&offers](QDialog *dialog) {
            if (!dialog->inherits("ConfigMigrationDialog")) {
                return int(QDialog::Rejected);
            }
            return int(++offers == 1 ? QDialog::Accepted : QDialog::Rejected);
        });
        KelbInterface *k = w->kelb();
        k->connectTcp("127.0.0.1", bus.port());
        QTRY_VERIFY_WITH_TIMEOUT(k->fwRx(), 20000);
        QVERIFY(SignalWait::wait(k->mcConfig(), &ConfigParams::updated, 20000, [k]() { k->commands()->getMcconf(); }));
        QCOMPARE(k->mcConfig()->getParamDouble(QStringLiteral("l_current_max")), 60.0);

        // Kept from before the update: 140 A, which the firmware the board
        // runs now does not cover.
        ConfigParams before;
        before = *k->mcConfig();
        before.updateParamDouble(QStringLiteral("l_current_max"), 140.0);
        ConfigParams app;
        app = *k->appConfig();
        const QString root
            = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/config_migration");
        ConfigMigration store;
        store.setRootDir(root);
        const QString name = Conversions::uuid2Str(k->getLastFwRxParams().uuid, false);
        QVERIFY(store.snapshotConfigs(name, &before, &app, false));
        mAsk.clear();
        mAsk.answer = AskUser::Button(answer);
        const int writesBefore = bus.node(-1).receivedCount(COMM_SET_MCCONF);
        k->commands()->getMcconf();
        k->commands()->getAppConf();
        QTRY_VERIFY_WITH_TIMEOUT(mAsk.titles().contains(QStringLiteral("Current Checks")), 20000);
        const ScriptedAskUser::Asked &asked = mAsk.asked.at(mAsk.titles().indexOf(QStringLiteral("Current Checks")));
        QVERIFY2(
            asked.text.startsWith(QStringLiteral("Motor Current Max is 140 A against Absolute Maximum Current 150 A")),
            qPrintable(asked.text));
        QCOMPARE(asked.defaultButton, AskUser::Cancel);
        if (answer == AskUser::Yes) {
            QTRY_COMPARE_WITH_TIMEOUT(board->getParamDouble(QStringLiteral("l_current_max")), 140.0, 20000);
            QCOMPARE(offers, 1);
        } else {
            QTRY_COMPARE_WITH_TIMEOUT(offers, 2, 20000);
            // The second offer came after the refused write would have been
            // sent; the board has taken in everything asked before now.
            QVERIFY(boardAnswered(k));
            QTest::qWait(300);
            QCOMPARE(bus.node(-1).receivedCount(COMM_SET_MCCONF), writesBefore);
            QCOMPARE(board->getParamDouble(QStringLiteral("l_current_max")), 60.0);
            // Kept on the second offer: the snapshot is gone with it.
            ConfigMigration onDisk;
            onDisk.setRootDir(root);
            QVERIFY(!onDisk.snapshot(name));
            QVERIFY(k->configMigrationRows().isEmpty());
        }
        k->disconnectPort();
    }

    // Exit asks about configuration values edited in an editor and not
    // written: Cancel keeps the window, Discard closes it, Write sends the
    // configuration and closes once the controller confirmed it. A value the
    // controller sent (no editor as its source) asks nothing.
    void exitAsksAboutUnwrittenConfig_data()
    {
        QTest::addColumn<bool>("byEditor");
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("asked");
        QTest::addColumn<bool>("closed");
        QTest::addColumn<bool>("written");
        QTest::newRow("cancel") << true << int(AskUser::Cancel) << true << false << false;
        QTest::newRow("discard") << true << int(AskUser::Discard) << true << true << false;
        QTest::newRow("write") << true << int(AskUser::Write) << true << true << true;
        QTest::newRow("not an edit") << false << int(AskUser::Cancel) << false << true << false;
    }
    void exitAsksAboutUnwrittenConfig()
    {
        QFETCH(bool, byEditor);
        QFETCH(int, answer);
        QFETCH(bool, asked);
        QFETCH(bool, closed);
        QFETCH(bool, written);
        FakeBoard board;
        QVERIFY(board.listen());
        answerAsNewController(board);
        board.setReply(COMM_SET_MCCONF, QByteArray(1, char(COMM_SET_MCCONF)));
        auto w = makeWindow();
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        w->kelb()->connectTcp("127.0.0.1", board.port());
        QTRY_VERIFY_WITH_TIMEOUT(w->kelb()->isPortConnected() && w->kelb()->fwRx(), 20000);
        QObject editor;
        w->kelb()->mcConfig()->updateParamDouble(QStringLiteral("l_current_max"), 42.0, byEditor ? &editor : nullptr);
        mAsked = Asked();
        mAsk.clear();
        mAsk.answer = AskUser::Button(answer);
        // As Exit closes it; Exit would then end the application, and with
        // it the waits of the rows after this one.
        w->close();
        QCOMPARE(mAsked.titles, asked ? QStringList{QStringLiteral("Unwritten Configuration")} : QStringList());
        if (asked) {
            QVERIFY2(mAsked.texts.first().contains(QLatin1String("the motor configuration")),
                     qPrintable(mAsked.texts.first()));
        }
        QCOMPARE(!w->isVisible(), closed);
        QCOMPARE(!sent(board, COMM_SET_MCCONF).isEmpty(), written);
        if (asked) {
            // Enter on the real box picks Cancel: the edit is kept.
            QCOMPARE(mAsk.asked.first().defaultButton, AskUser::Cancel);
        }
    }

    // A read over values typed and not written asks as Exit does, Cancel
    // first: Cancel keeps the edit and reads nothing; Discard reads. With
    // nothing typed the read goes at once.
    void readAsksOverUnwrittenEdits_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<bool>("motor");
        QTest::addColumn<bool>("edited");
        QTest::addColumn<int>("answer");
        QTest::addColumn<int>("request");
        QTest::addColumn<bool>("read");
        QTest::newRow("motor, cancel") << "actionReadMcconf" << true << true << int(AskUser::Cancel)
                                       << int(COMM_GET_MCCONF) << false;
        QTest::newRow("motor, discard") << "actionReadMcconf" << true << true << int(AskUser::Discard)
                                        << int(COMM_GET_MCCONF) << true;
        QTest::newRow("motor, nothing typed")
            << "actionReadMcconf" << true << false << int(AskUser::Cancel) << int(COMM_GET_MCCONF) << true;
        QTest::newRow("motor default, cancel") << "actionReadMcconfDefault" << true << true << int(AskUser::Cancel)
                                               << int(COMM_GET_MCCONF_DEFAULT) << false;
        QTest::newRow("app, cancel") << "actionReadAppconf" << false << true << int(AskUser::Cancel)
                                     << int(COMM_GET_APP_CONF) << false;
        QTest::newRow("app default, cancel") << "actionReadAppconfDefault" << false << true << int(AskUser::Cancel)
                                             << int(COMM_GET_APP_CONF_DEFAULT) << false;
        QTest::newRow("motor default, discard") << "actionReadMcconfDefault" << true << true << int(AskUser::Discard)
                                                << int(COMM_GET_MCCONF_DEFAULT) << true;
    }
    void readAsksOverUnwrittenEdits()
    {
        QFETCH(QString, action);
        QFETCH(bool, motor);
        QFETCH(bool, edited);
        QFETCH(int, answer);
        QFETCH(int, request);
        QFETCH(bool, read);
        FakeBoard board;
        QVERIFY(board.listen());
        answerAsNewController(board);
        auto w = makeWindow();
        // Every read is answered, the window's own at the connect too, so
        // that none is still waited for when the toolbar reads.
        for (const auto &[id, config] : {std::pair{COMM_GET_MCCONF, w->kelb()->mcConfig()},
                                         std::pair{COMM_GET_MCCONF_DEFAULT, w->kelb()->mcConfig()},
                                         std::pair{COMM_GET_APP_CONF, w->kelb()->appConfig()},
                                         std::pair{COMM_GET_APP_CONF_DEFAULT, w->kelb()->appConfig()}}) {
            KByteArray reply;
            reply.appendUint8(quint8(id));
            config->serialize(reply);
            board.setReply(id, reply);
        }
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        QSignalSpy mcRead(w->kelb()->mcConfig(), &ConfigParams::updated);
        QSignalSpy appRead(w->kelb()->appConfig(), &ConfigParams::updated);
        w->kelb()->connectTcp("127.0.0.1", board.port());
        QTRY_VERIFY_WITH_TIMEOUT(w->kelb()->isPortConnected() && w->kelb()->fwRx(), 20000);
        // The window's own reads on connecting are answered and taken in.
        QTRY_VERIFY_WITH_TIMEOUT(!mcRead.isEmpty() && !appRead.isEmpty(), 20000);
        ConfigParams *conf = motor ? w->kelb()->mcConfig() : w->kelb()->appConfig();
        const QString name = motor ? QStringLiteral("l_current_max") : QStringLiteral("app_adc_conf.use_filter");
        QObject editor;
        if (motor) {
            conf->updateParamDouble(name, 42.0, edited ? &editor : nullptr);
        } else {
            conf->updateParamBool(name, !conf->getParamBool(name), edited ? &editor : nullptr);
        }
        board.clearReceived();
        mAsked = Asked();
        mAsk.clear();
        mAsk.answer = AskUser::Button(answer);
        auto *act = w->findChild<QAction *>(action);
        QVERIFY(act);
        act->trigger();
        QCOMPARE(mAsked.titles, edited ? QStringList{QStringLiteral("Unwritten Configuration")} : QStringList());
        if (edited) {
            QVERIFY2(mAsked.texts.first().contains(motor ? QLatin1String("the motor configuration")
                                                         : QLatin1String("the app configuration")),
                     qPrintable(mAsked.texts.first()));
            QCOMPARE(mAsk.asked.first().defaultButton, AskUser::Cancel);
        }
        if (read) {
            QTRY_VERIFY_WITH_TIMEOUT(!sent(board, request).isEmpty(), 20000);
        } else {
            // Cancelled above: a read would have gone before what is sent now.
            QVERIFY(linkFlushed(w.get(), board));
            QTest::qWait(300);
            QVERIFY(sent(board, request).isEmpty());
        }
        w->kelb()->disconnectPort();
    }

    // Every kind of editor makes Exit ask, an on/off value as much as a
    // number: each is edited through its own control on the window's model.
    void exitAsksAboutEveryKindOfEdit_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("motor");
        QTest::newRow("number") << "l_current_max" << true;
        QTest::newRow("whole number") << "m_fault_stop_time_ms" << true;
        QTest::newRow("choice") << "motor_type" << true;
        QTest::newRow("on/off") << "l_slow_abs_current" << true;
        QTest::newRow("app on/off") << "app_adc_conf.use_filter" << false;
    }
    void exitAsksAboutEveryKindOfEdit()
    {
        QFETCH(QString, name);
        QFETCH(bool, motor);
        auto w = makeWindow();
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        ConfigParams *conf = motor ? w->kelb()->mcConfig() : w->kelb()->appConfig();
        std::unique_ptr<QWidget> editor(ParamEditorFactory::getEditor(conf, name));
        QVERIFY2(editor, qPrintable(name));
        if (auto *box = editor->findChild<QDoubleSpinBox *>(); box && box->isVisibleTo(editor.get())) {
            box->setValue(box->value() == box->minimum() ? box->maximum() : box->minimum());
        } else if (auto *intBox = editor->findChild<QSpinBox *>(QStringLiteral("intBox"))) {
            intBox->setValue(intBox->value() == intBox->minimum() ? intBox->maximum() : intBox->minimum());
        } else {
            auto *combo = editor->findChild<QComboBox *>(QStringLiteral("valueBox"));
            QVERIFY(combo && combo->count() > 1);
            combo->setCurrentIndex(combo->currentIndex() == 0 ? 1 : 0);
        }
        mAsked = Asked();
        mAsk.answer = AskUser::Cancel;
        w->close();
        QCOMPARE(mAsked.titles, QStringList{QStringLiteral("Unwritten Configuration")});
        QVERIFY2(mAsked.texts.first().contains(motor ? QLatin1String("the motor configuration")
                                                     : QLatin1String("the app configuration")),
                 qPrintable(mAsked.texts.first()));
        QVERIFY(w->isVisible());
    }

    // Exit -> Write closes the window only once the controller confirmed
    // every write it sent; one that did not come keeps the window open with
    // the edits, and says so.
    void exitWriteWaitsForEveryConfirmation_data()
    {
        QTest::addColumn<bool>("motorAck");
        QTest::addColumn<bool>("appAck");
        QTest::addColumn<bool>("closed");
        QTest::newRow("both confirmed") << true << true << true;
        QTest::newRow("motor not confirmed") << false << true << false;
        QTest::newRow("app not confirmed") << true << false << false;
    }
    void exitWriteWaitsForEveryConfirmation()
    {
        QFETCH(bool, motorAck);
        QFETCH(bool, appAck);
        QFETCH(bool, closed);
        FakeBoard board;
        QVERIFY(board.listen());
        answerAsNewController(board);
        if (motorAck) {
            board.setReply(COMM_SET_MCCONF, QByteArray(1, char(COMM_SET_MCCONF)));
        } else {
            board.setSilent(COMM_SET_MCCONF);
        }
        if (appAck) {
            board.setReply(COMM_SET_APP_CONF, QByteArray(1, char(COMM_SET_APP_CONF)));
        } else {
            board.setSilent(COMM_SET_APP_CONF);
        }
        auto w = makeWindow();
        w->setConfigWriteWait(1000);
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        w->kelb()->connectTcp("127.0.0.1", board.port());
        QTRY_VERIFY_WITH_TIMEOUT(w->kelb()->isPortConnected() && w->kelb()->fwRx(), 20000);
        // The window's own reads on connecting are through before the edit.
        QTRY_VERIFY_WITH_TIMEOUT(board.receivedCount(COMM_GET_APP_CONF) > 0, 10000);
        QObject editor;
        w->kelb()->mcConfig()->updateParamDouble(QStringLiteral("l_current_max"), 42.0, &editor);
        w->kelb()->appConfig()->updateParamInt(QStringLiteral("controller_id"), 7, &editor);
        mAsked = Asked();
        mAsk.answer = AskUser::Write;
        w->close();
        QVERIFY(!mAsked.titles.isEmpty());
        QCOMPARE(mAsked.titles.first(), QStringLiteral("Unwritten Configuration"));
        QVERIFY2(!w->isVisible() == closed, qPrintable(mAsked.texts.join(QLatin1Char('|'))));
        QVERIFY(!sent(board, COMM_SET_MCCONF).isEmpty());
        if (closed) {
            QCOMPARE(mAsked.titles.size(), 1);
        } else {
            QCOMPARE(mAsked.titles.size(), 2);
            QVERIFY2(mAsked.texts.last().contains(QLatin1String("did not confirm")), qPrintable(mAsked.texts.last()));
            // Still edited: the next Exit asks again.
            mAsked = Asked();
            mAsk.answer = AskUser::Cancel;
            w->close();
            QCOMPARE(mAsked.titles, QStringList{QStringLiteral("Unwritten Configuration")});
        }
        w->kelb()->disconnectPort();
    }

    // A board that answers reads but swallows the write (the simulated
    // controller, scripted so): the read after the write must not put the
    // board's values over the edit. The fields keep the edited value well
    // after the warning, which says the board still holds its earlier
    // values, and the next Exit asks again.
    void exitWriteNotTakenKeepsTheEdit()
    {
        QTemporaryDir data;
        QProcess peer;
        const int port = startSimPeerProcess(
            peer, data.path(), {QStringLiteral("--script"), QStringLiteral("%1:").arg(int(COMM_SET_MCCONF))});
        QVERIFY(port > 0);
        auto w = makeWindow();
        w->setConfigWriteWait(1000);
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        w->kelb()->connectTcp(QStringLiteral("127.0.0.1"), quint16(port));
        QTRY_VERIFY_WITH_TIMEOUT(w->kelb()->isPortConnected() && w->kelb()->fwRx(), 10000);
        ConfigParams *mc = w->kelb()->mcConfig();
        QVERIFY(SignalWait::wait(mc, &ConfigParams::updated, 20000,
                                 [w = w.get()]() { w->kelb()->commands()->getMcconf(); }));
        const QString name = QStringLiteral("l_current_max");
        const double held = mc->getParamDouble(name);
        const double edited = held == 42.0 ? 43.0 : 42.0;
        QObject editor;
        mc->updateParamDouble(name, edited, &editor);

        // The read names what the board did not take, over the edited
        // values; the dialog is looked at, not left modal.
        QStringList listed;
        ParamDialog::setRunner([&listed](ParamDialog *dialog) {
            listed << dialog->windowTitle();
            dialog->deleteLater();
        });
        const auto unset = qScopeGuard([]() { ParamDialog::setRunner([](ParamDialog *dialog) { dialog->exec(); }); });
        int checkReads = 0;
        connect(w->kelb()->commands(), &Commands::mcConfigWriteUnconfirmed, this, [&checkReads]() { ++checkReads; });
        mAsked = Asked();
        mAsk.clear();
        mAsk.answer = AskUser::Write;
        QStringList warnings;
        mAsk.onAsk = [this, &warnings](const ScriptedAskUser::Asked &a) {
            if (a.kind == ScriptedAskUser::Kind::Question) {
                mAsked.titles << a.title;
                mAsked.texts << a.text;
            }
            if (a.icon == AskUser::Icon::Warning) {
                warnings << a.text;
            }
        };
        w->close();
        QVERIFY(w->isVisible());
        // The board answered the read after the write.
        QCOMPARE(checkReads, 1);
        QCOMPARE(listed, QStringList{QStringLiteral("Parameters truncated")});
        QVERIFY2(!warnings.isEmpty(), qPrintable(mAsked.texts.join(QLatin1Char('|'))));
        QVERIFY2(warnings.last().contains(QLatin1String("did not confirm the write of the motor configuration"))
                     && warnings.last().contains(QLatin1String("still holds its earlier values"))
                     && warnings.last().contains(QLatin1String("stays open with the edited values")),
                 qPrintable(warnings.last()));
        // Nothing still on its way from the board reads over the edit.
        QVERIFY(boardAnswered(w->kelb()));
        QTest::qWait(700);
        QCOMPARE(mc->getParamDouble(name), edited);

        mAsked = Asked();
        mAsk.answer = AskUser::Cancel;
        w->close();
        QCOMPARE(mAsked.titles, QStringList{QStringLiteral("Unwritten Configuration")});
        QVERIFY(w->isVisible());
        QCOMPARE(mc->getParamDouble(name), edited);
        w->kelb()->disconnectPort();
        peer.terminate();
        peer.waitForFinished(5000);
    }

    // Exit -> Write asks the current check before it sends anything, as the
    // toolbar's Write does, on the simulated controller: Cancel (the
    // default) keeps the window open and the board's configuration as it
    // was; Yes writes and closes.
    void exitWriteChecksCurrentsFirst_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("closed");
        QTest::newRow("cancelled") << int(AskUser::Cancel) << false;
        QTest::newRow("written anyway") << int(AskUser::Yes) << true;
    }
    void exitWriteChecksCurrentsFirst()
    {
        QFETCH(int, answer);
        QFETCH(bool, closed);
        auto w = makeWindow();
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        w->kelb()->connectVirtual();
        QTRY_VERIFY_WITH_TIMEOUT(w->kelb()->isPortConnected() && w->kelb()->fwRx(), 20000);
        ConfigParams *mc = w->kelb()->mcConfig();
        QVERIFY(SignalWait::wait(mc, &ConfigParams::updated, 20000,
                                 [w = w.get()]() { w->kelb()->commands()->getMcconf(); }));
        QObject editor;
        mc->updateParamDouble(QStringLiteral("l_abs_current_max"), 150.0, &editor);
        mc->updateParamDouble(QStringLiteral("l_current_max"), 500.0, &editor);
        int writes = 0;
        connect(w->kelb()->commands(), &Commands::ackReceived, this,
                [&writes](const QString &ack) { writes += ack == QLatin1String("Motor config write OK"); });
        mAsk.clear();
        mAsk.answer = AskUser::Write;
        mAsk.onAsk = [this, answer](const ScriptedAskUser::Asked &a) {
            if (a.title == QLatin1String("Current Checks")) {
                mAsk.answer = AskUser::Button(answer);
            }
        };
        w->close();
        // Written anyway, the warning after the write still follows.
        QCOMPARE(mAsk.titles().mid(0, 2), (QStringList{"Unwritten Configuration", "Current Checks"}));
        const ScriptedAskUser::Asked &check = mAsk.asked.at(1);
        QCOMPARE(check.defaultButton, AskUser::Cancel);
        QVERIFY2(check.text.startsWith("Motor Current Max is 500 A against Absolute Maximum Current 150 A"),
                 qPrintable(check.text));
        QCOMPARE(!w->isVisible(), closed);
        if (closed) {
            QTRY_VERIFY_WITH_TIMEOUT(writes > 0, 20000);
        } else {
            // Cancelled within Exit: a write would have been answered before
            // a reading asked now.
            QVERIFY(boardAnswered(w->kelb()));
            QTest::qWait(100);
            QCOMPARE(writes, 0);
        }
        w->kelb()->disconnectPort();
    }
};

QTEST_MAIN(TestMainWindowWrites)
#include "tst_mainwindowwrites.moc"
