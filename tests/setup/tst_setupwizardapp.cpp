#include "../pages/pagetheme.h"
#include "appgeneralpage.h"
#include "appmultipage.h"
#include "appnunchukpage.h"
#include "aspectimglabel.h"
#include "commands.h"
#include "configparams.h"
#include "displaypercentage.h"
#include "fakeboard.h"
#include "kelbtestenv.h"
#include "nrfpair.h"
#include "scriptedaskuser.h"
#include "settle.h"
#include "setupwizardapp.h"
#include "signalwait.h"
#include "simcanbus.h"
#include "testsession.h"
#include "virtualkelb.h"

#include <QtCore/QDir>
#include <QtTest/QtTest>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QListWidget>

#include <memory>

// The input wizard offscreen on a simulated CAN bus, with the user's answers
// scripted.
class TestSetupWizardApp : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> mStore;
    std::unique_ptr<SimCanBus> mBus;
    std::unique_ptr<BoardSession> mKelb;
    std::unique_ptr<ScriptedAskUser> mAsk;

    // A bus whose connected controller has the given CAN nodes behind it
    // (id, hardware type), connected and its configurations read.
    void connectBus(const QList<QPair<int, int>> &nodes = {})
    {
        mBus = std::make_unique<SimCanBus>();
        for (const auto &[id, type] : nodes) {
            mBus->addNode(id, type);
        }
        QVERIFY(mBus->listen());
        BoardSession *k = mKelb.get();
        QVERIFY(SignalWait::waitFor(
            k, &BoardSession::fwRxChanged, 20000, [k](bool, bool) { return k->fwRx(); },
            [this, k] { testsession::connectTcp(k, mBus->port()); }));
        // The reads made on connecting are answered.
        QVERIFY(settle::settled(k));
    }
    int count(int canId, int command) const { return mBus->node(canId).receivedCount(command); }
    // Configuration writes: the protocol sends each one twice.
    int appWrites(int canId) const { return count(canId, COMM_SET_APP_CONF) / 2; }
    std::unique_ptr<SetupWizardApp> wizard()
    {
        auto w = std::make_unique<SetupWizardApp>(testsession::kelbOf(mKelb.get()));
        w->show();
        return w;
    }
    // Next from the intro (reset agreed) to the input choice, then on to the
    // input's first page.
    static void toInput(SetupWizardApp &w, int input)
    {
        if (w.currentId() == 0) {
            w.next();
        }
        if (w.currentId() == 3) {
            w.next();
        }
        QCOMPARE(w.currentId(), 4);
        auto *list = static_cast<AppGeneralPage *>(w.currentPage())->list();
        for (int row = 0; row < list->count(); ++row) {
            if (list->item(row)->data(Qt::UserRole).toInt() == input) {
                list->setCurrentRow(row);
            }
        }
        w.next();
    }
    int appToUse(int canId) const
    {
        return mBus->node(canId).kelb->appConf()->getParamEnum(QStringLiteral("app_to_use"));
    }

private slots:
    void init()
    {
        mStore = kelbtest::freshSettings();
        mKelb = testsession::make();
        testsession::setSkipCustomConfigs(mKelb.get(), true);
        mAsk = std::make_unique<ScriptedAskUser>();
        mAsk->answer = AskUser::Yes;
    }

    void cleanup()
    {
        mAsk.reset();
        mKelb.reset();
        mBus.reset();
    }

    // Not connected and No: the connection page, whose Next waits for the
    // firmware and then leads to the controller page.
    void notConnected()
    {
        mAsk->answer = AskUser::No;
        auto w = wizard();
        QCOMPARE(w->windowTitle(), QStringLiteral("App Setup Wizard"));
        QCOMPARE(w->size(), QSize(800, 450));
        w->next();
        QCOMPARE(mAsk->titles(), QStringList{"Connection"});
        QCOMPARE(w->currentId(), 1);
        QVERIFY(!w->button(QWizard::NextButton)->isEnabled());
        connectBus();
        QTRY_VERIFY(w->button(QWizard::NextButton)->isEnabled());
        w->next();
        QCOMPARE(w->currentId(), 3);
    }

    // Connected: Next scans, names what it will reset, resets on Yes and
    // goes to the controller page when a node answered.
    void connectedRoutes_data()
    {
        QTest::addColumn<QList<int>>("nodes");
        QTest::addColumn<QString>("named");
        QTest::addColumn<int>("next");
        QTest::newRow("no CAN node") << QList<int>{} << "of this Kelb back" << 4;
        QTest::newRow("a node") << QList<int>{5} << "CAN ID 5 back" << 3;
    }

    void connectedRoutes()
    {
        QFETCH(QList<int>, nodes);
        QFETCH(QString, named);
        QFETCH(int, next);
        QList<QPair<int, int>> bus;
        for (int id : nodes) {
            bus << qMakePair(id, 0);
        }
        connectBus(bus);
        // The question names what the scan found, and nothing is written
        // before the answer.
        int writesWhenAsked = -1;
        mAsk->onAsk = [&](const ScriptedAskUser::Asked &) {
            writesWhenAsked = appWrites(-1) + (nodes.isEmpty() ? 0 : appWrites(5));
        };
        auto w = wizard();
        w->next();
        QCOMPARE(mAsk->titles(), QStringList{"Reset Input Settings"});
        QVERIFY2(mAsk->texts().first().contains(named), qPrintable(mAsk->texts().first()));
        QCOMPARE(writesWhenAsked, 0);
        QVERIFY(appWrites(-1) > 0);
        QCOMPARE(w->currentId(), next);
    }

    // No to the reset: the page stays and nothing is written anywhere.
    void resetDeclined()
    {
        connectBus({{5, 0}});
        mAsk->answer = AskUser::No;
        auto w = wizard();
        w->next();
        QCOMPARE(w->currentId(), 0);
        QCOMPARE(appWrites(-1) + appWrites(5), 0);
    }

    // A board in limited mode that cannot give its app configuration: the
    // firmware page, a dead end, with nothing read or reset.
    void limitedMode()
    {
        FakeBoard board;
        QVERIFY(board.listen());
        board.setReply(COMM_GET_FW_VERSION, kelbtest::fwReply(99, 0));
        BoardSession *k = mKelb.get();
        QVERIFY(SignalWait::waitFor(
            k, &BoardSession::fwRxChanged, 10000, [k](bool, bool) { return k->fwRx(); },
            [k, &board] { testsession::connectTcp(k, board.port()); }));
        QVERIFY(k->commands()->isLimitedMode());
        QVERIFY(!k->commands()->getLimitedCompatibilityCommands().contains(COMM_GET_APP_CONF));
        board.clearReceived();
        auto w = wizard();
        w->next();
        QCOMPARE(w->currentId(), 2);
        QCOMPARE(w->currentPage()->nextId(), -1);
        QCOMPARE(board.receivedCount(COMM_PING_CAN) + board.receivedCount(COMM_SET_APP_CONF), 0);
    }

    void inputRoutes_data()
    {
        QTest::addColumn<int>("input");
        QTest::addColumn<int>("next");
        QTest::newRow("PPM") << 0 << 6;
        QTest::newRow("ADC") << 1 << 8;
        QTest::newRow("wired nunchuk") << 2 << 5;
        QTest::newRow("NRF remote") << 3 << 5;
        QTest::newRow("unknown") << 7 << 10;
    }

    void inputRoutes()
    {
        QFETCH(int, input);
        QFETCH(int, next);
        SetupWizardApp w(testsession::kelbOf(mKelb.get()));
        auto *page = static_cast<AppGeneralPage *>(w.page(4));
        auto *extra = new QListWidgetItem(QStringLiteral("other"), page->list());
        extra->setData(Qt::UserRole, 7);
        for (int row = 0; row < page->list()->count(); ++row) {
            if (page->list()->item(row)->data(Qt::UserRole).toInt() == input) {
                page->list()->setCurrentRow(row);
            }
        }
        QCOMPARE(page->nextId(), next);
    }

    // The controller page lists controllers only; the one chosen gets every
    // later request, still after Finish. Finish and Cancel read the app
    // configuration again.
    void controllerChoice()
    {
        connectBus({{5, HW_TYPE_KELB}, {7, HW_TYPE_KELB_BMS}});
        auto w = wizard();
        w->next();
        QCOMPARE(w->currentId(), 3);
        QListWidget *list = static_cast<AppMultiPage *>(w->currentPage())->list();
        QStringList rows;
        for (int i = 0; i < list->count(); ++i) {
            rows << list->item(i)->text();
        }
        QCOMPARE(rows, (QStringList{"This Kelb (ID: 0)", "Kelb with ID: 5"}));
        list->setCurrentRow(1);
        w->next();
        QCOMPARE(w->currentId(), 4);
        const int directWrites = appWrites(-1);
        const int nodeWrites = appWrites(5);
        toInput(*w, 0);
        QCOMPARE(w->currentId(), 6);
        QCOMPARE(appWrites(5), nodeWrites + 2);
        QCOMPARE(appWrites(-1), directWrites);
        QCOMPARE(appToUse(5), 4);
        w->next();
        w->next();
        QCOMPARE(w->currentId(), 10);
        const int reads = count(5, COMM_GET_APP_CONF);
        QSignalSpy read(mKelb->appConfig(), &ConfigParams::updated);
        w->accept();
        QTRY_COMPARE_WITH_TIMEOUT(count(5, COMM_GET_APP_CONF), reads + 1, 20000);
        Commands *commands = mKelb->commands();
        QVERIFY(commands->getSendCan());
        QCOMPARE(commands->getCanSendId(), 5);

        // A new wizard starts on the connected controller; Cancel reads too
        // (once the read before has been answered, as one read is kept at a
        // time).
        QTRY_VERIFY_WITH_TIMEOUT(!read.isEmpty(), 20000);
        const int directReads = count(-1, COMM_GET_APP_CONF);
        auto second = wizard();
        QVERIFY(!commands->getSendCan());
        second->reject();
        QTRY_COMPARE(count(-1, COMM_GET_APP_CONF), directReads + 1);
    }

    // Each input page forces its settings, writes them twice and polls its
    // decoded input; only the NRF remote pairs.
    void inputPages_data()
    {
        QTest::addColumn<int>("input");
        QTest::addColumn<int>("appToUse");
        QTest::addColumn<int>("poll");
        QTest::addColumn<bool>("pairing");
        QTest::newRow("PPM") << 0 << 4 << int(COMM_GET_DECODED_PPM) << false;
        QTest::newRow("ADC") << 1 << 5 << int(COMM_GET_DECODED_ADC) << false;
        QTest::newRow("wired nunchuk") << 2 << 6 << int(COMM_GET_DECODED_CHUK) << false;
        QTest::newRow("NRF remote") << 3 << 3 << int(COMM_GET_DECODED_CHUK) << true;
    }

    void inputPages()
    {
        QFETCH(int, input);
        QFETCH(int, appToUse);
        QFETCH(int, poll);
        QFETCH(bool, pairing);
        connectBus();
        auto w = wizard();
        w->next();
        const int writes = appWrites(-1);
        mAsk->clear();
        toInput(*w, input);
        QCOMPARE(appWrites(-1), writes + 2);
        QCOMPARE(this->appToUse(-1), appToUse);
        if (input == 0) {
            QCOMPARE(mBus->node(-1).kelb->appConf()->getParamEnum(QStringLiteral("app_ppm_conf.ctrl_type")), 0);
        } else if (input == 1) {
            QCOMPARE(mBus->node(-1).kelb->appConf()->getParamEnum(QStringLiteral("app_adc_conf.ctrl_type")), 0);
        } else {
            auto *page = static_cast<AppNunchukPage *>(w->currentPage());
            QCOMPARE(page->nrfPair()->isVisible(), pairing);
            QCOMPARE(mAsk->titles().contains(QStringLiteral("NRF Pairing")), pairing);
            QCOMPARE(page->subTitle(),
                     pairing ? QStringLiteral("Pair and configure your NRF nunchuk.")
                             : QStringLiteral("Configure your nyko kama nunchuk."));
        }
        const int polls = count(-1, poll);
        QTRY_VERIFY_WITH_TIMEOUT(count(-1, poll) >= polls + 3, 20000);
        // Next writes once more.
        const int before = appWrites(-1);
        w->next();
        QTRY_VERIFY(appWrites(-1) >= before + 1);
    }

    void stickReading_data()
    {
        QTest::addColumn<double>("reading");
        QTest::addColumn<double>("bar");
        QTest::addColumn<QString>("text");
        QTest::newRow("half") << 0.5 << 50.0 << "50.0 %";
        QTest::newRow("full back") << -1.0 << -100.0 << "-100.0 %";
    }

    void stickReading()
    {
        QFETCH(double, reading);
        QFETCH(double, bar);
        QFETCH(QString, text);
        AppNunchukPage page(mKelb.get());
        QVERIFY(page.display()->isDual());
        emit mKelb->commands()->decodedChukReceived(reading);
        QCOMPARE(page.display()->value(), bar);
        QCOMPARE(page.display()->text(), text);
    }

    // The mapping page writes the user's changes on it, once per turn of the
    // event loop, and never what a received configuration brings.
    void mappingWrites()
    {
        connectBus();
        auto w = wizard();
        toInput(*w, 0);
        QCOMPARE(w->currentId(), 6);
        ConfigParams *app = mKelb->appConfig();
        const int start = appWrites(-1);

        // An applied mapping: three values, one write holding all three.
        app->updateParamDouble(QStringLiteral("app_ppm_conf.pulse_start"), 0.9);
        app->updateParamDouble(QStringLiteral("app_ppm_conf.pulse_end"), 2.1);
        app->updateParamDouble(QStringLiteral("app_ppm_conf.pulse_center"), 1.4);
        QTRY_COMPARE_WITH_TIMEOUT(appWrites(-1), start + 1, 20000);
        // A second write would have been queued with the first.
        QVERIFY(settle::settled(mKelb.get()));
        QTest::qWait(100);
        QCOMPARE(appWrites(-1), start + 1);
        ConfigParams *board = mBus->node(-1).kelb->appConf();
        const auto near = [board](const char *name, double value) {
            return qAbs(board->getParamDouble(QString::fromLatin1(name)) - value) < 1e-4;
        };
        QVERIFY(near("app_ppm_conf.pulse_start", 0.9));
        QVERIFY(near("app_ppm_conf.pulse_end", 2.1));
        QVERIFY(near("app_ppm_conf.pulse_center", 1.4));

        // The same value again: nothing to write.
        app->updateParamDouble(QStringLiteral("app_ppm_conf.pulse_end"), 2.1);
        // A configuration from the board with other values: read, not echoed.
        board->updateParamDouble(QStringLiteral("app_ppm_conf.pulse_start"), 1.1);
        board->updateParamDouble(QStringLiteral("app_ppm_conf.hyst"), 0.2);
        QVERIFY(SignalWait::wait(app, &ConfigParams::updated, 3000, [this]() { mKelb->commands()->getAppConf(); }));
        QVERIFY(qAbs(app->getParamDouble(QStringLiteral("app_ppm_conf.pulse_start")) - 1.1) < 1e-4);
        // An echo of what was read would have gone out and been taken by now.
        QVERIFY(settle::settled(mKelb.get()));
        QTest::qWait(100);
        QCOMPARE(appWrites(-1), start + 1);

        // Another page shown: the mapping page's values no longer write.
        w->next();
        QCOMPARE(w->currentId(), 7);
        // The writes of the page left are through.
        QVERIFY(settle::settled(mKelb.get()));
        const int onNext = appWrites(-1);
        app->updateParamDouble(QStringLiteral("app_ppm_conf.hyst"), 0.3);
        // A write the change made would have gone out and been taken by now.
        QVERIFY(settle::settled(mKelb.get()));
        QTest::qWait(100);
        QCOMPARE(appWrites(-1), onNext);
    }

    // Closing the wizard while a page waits for an acknowledgement: the page
    // stops there, and nothing breaks.
    void closedDuringWait()
    {
        connectBus();
        auto w = wizard();
        w->next();
        QCOMPARE(w->currentId(), 4);
        mBus->node(-1).dropAck = true;
        const int writes = appWrites(-1);
        QTimer::singleShot(300, w.get(), [&w]() { w->reject(); });
        w->next();
        QVERIFY(!w->isVisible());
        QCOMPARE(appWrites(-1), writes + 1);
        // Every poll sent before the close has reached the board.
        QVERIFY(settle::settled(mKelb.get()));
        const int polls = count(-1, COMM_GET_DECODED_PPM);
        QTest::qWait(200);
        QCOMPARE(count(-1, COMM_GET_DECODED_PPM), polls);
    }

    // The side image on the first and the last page; every page in both themes.
    void pagesAndScreenshots()
    {
        connectBus({{5, 0}});
        mAsk->answer = AskUser::Ok;
        const QString folder = QStringLiteral(FW_ARTIFACT_DIR);
        QVERIFY(QDir().mkpath(folder));
        const bool wasDark = ThemeColors::isDarkMode();
        for (bool dark : {true, false}) {
            applyPageTheme(dark);
            for (int id = 0; id <= 10; ++id) {
                SetupWizardApp w(testsession::kelbOf(mKelb.get()));
                w.setStartId(id);
                w.show();
                QVERIFY(QTest::qWaitForWindowExposed(&w));
                QCOMPARE(w.currentId(), id);
                QCOMPARE(w.sideWidget() == w.sideImage() && w.sideImage()->isVisible(), id == 0 || id == 10);
                // The layout the show posted has run.
                QVERIFY(settle::queuedWorkRan());
                QVERIFY(w.grab().save(folder
                                      + QStringLiteral("/app-wizard-%1-%2.png").arg(id).arg(dark ? "dark" : "light")));
            }
        }
        applyPageTheme(wasDark);
    }
};

QTEST_MAIN(TestSetupWizardApp)
#include "tst_setupwizardapp.moc"
