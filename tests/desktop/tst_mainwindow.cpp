#include "apptexts.h"
#include "canlistitem.h"
#include "commands.h"
#include "configparams.h"
#include "consolequeue.h"
#include "fakeboard.h"
#include "httptestserver.h"
#include "kbytearray.h"
#include "kelbinterface.h"
#include "kelbtestenv.h"
#include "ktextbrowser.h"
#include "mainwindow.h"
#include "packet.h"
#include "pageconnection.h"
#include "pagedebugprint.h"
#include "pagelisp.h"
#include "pagelistitem.h"
#include "pagemotorsettings.h"
#include "pagescripting.h"
#include "parametereditor.h"
#include "paramtable.h"
#include "polltimers.h"
#include "qcodeeditor.h"
#include "scriptedaskuser.h"
#include "scripteditor.h"
#include "settle.h"
#include "setupwizardapp.h"
#include "setupwizardmotor.h"
#include "simpeerprocess.h"
#include "startupacceptpage.h"
#include "startupwizard.h"
#include "updatecheck.h"
#include "utility.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QPointer>
#include <QtQml/QQmlComponent>
#include <QtQml/QQmlEngine>
#include <QtTest/QtTest>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QDialog>
#include <QtWidgets/QDoubleSpinBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMenuBar>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QToolBar>

#include <fcntl.h>
#include <memory>
#include <unistd.h>

using kelbtest::fwReply;

namespace {

// What the window asked or told through its dialog seam.
struct Asked
{
    QStringList titles;
    QStringList texts;
};

// QObject's own check whether a signal has a receiver, reached from outside.
struct ActionPeek : QAction
{
    using QObject::isSignalConnected;
};

bool listened(const QAction *action)
{
    const auto connected = &ActionPeek::isSignalConnected;
    return (action->*connected)(QMetaMethod::fromSignal(&QAction::triggered))
        || (action->*connected)(QMetaMethod::fromSignal(&QAction::toggled));
}

QByteArray hex(const char *h)
{
    return QByteArray::fromHex(h);
}

// A stored script image (length, CRC-16, flags, payload) whose script carries
// one custom configuration named "Light controls", as an upload leaves it.
QByteArray customConfigScript()
{
    ConfigParams params;
    ConfigParam name;
    name.type = ConfigParam::TypeNone;
    name.longName = QStringLiteral("Light controls");
    params.addParam(QStringLiteral("hw_name"), name);
    ConfigParam p;
    p.type = ConfigParam::TypeDouble;
    p.longName = QStringLiteral("Speed limit");
    p.valDouble = 25.0;
    p.maxDouble = 100.0;
    p.vTx = TX_SCALED32;
    p.vTxDoubleScale = 1000.0;
    params.addParam(QStringLiteral("speed_limit"), p);
    params.setSerializeOrder({QStringLiteral("speed_limit")});
    const QByteArray script = "(define speed 1)\n" + params.getParamsXmlCompressed() + "\n(print speed)\n";
    KByteArray body;
    body.appendUint16(0);
    body.append(script);
    KByteArray image;
    image.appendUint32(quint32(script.size()));
    image.appendUint16(Packet::crc16(reinterpret_cast<const unsigned char *>(body.constData()), uint(body.size())));
    image.append(body);
    return image;
}

}

// The desktop main window built offscreen, with a settings store of its own
// and every dialog answered through the window's seam.
class TestMainWindow : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> mStore;
    Asked mAsked;
    ScriptedAskUser mAsk;
    QStringList mNotices;
    QStringList mStarted;
    QList<QUrl> mOpened;
    bool mStartWorks = false;
    std::function<void()> mOnStart;

    std::unique_ptr<MainWindow> makeWindow()
    {
        auto w = std::make_unique<MainWindow>();
        MainWindow::Dialogs d = MainWindow::defaultDialogs();
        d.startDetached = [this](const QString &program, const QStringList &args) {
            mStarted << program << args;
            if (mOnStart) {
                mOnStart();
            }
            return mStartWorks;
        };
        d.updateNotice = [this](QWidget *, const QString &title, const QString &text, const QString &,
                                const QString &pageUrl, bool) {
            mNotices << title << text << pageUrl;
            return false;
        };
        d.openUrl = [this](const QUrl &url) { mOpened << url; };
        w->setDialogs(d);
        w->kelb()->setSkipTestNotice(true);
        return w;
    }

    // A board on loopback that tells the tool it is a controller of the
    // firmware this build carries.
    static void answerAsController(FakeBoard &board, HW_TYPE type = HW_TYPE_KELB)
    {
        const auto v = Utility::toolFwVersion();
        board.setReply(
            COMM_GET_FW_VERSION,
            fwReply(v.first, v.second, QStringLiteral("HW60"), hex("0102030405060708090a0b0c"), false, type));
    }

    static QList<QByteArray> sent(FakeBoard &board, int id) { return board.received(id); }

    // Whatever the window sent before now has reached the board: a
    // keep-alive sent now comes after it on the same link.
    static bool linkFlushed(MainWindow &w, FakeBoard &board)
    {
        const int before = board.receivedCount(COMM_SEND_ALIVE);
        w.kelb()->commands()->sendAlive();
        return QTest::qWaitFor([&board, before]() { return board.receivedCount(COMM_SEND_ALIVE) > before; }, 20000);
    }

    static void ticks(MainWindow &w, int n)
    {
        for (int i = 0; i < n; ++i) {
            w.timerSlot();
        }
    }

    static QStringList visibleKeys(MainWindow &w, const QStringList &keys)
    {
        QStringList out;
        for (const QString &k : keys) {
            if (!w.form()->pageList->isRowHidden(w.pageRowForKey(k))) {
                out << k;
            }
        }
        return out;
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
        mAsk.answer = AskUser::Yes;
        mAsk.path.clear();
        mAsk.onAsk = [this](const ScriptedAskUser::Asked &a) {
            if (a.kind == ScriptedAskUser::Kind::Question) {
                mAsked.titles << a.title;
                mAsked.texts << a.text;
            }
        };
        mNotices.clear();
        mStarted.clear();
        mStartWorks = false;
        mOnStart = nullptr;
    }

    // At the window's default size the page list shows a good part of its
    // rows, not a handful below a large logo.
    void pageListRowsAtTheDefaultSize()
    {
        auto w = makeWindow();
        w->resize(1259, 680);
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        QListWidget *list = w->form()->pageList;
        int shown = 0;
        const auto rowsShown = [list, &shown]() {
            shown = 0;
            for (int row = 0; row < list->count(); ++row) {
                const QRect r = list->visualItemRect(list->item(row));
                shown += !list->isRowHidden(row) && r.height() > 0 && r.top() >= 0
                    && r.bottom() <= list->viewport()->rect().bottom();
            }
            return shown;
        };
        // Once the window has laid the list out.
        QTRY_VERIFY2_WITH_TIMEOUT(rowsShown() >= 17, qPrintable(QString::number(shown)), 20000);
        QVERIFY(w->form()->canList->height() >= w->form()->canList->minimumHeight());
    }

    // The list holds the 45 pages in order; a row is found by its shown name,
    // a placeholder names its page and what is missing.
    void pageList()
    {
        auto w = makeWindow();
        const QStringList names{"Welcome & Wizards",
                                "Connection",
                                "Firmware",
                                "KELB Packages",
                                "Motor Settings",
                                "General",
                                "BLDC",
                                "DC",
                                "FOC",
                                "GPDrive",
                                "PID Controllers",
                                "Additional Info",
                                "Experiments",
                                "App Settings",
                                "General",
                                "PPM",
                                "ADC",
                                "UART",
                                "KELB Remote",
                                "Nrf",
                                "PAS",
                                "IMU",
                                "Config0",
                                "Config1",
                                "Config2",
                                "Data Analysis",
                                "Realtime Data",
                                "Sampled Data",
                                "Experiment Plot",
                                "IMU Data",
                                "Inputs & Sensors",
                                "BMS Data",
                                "Log Analysis",
                                "Motor Analysis",
                                "Tuning Insights",
                                "KELB Dev Tools",
                                "Terminal",
                                "QML Scripting",
                                "LispBM Scripting",
                                "CAN Tools",
                                "Display Tool",
                                "Sounds",
                                "Debug Console",
                                "SWD Programmer",
                                "ESP Programmer"};
        QListWidget *list = w->form()->pageList;
        QCOMPARE(list->count(), 45);
        QCOMPARE(w->form()->pageWidget->count(), 45);
        for (int row = 0; row < names.size(); ++row) {
            QCOMPARE(w->pageItem(row)->name(), names[row]);
        }
        QCOMPARE(w->pageRowForKey("motor"), 4);
        QCOMPARE(w->pageRowForKey("app_custom_config_2"), 24);
        QCOMPARE(w->pageRowForKey("sounds"), 41);
        QCOMPARE(w->pageRowForKey("no such key", 0), 0);
        for (int row : {22, 23, 24}) {
            QVERIFY(list->isRowHidden(row));
        }
        QCOMPARE(list->currentRow(), 0);

        w->showPage("LispBM Scripting");
        QCOMPARE(list->currentRow(), 38);
        QCOMPARE(w->form()->pageWidget->currentIndex(), 38);
        w->showPage("No Such Page");
        QCOMPARE(list->currentRow(), 38);

        QVERIFY(w->form()->pageWidget->widget(38)->findChild<PageLisp *>());
        QVERIFY(qobject_cast<PageDebugPrint *>(w->form()->pageWidget->widget(42)));
        auto *conn = qobject_cast<PageConnection *>(w->page(QStringLiteral("Connection")));
        QVERIFY(conn);
        QTRY_COMPARE(conn->findChild<QLabel *>(QStringLiteral("statusLabel"))->text(), QStringLiteral("Not connected"));

        // A friend link locks the pages that write to the board, and the
        // board commands of the Terminal menu.
        emit w->kelb()->hubFriendChanged(true);
        for (int row : {2, 3, 36, 37, 38, 39, 43}) {
            QVERIFY2(!w->form()->pageWidget->widget(row)->isEnabled(), qPrintable(QString::number(row)));
        }
        QVERIFY(w->form()->pageWidget->widget(1)->isEnabled());
        QVERIFY(!w->form()->actionReboot->isEnabled());
        QVERIFY(!w->form()->actionTerminalPrintFaults->isEnabled());
        emit w->kelb()->hubFriendChanged(false);
        QVERIFY(w->form()->pageWidget->widget(38)->isEnabled());
        QVERIFY(w->form()->pageWidget->widget(38)->toolTip().isEmpty());
        QVERIFY(w->form()->actionReboot->isEnabled());
    }

    void appTypePages_data()
    {
        QTest::addColumn<int>("app");
        QTest::addColumn<QStringList>("shown");
        const QStringList all{"app_ppm", "app_adc", "app_uart", "app_kelbremote", "app_pas"};
        QTest::newRow("none") << 0 << QStringList{"app_kelbremote"};
        QTest::newRow("ppm") << 1 << QStringList{"app_ppm"};
        QTest::newRow("adc") << 2 << QStringList{"app_adc"};
        QTest::newRow("uart") << 3 << QStringList{"app_uart", "app_kelbremote"};
        QTest::newRow("ppm uart") << 4 << QStringList{"app_ppm", "app_uart"};
        QTest::newRow("adc uart") << 5 << QStringList{"app_adc", "app_uart"};
        QTest::newRow("nunchuk") << 6 << QStringList{"app_kelbremote"};
        QTest::newRow("nrf") << 7 << QStringList{"app_kelbremote"};
        QTest::newRow("custom") << 8 << QStringList{"app_ppm", "app_adc", "app_uart", "app_kelbremote"};
        QTest::newRow("pas") << 9 << QStringList{"app_pas"};
        QTest::newRow("adc pas") << 10 << QStringList{"app_adc", "app_pas"};
        QTest::newRow("beyond") << 11 << QStringList{};
    }

    void appTypePages()
    {
        QFETCH(int, app);
        QFETCH(QStringList, shown);
        auto w = makeWindow();
        const QStringList all{"app_ppm", "app_adc", "app_uart", "app_kelbremote", "app_pas"};
        // The change signal itself brings the rows in line.
        ConfigParams *conf = w->kelb()->appConfig();
        conf->updateParamEnum("app_to_use", app == 11 ? 10 : app);
        if (app == 11) {
            conf->getParam("app_to_use")->valInt = 11;
            w->updateAppTypePages();
        }
        QCOMPARE(visibleKeys(*w, all), shown);
        QVERIFY(visibleKeys(*w, {"app_general", "app_nrf", "app_imu"}).size() == 3);
    }

    // No settings: default paths; the firmware-definition menu closes the
    // Developer menu and reloads the pages when a version is picked.
    void startsFromNothing()
    {
        auto w = makeWindow();
        QCOMPARE(w->lastParamParserCPath(), QStringLiteral("./confgenerator"));
        QCOMPARE(w->lastMCConfigXMLPath(), QStringLiteral("./kelb_mcconf"));
        QCOMPARE(w->lastAppConfigXMLPath(), QStringLiteral("./kelb_appconf"));
        QCOMPARE(w->pollTimers()->pollTimer(PollRates::Realtime)->interval(), 20);
        QCOMPARE(w->pollTimers()->pollTimer(PollRates::Bms)->interval(), 100);

        QMenu *dev = w->form()->menuTools;
        QCOMPARE(dev->actions().last(), w->firmwareConfigsMenu()->menuAction());
        QCOMPARE(w->firmwareConfigsMenu()->title(), QStringLiteral("Load Firmware Configs"));
        QAction *v503 = nullptr;
        for (QAction *a : w->firmwareConfigsMenu()->actions()) {
            if (a->text() == QLatin1String("5.03")) {
                v503 = a;
            }
        }
        QVERIFY(v503);
        QCOMPARE(w->backupsMenu()->title(), QStringLiteral("Load Configuration Backups for UUID"));
        QCOMPARE(w->form()->menuTools_2->actions().last(), w->backupsMenu()->menuAction());

        w->debugTimer()->stop();
        ConsoleQueue::drain();
        v503->trigger();
        const auto taken = ConsoleQueue::drain();
        bool logged = false;
        for (const auto &m : taken.messages) {
            logged = logged || m.msgText == QLatin1String("Reloading user interface due to configuration change.");
        }
        QVERIFY(logged);
    }

    // The menu bar as a table: titles, entry texts and separators ("-").
    void menuBar()
    {
        auto w = makeWindow();
        const QList<QPair<QString, QStringList>> expected{
            {"File",
             {"Save Motor Configuration XML as...", "Load Motor Configuration XML", "-",
              "Save App Configuration XML as...", "Load App Configuration XML", "-",
              "Save Motor Configuration C Header as...", "Save Motor Configuration C Header (ifdef wrapped) as...", "-",
              "Save App Configuration C Header as...", "Save App Configuration C Header (ifdef wrapped) as...", "-",
              "Restart + Launch Board Configurator", "Restart + Launch Mobile Tool", "-", "Exit"}},
            {"Edit", {"Preferences"}},
            {"ConfBackup",
             {"Backup Configuration", "Backup Configurations (Including CAN)", "Restore Configuration",
              "Restore Configurations (Including CAN)", "Clear Configuration Backups",
              "Load Configuration Backups for UUID"}},
            {"Wizards", {"Setup Motors FOC", "Setup Motors FOC (old)", "Setup Input", "Setup Other Motors"}},
            {"Terminal",
             {"Show Help", "Print Faults", "Print Threads", "-", "DRV Reset Latched Faults", "-", "Clear Terminal", "-",
              "Reboot", "Shutdown", "Restart LispBM"}},
            {"Developer",
             {"Parameter Editor Mcconf", "Parameter Editor Appconf", "Parameter Editor Info", "Parameter Editor FW",
              "Parameter Editor Custom Conf 0", "Export Configuration Parser", "Remove Downloaded Configs",
              "Load Firmware Configs"}},
            {"Help",
             {"-", "Fernwick Issue Tracker", "KELB® Project Forums (KELB® questions)",
              "KELB® Discord (KELB® questions)", "-", "Fernwick Tool Changelog", "Firmware Changelog",
              "Check for Fernwick Tool Updates...", "-", "About Fernwick Tool", "About Libraries Used", "About Qt", "-",
              "Safety Information", "Limited Warranty Statement", "License"}},
        };
        const QList<QAction *> menus = w->menuBar()->actions();
        QCOMPARE(menus.size(), expected.size());
        for (int i = 0; i < menus.size(); ++i) {
            QCOMPARE(menus[i]->text(), expected[i].first);
            QStringList entries;
            for (QAction *a : menus[i]->menu()->actions()) {
                entries << (a->isSeparator() ? QStringLiteral("-") : a->text());
            }
            QCOMPARE(entries, expected[i].second);
        }
        QCOMPARE(w->form()->actionSendAlive->toolTip(),
                 QStringLiteral("Send alive packets periodically to prevent timeout"));
    }

    // Every entry of every menu and of the tool bar leads somewhere: one that
    // nothing listens to looks like a working command and does nothing.
    void everyActionIsConnected()
    {
        auto w = makeWindow();
        QList<QAction *> pending = w->menuBar()->actions() + w->form()->mainToolBar->actions();
        QStringList walked;
        QStringList dead;
        while (!pending.isEmpty()) {
            QAction *a = pending.takeFirst();
            if (a->isSeparator()) {
                continue;
            }
            if (QMenu *menu = a->menu()) {
                pending += menu->actions();
                continue;
            }
            walked << a->objectName();
            if (!listened(a)) {
                dead << a->objectName() + QStringLiteral(" \"") + a->text() + QLatin1Char('"');
            }
        }
        for (const char *name : {"actionAutoSetupFOC", "actionSetupMotorsFOCQuick", "actionAppSetupWizard",
                                 "actionMotorSetupWizard", "actionLaunchMobileTool", "actionExit"}) {
            QVERIFY2(walked.contains(QLatin1String(name)), name);
        }
        QCOMPARE(dead, QStringList());

        // A rebuilt page list leads the wizards to the new welcome page once.
        w->reloadPages();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        MainWindow::Dialogs d = MainWindow::defaultDialogs();
        QStringList ran;
        d.execDialog = [&ran](QDialog *dialog) {
            ran << dialog->windowTitle();
            return int(QDialog::Rejected);
        };
        w->setDialogs(d);
        w->form()->actionMotorSetupWizard->trigger();
        QCOMPARE(ran, QStringList{"Motor Setup Wizard"});
    }

    // Pages that only act on what the user does there wait to be shown;
    // pages that gather what the board sends are built when a link opens,
    // before the board can send anything, so nothing received before they are
    // first opened is lost; the connection page listens from the moment the
    // window is up, the console from the start.
    void pagesBuiltWhenNeeded_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("className");
        QTest::addColumn<QString>("built"); // "start", "up", "link" or "show"
        QTest::newRow("console") << "Debug Console" << QByteArray("PageDebugPrint") << "start";
        QTest::newRow("connection") << "Connection" << QByteArray("PageConnection") << "up";
        QTest::newRow("packages") << "KELB Packages" << QByteArray("PageKelbPackage") << "up";
        QTest::newRow("experiments") << "Experiments" << QByteArray("PageExperiments") << "show";
        QTest::newRow("log analysis") << "Log Analysis" << QByteArray("PageLogAnalysis") << "show";
        QTest::newRow("motor analysis") << "Motor Analysis" << QByteArray("PageMotorComparison") << "show";
        QTest::newRow("tuning insights") << "Tuning Insights" << QByteArray("PageTuningInsights") << "show";
        QTest::newRow("display tool") << "Display Tool" << QByteArray("PageDisplayTool") << "show";
        QTest::newRow("swd") << "SWD Programmer" << QByteArray("PageSwdProg") << "show";
        QTest::newRow("esp") << "ESP Programmer" << QByteArray("PageEspProg") << "show";
        QTest::newRow("lisp") << "LispBM Scripting" << QByteArray("PageLisp") << "show";
        QTest::newRow("qml scripting") << "QML Scripting" << QByteArray("PageScripting") << "show";
        QTest::newRow("data analysis") << "Data Analysis" << QByteArray("PageDataAnalysis") << "show";
        QTest::newRow("sounds") << "Sounds" << QByteArray("PageSounds") << "show";
        QTest::newRow("dev tools") << "KELB Dev Tools" << QByteArray("KTextBrowser") << "show";
        QTest::newRow("firmware") << "Firmware" << QByteArray("PageFirmware") << "link";
        QTest::newRow("realtime") << "Realtime Data" << QByteArray("PageRtData") << "link";
        QTest::newRow("sampled") << "Sampled Data" << QByteArray("PageSampledData") << "link";
        QTest::newRow("experiment plot") << "Experiment Plot" << QByteArray("ExperimentPlot") << "link";
        QTest::newRow("imu") << "IMU Data" << QByteArray("PageImu") << "link";
        QTest::newRow("inputs") << "Inputs & Sensors" << QByteArray("PageHwInputs") << "link";
        QTest::newRow("bms") << "BMS Data" << QByteArray("PageBms") << "link";
        QTest::newRow("terminal") << "Terminal" << QByteArray("PageTerminal") << "link";
        QTest::newRow("can") << "CAN Tools" << QByteArray("PageCanAnalyzer") << "link";
        QTest::newRow("custom configuration") << "Config0" << QByteArray("PageCustomConfig") << "link";
    }

    void pagesBuiltWhenNeeded()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, className);
        QFETCH(QString, built);
        FakeBoard board;
        QVERIFY(board.listen());
        answerAsController(board);
        auto w = makeWindow();
        int row = -1;
        for (int r = 0; r < w->form()->pageList->count(); ++r) {
            if (w->pageItem(r) && w->pageItem(r)->name() == name) {
                row = r;
            }
        }
        QVERIFY(row > 0);
        QStackedWidget *stack = w->form()->pageWidget;
        const auto isBuilt = [&]() {
            const QList<QWidget *> widgets = stack->widget(row)->findChildren<QWidget *>();
            return stack->widget(row)->inherits(className.constData())
                || std::any_of(widgets.begin(), widgets.end(),
                               [&](QWidget *c) { return c->inherits(className.constData()); });
        };
        QCOMPARE(isBuilt(), built == QLatin1String("start"));
        if (built == QLatin1String("up")) {
            w->show();
            QTRY_VERIFY(isBuilt());
            return;
        }
        w->kelb()->connectTcp("127.0.0.1", board.port());
        QTRY_VERIFY_WITH_TIMEOUT(w->kelb()->isPortConnected(), 5000);
        QCOMPARE(isBuilt(), built != QLatin1String("show"));
        w->form()->pageList->setRowHidden(row, false);
        w->form()->pageList->setCurrentRow(row);
        QCOMPARE(stack->currentIndex(), row);
        QVERIFY(isBuilt());
        w->kelb()->disconnectPort();
    }

    // Opening a page leaves the window its size, also at the smallest size
    // the window takes, where a page asking for more would make it grow.
    void openingPagesKeepsTheWindowSize()
    {
        auto w = makeWindow();
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        w->resize(200, 200);
        // The window has grown back to what its layout needs.
        QVERIFY(settle::queuedWorkRan());
        QTRY_VERIFY_WITH_TIMEOUT(w->size() == w->size().expandedTo(w->minimumSizeHint()), 20000);
        const QSize before = w->size();
        for (const QString &name : {QStringLiteral("KELB Packages"), QStringLiteral("Welcome & Wizards")}) {
            for (int r = 0; r < w->form()->pageList->count(); ++r) {
                if (w->pageItem(r) && w->pageItem(r)->name() == name) {
                    w->form()->pageList->setCurrentRow(r);
                }
            }
            // The page is shown and the layout it posted has run; the short
            // wait is for a growth the window's system would still make.
            QTRY_VERIFY_WITH_TIMEOUT(w->form()->pageWidget->currentWidget()->isVisible(), 20000);
            QVERIFY(settle::queuedWorkRan());
            QTest::qWait(200);
            QCOMPARE(w->size(), before);
        }
    }

    // A configuration page is built when first shown, from the configuration
    // as it is then; once built, a reload while it is hidden reaches it when
    // it is shown again, so what the user sees is what an eager rebuild shows.
    void configurationPagesBuiltOnShow()
    {
        auto w = makeWindow();
        ConfigParams *mc = w->kelb()->mcConfig();
        QString name;
        for (const QString &n : mc->getParamsFromSubgroup(QStringLiteral("general"), QStringLiteral("general"))) {
            if (!n.startsWith(QLatin1String("::sep::"))) {
                name = n;
                break;
            }
        }
        QVERIFY(!name.isEmpty());
        const int row = w->pageRowForKey(QStringLiteral("motor_general"), -1);
        QVERIFY(row > 0);
        QStackedWidget *stack = w->form()->pageWidget;
        QVERIFY(!stack->widget(row)->findChild<ParamTable *>());

        auto shownName = [&]() {
            auto *table = stack->widget(row)->findChild<ParamTable *>(QStringLiteral("motorTab"));
            for (int r = 0; table && r < table->rowCount(); ++r) {
                if (table->item(r, 0) && table->item(r, 0)->text().startsWith(QLatin1String("Renamed"))) {
                    return table->item(r, 0)->text();
                }
            }
            return QString();
        };

        mc->setLongName(name, QStringLiteral("Renamed before"));
        emit w->kelb()->configurationChanged();
        QVERIFY(!stack->widget(row)->findChild<ParamTable *>());
        w->form()->pageList->setCurrentRow(row);
        QCOMPARE(stack->currentIndex(), row);
        QCOMPARE(shownName(), QStringLiteral("Renamed before"));

        w->form()->pageList->setCurrentRow(0);
        mc->setLongName(name, QStringLiteral("Renamed while hidden"));
        emit w->kelb()->configurationChanged();
        QCOMPARE(shownName(), QStringLiteral("Renamed before"));
        w->form()->pageList->setCurrentRow(row);
        QCOMPARE(shownName(), QStringLiteral("Renamed while hidden"));

        // Shown, it reloads at once; asked for by name while hidden, it is
        // brought up to date first.
        mc->setLongName(name, QStringLiteral("Renamed while shown"));
        emit w->kelb()->configurationChanged();
        QCOMPARE(shownName(), QStringLiteral("Renamed while shown"));
        w->form()->pageList->setCurrentRow(0);
        mc->setLongName(name, QStringLiteral("Renamed again"));
        emit w->kelb()->configurationChanged();
        QVERIFY(w->page(QStringLiteral("motor_general")));
        QCOMPARE(shownName(), QStringLiteral("Renamed again"));
    }

    // The wizard actions and the motor settings page's button reach the
    // wizards; the QML motor setup window, until it is built, says so.
    void wizardsAnswer_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("wizard");
        QTest::newRow("setup motors FOC") << "actionAutoSetupFOC"
                                          << "The QML motor setup window is not part of this build."
                                          << "";
        QTest::newRow("setup input") << "actionAppSetupWizard"
                                     << ""
                                     << "App Setup Wizard";
        QTest::newRow("setup other motors") << "actionMotorSetupWizard"
                                            << ""
                                            << "Motor Setup Wizard";
        QTest::newRow("motor settings button") << ""
                                               << "The QML motor setup window is not part of this build."
                                               << "";
    }

    void wizardsAnswer()
    {
        QFETCH(QString, action);
        QFETCH(QString, text);
        QFETCH(QString, wizard);
        auto w = makeWindow();
        MainWindow::Dialogs d = MainWindow::defaultDialogs();
        QStringList ran;
        d.execDialog = [&ran](QDialog *dialog) {
            ran << dialog->windowTitle();
            return int(QDialog::Rejected);
        };
        w->setDialogs(d);
        mAsk.clear();
        if (action.isEmpty()) {
            auto *page = qobject_cast<PageMotorSettings *>(w->page(QStringLiteral("motor")));
            QVERIFY(page);
            auto *button = page->findChild<QPushButton *>(QStringLiteral("motorSetupWizardButton"));
            QVERIFY(button);
            button->click();
        } else {
            auto *a = w->findChild<QAction *>(action);
            QVERIFY(a);
            a->trigger();
        }
        QCOMPARE(mAsk.texts(), text.isEmpty() ? QStringList() : QStringList{text});
        QCOMPARE(ran, wizard.isEmpty() ? QStringList() : QStringList{wizard});
    }

    // Every picture the window names exists in both theme folders.
    void iconsInBothThemes()
    {
        auto w = makeWindow();
        QStringList paths{MainWindowForm::logoPath(), "icons/Connected-hl-96.png", "icons/mcconf.png",
                          "icons/appconf.png",        "icons/Electronics-96.png",  "icons/Open Folder-96.png"};
        for (const auto &e : w->form()->actionIcons()) {
            paths << e.off;
            if (!e.on.isEmpty()) {
                paths << e.on;
            }
        }
        for (const auto &b : w->form()->buttonIcons()) {
            paths << b.path;
        }
        for (const PageRow &row : PageTable::rows()) {
            paths << row.icon;
        }
        paths.removeDuplicates();
        for (const QString &p : std::as_const(paths)) {
            for (const char *theme : {":/res/", ":/res/+theme_light/"}) {
                QVERIFY2(!QPixmap(QLatin1String(theme) + p).isNull(), qPrintable(QLatin1String(theme) + p));
            }
        }
        QVERIFY(!QPixmap(":/res/icons/Delete-96.png").isNull());
    }

    // 300 messages between two drains: 256 reach the console in order, the
    // rest are counted once, and standard output has every line.
    void consoleOverload()
    {
        // What the process keeps besides the console (the debug log, the
        // crash report) sees every message, dropped from the queue or not.
        static int kept = 0;
        static QString lastKept;
        kept = 0;
        ConsoleQueue::setKeeper([](QtMsgType, const QMessageLogContext &, const QString &m) {
            ++kept;
            lastKept = m;
        });
        ConsoleQueue::install();
        ConsoleQueue::drain();
        QTemporaryFile out;
        QVERIFY(out.open());
        std::fflush(stdout);
        const int saved = dup(STDOUT_FILENO);
        dup2(out.handle(), STDOUT_FILENO);
        for (int i = 0; i < 300; ++i) {
            qDebug().noquote() << QStringLiteral("burst %1").arg(i);
        }
        std::fflush(stdout);
        dup2(saved, STDOUT_FILENO);
        ::close(saved);
        const auto taken = ConsoleQueue::drain();
        qInstallMessageHandler(nullptr);
        ConsoleQueue::setKeeper(nullptr);
        QCOMPARE(kept, 300);

        QCOMPARE(taken.dropped, qint64(44));
        QCOMPARE(taken.messages.size(), 256);
        for (int i = 0; i < 256; ++i) {
            QCOMPARE(taken.messages[i].msgText, QStringLiteral("burst %1").arg(i));
        }
        QVERIFY(taken.messages[0].lineText.startsWith(QStringLiteral("DEBUG (")));
        out.seek(0);
        const QList<QByteArray> lines = out.readAll().split('\n');
        QCOMPARE(lines.count(), 301);
        // The terminal reads the message alone; the debug log keeps where it
        // was raised.
        QCOMPARE(lines[299], QByteArray("burst 299"));
        QVERIFY2(lastKept.startsWith(QStringLiteral("DEBUG ("))
                     && lastKept.contains(QLatin1String("tst_mainwindow.cpp"))
                     && lastKept.endsWith(QLatin1String("burst 299")),
                 qPrintable(lastKept));
        // A message that is queued as well, not only one past the queue's end.
        ConsoleQueue::setKeeper([](QtMsgType, const QMessageLogContext &, const QString &m) { lastKept = m; });
        ConsoleQueue::install();
        qDebug().noquote() << QStringLiteral("queued");
        qInstallMessageHandler(nullptr);
        ConsoleQueue::setKeeper(nullptr);
        QCOMPARE(ConsoleQueue::drain().messages.size(), 1);
        QVERIFY2(lastKept.startsWith(QStringLiteral("DEBUG (")) && lastKept.endsWith(QLatin1String("): queued")),
                 qPrintable(lastKept));
    }

    // What board code prints with console.log reaches the terminal, the
    // console and the debug log with its control characters made harmless.
    void consoleEscapesBoardText()
    {
        static QString lastKept;
        ConsoleQueue::setKeeper([](QtMsgType, const QMessageLogContext &, const QString &m) { lastKept = m; });
        ConsoleQueue::install();
        ConsoleQueue::drain();
        QTemporaryFile out;
        QVERIFY(out.open());
        std::fflush(stdout);
        const int saved = dup(STDOUT_FILENO);
        dup2(out.handle(), STDOUT_FILENO);
        {
            QQmlEngine engine;
            QQmlComponent code(&engine);
            code.setData("import QtQml\nQtObject { Component.onCompleted: "
                         "console.log(\"board\\u001b]0;owned\\u0007\\r\\u009b2J\") }",
                         QUrl(QStringLiteral("file:///board/code.qml")));
            delete code.create();
        }
        std::fflush(stdout);
        dup2(saved, STDOUT_FILENO);
        ::close(saved);
        qInstallMessageHandler(nullptr);
        ConsoleQueue::setKeeper(nullptr);
        const QString shown = QStringLiteral("board?]0;owned???2J");
        const auto taken = ConsoleQueue::drain();
        QCOMPARE(taken.messages.size(), 1);
        QCOMPARE(taken.messages.first().msgText, shown);
        QVERIFY2(lastKept.endsWith(shown), qPrintable(lastKept));
        out.seek(0);
        QCOMPARE(out.readAll(), shown.toUtf8() + '\n');
    }

    // The drain: the overload line, QML messages on the QML scripting page's
    // console once that page is built (on the debug console before), warnings
    // coloured, text escaped.
    void consoleDrain()
    {
        auto w = makeWindow();
        w->debugTimer()->stop();
        ConsoleQueue::drain();
        KTextBrowser *console = w->debugPrint()->consoleBrowser();
        console->flushNow();
        console->clear();
        QMessageLogger("qrc:/res/qml/myCode.qml", 3, "f").warning("before the page");
        w->timerSlotDebugMsg();
        console->flushNow();
        QVERIFY(!w->findChild<PageScripting *>());
        QVERIFY(console->toPlainText().contains("before the page"));
        console->clear();

        auto *scripting = qobject_cast<PageScripting *>(w->page(QStringLiteral("QML Scripting")));
        QVERIFY(scripting);
        QMessageLogger("qrc:/res/qml/myCode.qml", 3, "f").warning("from qml");
        qCritical() << "<b>board</b>";
        qInfo() << "info line";
        w->timerSlotDebugMsg();
        console->flushNow();
        const QString html = console->toHtml();
        const QString text = console->toPlainText();
        QVERIFY(!text.contains("from qml"));
        auto *qmlConsole = scripting->findChild<KTextBrowser *>(QStringLiteral("debugEdit"));
        qmlConsole->flushNow();
        QVERIFY(qmlConsole->toPlainText().contains("from qml"));
        QVERIFY(text.contains("<b>board</b>"));
        QVERIFY(text.contains(" (") && text.contains("): info line"));
        QVERIFY(html.contains("#00a1e4", Qt::CaseInsensitive));
    }

    // Against a board on loopback: control strip, keep-alive, stop, the
    // keyboard ramp, the CAN list after a lost link.
    void controlStrip()
    {
        FakeBoard board;
        QVERIFY(board.listen());
        answerAsController(board);
        auto w = makeWindow();
        w->mainTimer()->stop();
        w->kelb()->connectTcp("127.0.0.1", board.port());
        QTRY_VERIFY_WITH_TIMEOUT(w->kelb()->fwRx(), 5000);

        board.clearReceived();
        w->form()->currentBox->setValue(3);
        w->form()->currentButton->click();
        QTRY_VERIFY(!sent(board, COMM_SET_CURRENT).isEmpty());
        QCOMPARE(sent(board, COMM_SET_CURRENT).first(), hex("060000 0bb8"));
        QVERIFY(w->form()->actionSendAlive->isChecked());
        ticks(*w, 10);
        QTRY_VERIFY(board.receivedCount(COMM_SEND_ALIVE) >= 1);

        // The experiments page, once opened, stops too; one never opened has
        // nothing running and is not built for it.
        QVERIFY(w->page(QStringLiteral("motor_experiments")));
        board.clearReceived();
        w->form()->stopButton->click();
        QTRY_VERIFY(!sent(board, COMM_MOTOR_ESTOP).isEmpty());
        QCOMPARE(sent(board, COMM_SET_CURRENT).first(), hex("0600000000"));
        QCOMPARE(sent(board, COMM_MOTOR_ESTOP).first(), hex("9f1388"));
        QVERIFY(!w->form()->actionSendAlive->isChecked());
        // The experiments page stops too: its own zero current and a full bar.
        QTRY_COMPARE(sent(board, COMM_SET_CURRENT).size(), 2);
        QWidget *experiments = w->form()->pageWidget->widget(w->pageRowForKey("motor_experiments"));
        QCOMPARE(experiments->findChild<QProgressBar *>("progressBar")->value(), 100);

        // Right held from rest: 9 ticks of 0.02 reach 0.18. Only the active
        // window drives.
        w->form()->actionKeyboardControl->setChecked(true);
        w->show();
        QApplication::setActiveWindow(w.get());
        QVERIFY(QTest::qWaitForWindowActive(w.get()));
        w->setFocus();
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier);
        QCoreApplication::sendEvent(w.get(), &press);
        ticks(*w, 8);
        QVERIFY(w->keyboardDuty() < 0.18);
        ticks(*w, 1);
        QCOMPARE(w->keyboardDuty(), 0.18);

        // Leaving the application while a key is held stops the motor.
        board.clearReceived();
        QEvent deactivate(QEvent::ApplicationDeactivate);
        QCoreApplication::sendEvent(qApp, &deactivate);
        QTRY_VERIFY(!sent(board, COMM_SET_CURRENT).isEmpty());
        QCOMPARE(sent(board, COMM_SET_CURRENT).last(), hex("0600000000"));

        // An editor with the focus takes the keys and greys the control.
        auto *edit = new QLineEdit(w.get());
        w->show();
        QApplication::setActiveWindow(w.get());
        QVERIFY(QTest::qWaitForWindowActive(w.get()));
        edit->show();
        edit->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), edit);
        QKeyEvent up(QEvent::KeyPress, Qt::Key_Up, Qt::NoModifier);
        QCoreApplication::sendEvent(edit, &up);
        QVERIFY(!w->form()->actionKeyboardControl->isEnabled());

        // A list with the focus takes the arrows, and so does any modal
        // window that is up: nothing drives.
        board.clearReceived();
        auto *list = new QListWidget(w.get());
        list->addItem(QStringLiteral("a"));
        list->show();
        list->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), list);
        QKeyEvent upInList(QEvent::KeyPress, Qt::Key_Up, Qt::NoModifier);
        QCoreApplication::sendEvent(list, &upInList);
        w->setFocus();
        QDialog modal(w.get());
        modal.setModal(true);
        modal.show();
        QTRY_VERIFY(QApplication::activeModalWidget() == &modal);
        QKeyEvent upInModal(QEvent::KeyPress, Qt::Key_Up, Qt::NoModifier);
        QCoreApplication::sendEvent(&modal, &upInModal);
        modal.hide();
        // A current the keys sent would have reached the board before this.
        QVERIFY(linkFlushed(*w, board));
        QTest::qWait(100);
        QVERIFY(sent(board, COMM_SET_CURRENT).isEmpty());

        // A list that survives 30 ticks without a link, but not 40.
        auto *row = new QListWidgetItem("x");
        w->form()->canList->addItem(row);
        w->kelb()->disconnectPort();
        QTRY_VERIFY(!w->kelb()->isPortConnected());
        ticks(*w, 30);
        QCOMPARE(w->form()->canList->count(), 1);
        ticks(*w, 10);
        QCOMPARE(w->form()->canList->count(), 0);
        QVERIFY(!w->kelb()->commands()->getSendCan());
    }

    // A header path whose folder has a space is refused before writing; a
    // failed parser export is reported and its path not kept.
    void fileActions()
    {
        auto w = makeWindow();
        QTemporaryDir dir;
        mAsk.path = dir.filePath("with space/mc.h");
        w->form()->actionSaveMotorConfigurationHeader->trigger();
        QCOMPARE(mAsked.texts, QStringList{"Spaces are not allowed in the filename."});
        QVERIFY(!QFile::exists(mAsk.path));

        mAsked = Asked();
        mAsk.path = dir.filePath("missing/folder/parser");
        w->form()->actionExportConfigurationParser->trigger();
        QCOMPARE(mAsked.titles, QStringList{"Export Configuration Parser"});
        QCOMPARE(w->lastParamParserCPath(), QStringLiteral("./confgenerator"));

        // A restore asks first; Cancel restores nothing.
        mAsked = Asked();
        mAsk.answer = AskUser::Cancel;
        QSignalSpy dialogs(w->kelb(), &KelbInterface::messageDialog);
        w->form()->actionRestoreConfiguration->trigger();
        QCOMPARE(mAsked.titles, QStringList{"Restore Configuration"});
        QCOMPARE(dialogs.count(), 0);
    }

    // The cache of an earlier connection is shown at once, but the board is
    // read: another tool may have changed it since. A write then sends the
    // board's values; before the read has come it asks first.
    void showsTheBoardsValuesNotTheCache()
    {
        const QString current = QStringLiteral("l_current_max");
        FakeBoard board;
        QVERIFY(board.listen());
        // A board of its own: the cache folder is shared by every suite.
        const auto v = Utility::toolFwVersion();
        board.setReply(
            COMM_GET_FW_VERSION,
            fwReply(v.first, v.second, QStringLiteral("HW60"), hex("7172737475767778797a7b7c"), false, HW_TYPE_KELB));
        auto w = makeWindow();
        ConfigParams mc;
        mc = *w->kelb()->mcConfig();
        ConfigParams app;
        app = *w->kelb()->appConfig();
        const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)
            + QStringLiteral("/conf_cache/7172737475767778797A7B7C");
        QDir(folder).removeRecursively();
        QVERIFY(QDir().mkpath(folder));
        mc.updateParamDouble(current, 60.0);
        QVERIFY(mc.saveXml(folder + QStringLiteral("/mcconf.xml"), QStringLiteral("MCConfiguration")));
        QVERIFY(app.saveXml(folder + QStringLiteral("/appconf.xml"), QStringLiteral("APPConfiguration")));
        mc.updateParamDouble(current, 33.0);
        auto serveConfig = [&board](int id, ConfigParams *conf) {
            board.setHandler(id, [id, conf](const QByteArray &) -> QList<FakeBoard::Reply> {
                KByteArray out;
                out.appendUint8(quint8(id));
                conf->serialize(out);
                return {FakeBoard::Reply::payload(out)};
            });
        };
        serveConfig(COMM_GET_MCCONF, &mc);
        serveConfig(COMM_GET_APP_CONF, &app);

        QSignalSpy status(w->kelb(), &KelbInterface::statusMessage);
        w->kelb()->connectTcp("127.0.0.1", board.port());
        QTRY_VERIFY_WITH_TIMEOUT(w->kelb()->fwRx(), 5000);
        bool cacheLoaded = false;
        for (const auto &args : status) {
            cacheLoaded = cacheLoaded || args.at(0).toString() == QStringLiteral("Loaded Cached McConf and AppConf");
        }
        QVERIFY(cacheLoaded);
        QTRY_COMPARE_WITH_TIMEOUT(w->kelb()->mcConfig()->getParamDouble(current), 33.0, 5000);

        mAsked = Asked();
        board.clearReceived();
        w->form()->actionWriteMcconf->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(!sent(board, COMM_SET_MCCONF).isEmpty(), 5000);
        ConfigParams written;
        written = mc;
        KByteArray vb(sent(board, COMM_SET_MCCONF).first().mid(1));
        QVERIFY(written.deSerialize(vb));
        QCOMPARE(written.getParamDouble(current), 33.0);
        QVERIFY(mAsked.titles.isEmpty());

        // A board that does not answer reads this time: what is shown is
        // the cache, and writing it asks; declined, nothing is sent.
        board.setSilent(COMM_GET_MCCONF);
        w->kelb()->disconnectPort();
        QTRY_VERIFY_WITH_TIMEOUT(!w->kelb()->isPortConnected(), 5000);
        w->kelb()->connectTcp("127.0.0.1", board.port());
        QTRY_VERIFY_WITH_TIMEOUT(w->kelb()->fwRx(), 5000);
        QTRY_VERIFY_WITH_TIMEOUT(board.receivedCount(COMM_GET_MCCONF) > 0, 5000);
        mAsk.answer = AskUser::No;
        board.clearReceived();
        w->form()->actionWriteMcconf->trigger();
        QCOMPARE(mAsked.texts,
                 QStringList{QStringLiteral("The values shown were kept from an earlier connection and "
                                            "have not been read from this board yet. Write them anyway?")});
        QCOMPARE(sent(board, COMM_SET_MCCONF).size(), 0);

        // The board answers again later on this connection: the window's own
        // reads go on until it has, whatever the first connection read.
        mc.updateParamDouble(current, 44.0);
        serveConfig(COMM_GET_MCCONF, &mc);
        board.clearReceived();
        ticks(*w, 20);
        QTRY_VERIFY_WITH_TIMEOUT(board.receivedCount(COMM_GET_MCCONF) > 0, 5000);
        QTRY_COMPARE_WITH_TIMEOUT(w->kelb()->mcConfig()->getParamDouble(current), 44.0, 5000);
        w->kelb()->disconnectPort();
        QDir(folder).removeRecursively();
    }

    // A ping reply [5, 7]: the link's own board, a battery board and a
    // silent one; row 0 then ends forwarding and the configurations are read
    // from the board on the link 1.5 s later.
    void canList()
    {
        FakeBoard board;
        QVERIFY(board.listen());
        answerAsController(board);
        // The reply names 5 twice, and a second reply arrives while the list
        // is being built: neither makes the tool ask a device twice.
        board.setReply(COMM_PING_CAN, hex("3e050705"));
        Commands *commands = nullptr;
        bool pingedAgain = false;
        board.setHandler(COMM_FORWARD_CAN, [&](const QByteArray &req) -> QList<FakeBoard::Reply> {
            if (req.size() >= 3 && quint8(req[1]) == 5 && quint8(req[2]) == COMM_GET_FW_VERSION) {
                if (!pingedAgain && commands) {
                    pingedAgain = true;
                    emit commands->pingCanRx({5, 7}, false);
                }
                return {FakeBoard::Reply::payload(
                    fwReply(6, 5, "BMS<i>16</i>", hex("0102030405060708090a0b0d"), false, HW_TYPE_KELB_BMS))};
            }
            return {};
        });
        auto w = makeWindow();
        w->mainTimer()->stop();
        w->kelb()->connectTcp("127.0.0.1", board.port());
        QTRY_VERIFY_WITH_TIMEOUT(w->kelb()->fwRx(), 5000);
        QTRY_VERIFY_WITH_TIMEOUT(w->kelb()->customConfigRxDone(), 5000);

        commands = w->kelb()->commands();
        w->on_scanCanButton_clicked();
        QTRY_VERIFY_WITH_TIMEOUT(w->form()->canList->count() == 3, 15000);
        auto item = [&](int row) {
            return qobject_cast<CANListItem *>(w->form()->canList->itemWidget(w->form()->canList->item(row)));
        };
        QCOMPARE(item(0)->idText(), QStringLiteral("local"));
        QVERIFY(item(1)->nameText().contains("BMS ("));
        QVERIFY(item(1)->nameText().contains("&lt;i&gt;"));
        QCOMPARE(item(2)->nameText(), QStringLiteral("Unknown: "));
        // Each device was asked for its firmware once.
        int asked5 = 0;
        for (const QByteArray &p : sent(board, COMM_FORWARD_CAN)) {
            asked5 += quint8(p[1]) == 5 && quint8(p[2]) == COMM_GET_FW_VERSION;
        }
        QCOMPARE(asked5, 1);
        QVERIFY(pingedAgain);
        QCOMPARE(w->form()->canList->count(), 3);

        w->kelb()->commands()->setSendCan(true, 5);
        w->form()->canList->setEnabled(true);
        board.clearReceived();
        QElapsedTimer sinceSwitch;
        sinceSwitch.start();
        w->form()->canList->setCurrentRow(0);
        QVERIFY(!w->kelb()->commands()->getSendCan());
        // Not at once: the switch settles first. The reads come later, and
        // never before their delay (a timer comes late on a loaded machine,
        // never early by more than a little).
        QVERIFY(linkFlushed(*w, board));
        QCOMPARE(board.receivedCount(COMM_GET_MCCONF), 0);
        QTRY_VERIFY_WITH_TIMEOUT(board.receivedCount(COMM_GET_MCCONF) == 1, 20000);
        QVERIFY2(sinceSwitch.elapsed() >= 1400, qPrintable(QString::number(sinceSwitch.elapsed())));
        QTRY_VERIFY_WITH_TIMEOUT(board.receivedCount(COMM_GET_APP_CONF) == 1, 20000);
    }

    // A battery board hides the twenty motor, app and data rows.
    void batteryBoardHidesRows()
    {
        FakeBoard board;
        QVERIFY(board.listen());
        answerAsController(board, HW_TYPE_KELB_BMS);
        auto w = makeWindow();
        w->kelb()->connectTcp("127.0.0.1", board.port());
        QTRY_VERIFY_WITH_TIMEOUT(w->kelb()->fwRx(), 5000);
        const QStringList rows{"motor", "motor_general", "app", "app_imu", "data_rt", "data_sampled"};
        QTRY_VERIFY(visibleKeys(*w, rows).isEmpty());
        QVERIFY(!visibleKeys(*w, {"data_bms", "data_imu"}).isEmpty());
    }

    // Manual update checks against a releases server on loopback.
    void updateNotices()
    {
        HttpTestServer server;
        QVERIFY(server.listen());
        qputenv("KT_RELEASES_BASE_URL", server.url(QString()).toString().toUtf8());
        auto w = makeWindow();
        const QString host = server.url(QString()).host();

        // Unreachable channel file: one warning for two quick checks.
        server.setRoute("/channels/stable.json", HttpTestServer::route(404, "gone"));
        QSignalSpy checked(w->kelb(), &KelbInterface::appUpdateChecked);
        w->form()->actionCheckForUpdates->trigger();
        w->form()->actionCheckForUpdates->trigger();
        QTRY_COMPARE_WITH_TIMEOUT(checked.count(), 2, 5000);
        QCOMPARE(mAsked.texts, QStringList{"Could not reach " + host + " to check."});
        QCOMPARE(mAsked.titles, QStringList{"Fernwick Tool Updates"});

        // A newer release: the notice with its change list.
        mAsked = Asked();
        const QJsonObject channel{{"release", "7.02.1234567"}, {"commits", QJsonObject{{"tool", "1234567"}}}};
        server.setRoute("/channels/stable.json", HttpTestServer::route(200, QJsonDocument(channel).toJson()));
        const QJsonObject history{
            {"releases",
             QJsonArray{QJsonObject{{"release", "7.02.1234567"},
                                    {"entries", QJsonObject{{"app", QJsonArray{QJsonObject{{"text", "new"}}}}}}}}}};
        server.setRoute("/channels/stable-changes.json", HttpTestServer::route(200, QJsonDocument(history).toJson()));
        w->kelb()->updateCheck()->setBuildIdentity(QStringLiteral("abcdef12"), QString());
        w->form()->actionCheckForUpdates->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(!mNotices.isEmpty(), 5000);
        QVERIFY(mAsked.texts.isEmpty());
        QCOMPARE(mNotices[0], QStringLiteral("Fernwick Tool Updates"));
        const QString text = mNotices[1];
        QVERIFY2(text.startsWith("A newer Fernwick Tool is out: 7.02.1234567. "), qPrintable(text));
        QVERIFY(text.contains("releases page. What changed since this build:\n\n"));
        QVERIFY(text.endsWith("\n\nThis notice comes once per release; Help > Check for Fernwick Tool Updates asks "
                              "again."));
        qunsetenv("KT_RELEASES_BASE_URL");
    }

    // The restart runs the program's own file once settings are stored and
    // the link is closed; a start that fails keeps the window and says so.
    void restartIntoMobile()
    {
        FakeBoard board;
        QVERIFY(board.listen());
        answerAsController(board);
        auto w = makeWindow();
        w->kelb()->connectTcp("127.0.0.1", board.port());
        QTRY_VERIFY_WITH_TIMEOUT(w->kelb()->fwRx(), 5000);
        bool linkOpenAtStart = true;
        QString storedVersion;
        mOnStart = [&]() {
            linkOpenAtStart = w->kelb()->isPortConnected();
            storedVersion = QSettings().value("version").toString();
        };
        w->form()->actionLaunchMobileTool->trigger();
        QCOMPARE(mStarted, (QStringList{QCoreApplication::applicationFilePath(), "--useMobileUi"}));
        QVERIFY(!linkOpenAtStart);
        QCOMPARE(storedVersion, QStringLiteral("7.01"));
        QCOMPARE(mAsked.titles, QStringList{"Restart"});
    }

    // Exit asks about an edited LispBM tab with Cancel, which keeps it, where
    // Enter lands; Cancel leaves the window open.
    void exitAsksAboutEditedLispTabsWithCancelFirst()
    {
        auto w = makeWindow();
        w->show();
        auto *lisp = qobject_cast<PageLisp *>(w->page(QStringLiteral("LispBM Scripting")));
        QVERIFY(lisp);
        lisp->editorAt(0)->codeEditor()->setPlainText(QStringLiteral("(define edited 1)"));
        QVERIFY(lisp->hasUnsavedTabs());
        mAsk.clear();
        mAsk.answer = AskUser::Cancel;
        QVERIFY(!w->close());
        QCOMPARE(mAsk.titles(), QStringList{"Unsaved LispBM Tabs"});
        QCOMPARE(mAsk.asked.last().defaultButton, AskUser::Cancel);
        QVERIFY(w->isVisible());
        mAsk.answer = AskUser::Yes;
    }

    // The simulated controller holding a custom configuration: its row shows,
    // under the configuration's own name.
    void customConfigRow()
    {
        QTemporaryDir dir;
        const QString storage = dir.filePath("sim/Fernwick/Fernwick Tool/virtual_kelb");
        QVERIFY(QDir().mkpath(storage));
        QFile lisp(storage + "/lisp.bin");
        QVERIFY(lisp.open(QIODevice::WriteOnly));
        lisp.write(customConfigScript());
        lisp.close();
        QProcess peer;
        const int port = startSimPeerProcess(peer, dir.filePath("sim"));
        QVERIFY(port > 0);

        auto w = makeWindow();
        QSignalSpy loaded(w->kelb(), &KelbInterface::customConfigLoadDone);
        w->kelb()->connectTcp("127.0.0.1", port);
        QTRY_VERIFY_WITH_TIMEOUT(!loaded.isEmpty() && w->kelb()->customConfigNum() == 1, 15000);
        QListWidget *list = w->form()->pageList;
        QVERIFY(!list->isRowHidden(22));
        QVERIFY(list->isRowHidden(23) && list->isRowHidden(24));
        QCOMPARE(w->pageItem(22)->name(), QStringLiteral("Light controls"));
        // The Developer menu edits a copy of it.
        w->form()->actionParameterEditorCustomConf0->trigger();
        const QList<ParameterEditor *> editors = w->findChildren<ParameterEditor *>();
        QCOMPARE(editors.size(), 1);
        QCOMPARE(editors.first()->params()->getSerializeOrder(), QStringList{"speed_limit"});
        QVERIFY(editors.first()->params() != w->kelb()->customConfig(0));
        w->kelb()->disconnectPort();
        peer.terminate();
        peer.waitForFinished();
    }

    // Each Developer action opens one more editor window on its set, owned by
    // the main window, deleted on close and not modal; without a custom
    // configuration only the message shows.
    void parameterEditorWindows()
    {
        auto w = makeWindow();
        struct Entry
        {
            QAction *action;
            ConfigParams *set;
        };
        const QList<Entry> entries{{w->form()->actionParameterEditorMcconf, w->kelb()->mcConfig()},
                                   {w->form()->actionParameterEditorAppconf, w->kelb()->appConfig()},
                                   {w->form()->actionParameterEditorInfo, w->kelb()->infoConfig()},
                                   {w->form()->actionParameterEditorFW, w->kelb()->fwConfig()}};
        for (const Entry &e : entries) {
            const quint32 signature = e.set->getSignature();
            for (int round = 1; round <= 2; ++round) {
                const QList<ParameterEditor *> before = w->findChildren<ParameterEditor *>();
                e.action->trigger();
                const QList<ParameterEditor *> after = w->findChildren<ParameterEditor *>();
                QCOMPARE(after.size(), before.size() + 1);
                ParameterEditor *editor = after.last();
                QVERIFY(!before.contains(editor));
                QVERIFY(editor->isVisible());
                QVERIFY(!editor->isModal());
                QVERIFY(editor->testAttribute(Qt::WA_DeleteOnClose));
                QCOMPARE(editor->params()->getParamOrder(), e.set->getParamOrder());
                QCOMPARE(editor->params()->getSerializeOrder(), e.set->getSerializeOrder());
            }
            QCOMPARE(e.set->getSignature(), signature);
        }
        QVERIFY(w->kelb()->mcConfig()->getParamOrder().size() > 100);
        QPointer<ParameterEditor> closed = w->findChildren<ParameterEditor *>().first();
        closed->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(closed.isNull());

        const qsizetype open = w->findChildren<ParameterEditor *>().size();
        mAsk.clear();
        w->form()->actionParameterEditorCustomConf0->trigger();
        QCOMPARE(w->findChildren<ParameterEditor *>().size(), open);
        QCOMPARE(mAsk.titles(), QStringList{"Edit Custom Config 0"});
        QCOMPARE(mAsk.texts(), QStringList{"The connected hardware does not have a custom configuration."});
    }

    // The introduction on the first tick: shown while it is not done or was
    // done for another introduction; cancelled, it warns and quits.
    void introduction_data()
    {
        QTest::addColumn<QVariant>("done");
        QTest::addColumn<QVariant>("version");
        QTest::addColumn<bool>("shown");
        QTest::newRow("empty settings") << QVariant() << QVariant() << true;
        QTest::newRow("done, this introduction") << QVariant(true) << QVariant(1) << false;
        QTest::newRow("done, another introduction") << QVariant(true) << QVariant(2) << true;
        QTest::newRow("done, window not closed") << QVariant(true) << QVariant() << true;
        QTest::newRow("version, not done") << QVariant(false) << QVariant(1) << true;
    }

    void introduction()
    {
        QFETCH(QVariant, done);
        QFETCH(QVariant, version);
        QFETCH(bool, shown);
        QSettings seed;
        seed.clear();
        if (done.isValid()) {
            seed.setValue(QStringLiteral("intro_done"), done);
        }
        if (version.isValid()) {
            seed.setValue(QStringLiteral("introVersion"), version);
        }
        auto w = makeWindow();
        MainWindow::Dialogs d = MainWindow::defaultDialogs();
        QStringList ran;
        d.execDialog = [&ran](QDialog *dialog) {
            ran << (qobject_cast<StartupWizard *>(dialog) ? dialog->windowTitle() : QStringLiteral("other"));
            return int(QDialog::Rejected);
        };
        w->setDialogs(d);
        ticks(*w, 3);
        QCOMPARE(ran, shown ? QStringList{"Fernwick Tool Introduction"} : QStringList());
        QCOMPARE(mAsked.titles.contains(QStringLiteral("Warning")), shown);
        if (shown) {
            QCOMPARE(mAsked.texts.at(mAsked.titles.indexOf(QStringLiteral("Warning"))),
                     QStringLiteral("You have not finished the Fernwick Tool introduction. You must do that in order "
                                    "to use Fernwick Tool."));
        }
    }

    // Cancelling the introduction ends the application's loop.
    void introductionCancelledQuits()
    {
        QSettings().clear();
        auto w = makeWindow();
        MainWindow::Dialogs d = MainWindow::defaultDialogs();
        d.execDialog = [](QDialog *) { return int(QDialog::Rejected); };
        w->setDialogs(d);
        QTimer::singleShot(10000, qApp, []() { QCoreApplication::exit(7); });
        QCOMPARE(QCoreApplication::exec(), 0);
        QVERIFY(mAsked.titles.contains(QStringLiteral("Warning")));
    }

    // Walked to the end, the introduction is done and, once the window has
    // closed, not shown at the next start.
    void introductionFinished()
    {
        QSettings().clear();
        int shown = 0;
        const auto walk = [&shown](QDialog *dialog) {
            auto *wizard = qobject_cast<StartupWizard *>(dialog);
            if (!wizard) {
                return int(QDialog::Rejected);
            }
            ++shown;
            wizard->show();
            while (wizard->currentId() != 3) {
                if (auto *page = qobject_cast<StartupAcceptPage *>(wizard->currentPage())) {
                    QScrollBar *bar = page->browser()->verticalScrollBar();
                    bar->setValue(bar->maximum());
                    page->acceptBox()->setChecked(true);
                }
                const int was = wizard->currentId();
                wizard->next();
                if (wizard->currentId() == was) {
                    break;
                }
            }
            wizard->accept();
            return wizard->result();
        };
        for (int start = 0; start < 2; ++start) {
            auto w = makeWindow();
            MainWindow::Dialogs d = MainWindow::defaultDialogs();
            d.execDialog = walk;
            w->setDialogs(d);
            ticks(*w, 2);
        }
        QCOMPARE(shown, 1);
        QVERIFY(!mAsked.titles.contains(QStringLiteral("Warning")));
        QVERIFY(QSettings().value(QStringLiteral("intro_done")).toBool());
    }

    // The Wizards menu and the pages open the real wizards over the pages.
    void wizardsOpenFromActionsAndPages()
    {
        auto w = makeWindow();
        MainWindow::Dialogs d = MainWindow::defaultDialogs();
        QStringList ran;
        d.execDialog = [&ran](QDialog *dialog) {
            const bool wizard = qobject_cast<SetupWizardApp *>(dialog) || qobject_cast<SetupWizardMotor *>(dialog);
            ran << (wizard && dialog->parentWidget() ? dialog->windowTitle() : QStringLiteral("other"));
            return int(QDialog::Rejected);
        };
        w->setDialogs(d);
        w->form()->actionAppSetupWizard->trigger();
        w->form()->actionMotorSetupWizard->trigger();
        w->page(QStringLiteral("app"))->findChild<QPushButton *>(QStringLiteral("appWizardButton"))->click();
        QCOMPARE(ran, (QStringList{"App Setup Wizard", "Motor Setup Wizard", "App Setup Wizard"}));
    }

    // File → Exit asks about unsaved script tabs as the close button does;
    // declined, the window stays open and the program goes on.
    void exitAsksAboutUnsavedTabs()
    {
        auto w = makeWindow();
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        w->showPage("QML Scripting");
        auto *editor = w->page(QStringLiteral("QML Scripting"))->findChild<ScriptEditor *>();
        QVERIFY(editor);
        editor->codeEditor()->setPlainText(QStringLiteral("import QtQuick\nItem {}\n"));
        mAsk.answer = AskUser::Cancel;
        w->form()->actionExit->trigger();
        QCOMPARE(mAsked.titles, QStringList{QStringLiteral("Unsaved Qml-Tabs")});
        QVERIFY(w->isVisible());
    }

    // A message that arrives once the window is closed (a notice decided on
    // the way out) opens no box: nobody is left to answer it, and its loop
    // would keep the program running after the window went.
    void closedWindowOpensNoBox()
    {
        auto w = makeWindow();
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        emit w->kelb()->messageDialog(QStringLiteral("Open"), QStringLiteral("shown"), false, false);
        QVERIFY(w->close());
        emit w->kelb()->messageDialog(QStringLiteral("Closed"), QStringLiteral("not shown"), true, false);
        QCOMPARE(mAsked.titles, QStringList{QStringLiteral("Open")});
        w->show();
        emit w->kelb()->messageDialog(QStringLiteral("Again"), QStringLiteral("shown"), false, false);
        QCOMPARE(mAsked.titles, (QStringList{QStringLiteral("Open"), QStringLiteral("Again")}));
    }

    // The project's own addresses are one site: the help menu's and the
    // about box's links name the same one.
    void projectAddressesAreOneSite()
    {
        auto w = makeWindow();
        mOpened.clear();
        w->form()->actionFernwickIssueTracker->trigger();
        QCOMPARE(mOpened, QList<QUrl>{QUrl(AppTexts::siteUrl(QStringLiteral("support")))});
        ScriptedAskUser ask;
        w->form()->actionLibrariesUsed->trigger();
        QCOMPARE(ask.asked.size(), 1);
        QVERIFY2(
            ask.asked.first().text.contains(QStringLiteral("href=\"") + AppTexts::siteUrl(QStringLiteral("icons"))),
            qPrintable(ask.asked.first().text));
        const QString about = AppTexts::aboutText();
        QVERIFY(about.contains(QStringLiteral("href=\"") + AppTexts::siteUrl() + QStringLiteral("\"")));
        QVERIFY(about.contains(QStringLiteral("href=\"") + AppTexts::siteUrl(QStringLiteral("support"))));
        QVERIFY(!about.contains(QStringLiteral("example.org")));
    }

    // Settings stored on the way out.
    void storesOnExit()
    {
        {
            auto w = makeWindow();
            w->resize(900, 600);
        }
        QSettings s;
        QCOMPARE(s.value("version").toString(), QStringLiteral("7.01"));
        QCOMPARE(s.value("introVersion").toInt(), 1);
        QCOMPARE(s.value("mainwindow/size").toSize(), QSize(900, 600));
        QCOMPARE(s.value("mainwindow/mLastMCConfigXMLPath").toString(), QStringLiteral("./kelb_mcconf"));
    }

    // The window's periodic save writes the motor comparison page's paths.
    void pageStatesSaved()
    {
        auto w = makeWindow();
        w->showPage("Motor Analysis");
        auto *edit = w->findChild<QLineEdit *>("m1ConfFileEdit");
        QVERIFY(edit);
        edit->setText("/motors/a.xml");
        w->pollTimers()->savePageStates();
        QCOMPARE(QSettings().value("pagemotorcomparison/m1confpath").toString(), QStringLiteral("/motors/a.xml"));
    }
};

QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
