/*
 * Runs the whole QML shell inside the test process and drives it by object name: a test looks an
 * item up, calls its QML functions, sets properties or emits signals, then waits for the visible
 * effect. The far end of the link is one simulated board or a simulated CAN bus, so a test can
 * compare what the shell shows with what a controller really received. Before a test row runs, a
 * fresh settings store and a new shell are made; afterwards the link is closed and the shell
 * destroyed. Lookups go through the window pointer, so they need a started shell. Tests that
 * depend on a setting read at start-up destroy the shell, write the setting and start it again.
 */
#include "apptheme.h"
#include "commands.h"
#include "configparams.h"
#include "kelbinterface.h"
#include "kelbtestenv.h"
#include "linkbarrier.h"
#include "mobilesuite.h"
#include "qmlui.h"
#include "qmlwarnings.h"
#include "registerqmltypes.h"
#include "simcanbus.h"
#include "simpeer.h"
#include "utility.h"
#include "virtualkelb.h"
#include "windowsettle.h"

#include <QtCore/QDir>
#include <QtCore/QSettings>
#include <QtQml/QQmlApplicationEngine>
#include <QtQml/QQmlComponent>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickWindow>
#include <QtTest/QtTest>

#include <algorithm>
#include <memory>

// The mobile interface's start page, its settings dialog and the set-up
// wizards, in the running shell: on the simulated board, and on the
// simulated CAN bus for the wizards that walk several controllers.
class TestMobileStart : public QObject
{
    Q_OBJECT

private:
    // Handed to the process set-up once and kept as long as the test object, so the directory
    // outlasts the tests that run in it.
    QTemporaryDir mHome;
    // Replaced before each test row. Assigning the new directory deletes the previous one, which
    // keeps one row's settings out of the next.
    std::unique_ptr<QTemporaryDir> mStore;
    std::unique_ptr<QmlUi> mUi;
    // Borrowed from the engine's root objects and not owned here. It stops being valid when mUi is
    // reset, so it has to be cleared or found again after that.
    QQuickWindow *mWindow = nullptr;

    // Searches the window's object tree first, then from the parent of its content item. The
    // result is null when neither holds the name, which is normal while a Loader has not built its
    // item yet; tests that expect a late item repeat the lookup inside a wait.
    QObject *named(const QString &name) const
    {
        QObject *o = mWindow->findChild<QObject *>(name);
        if (!o) {
            // Popups of the window live in its overlay.
            o = mWindow->contentItem()->parent()->findChild<QObject *>(name);
        }
        return o;
    }
    QObject *startPage() const { return named(QStringLiteral("startPage")); }
    QObject *foc() const { return named(QStringLiteral("setupWizardFoc")); }
    QObject *input() const { return named(QStringLiteral("setupWizardInput")); }
    // Can be null, which is why cleanup() checks it before closing the link.
    KelbInterface *kelb() const { return QmlUi::kelbInstance(); }

    bool startUi()
    {
        // The new QmlUi is constructed before the assignment destroys an old one. Tests that
        // restart the shell therefore reset mUi first, so that two shells do not exist side by
        // side.
        mUi = std::make_unique<QmlUi>();
        if (!mUi->startMainUi()) {
            return false;
        }
        // The cast gives null if the first root object is not a window, and the return below then
        // reports a failed start instead of waiting.
        mWindow = qobject_cast<QQuickWindow *>(mUi->engine()->rootObjects().first());
        // The tab's page loads in the background (slowly under the
        // sanitizers, or with two cores shared by many suites).
        return mWindow
            && QTest::qWaitFor(
                   [this]() {
                       // The objects are looked up again on each poll because they appear while
                       // the wait runs. The page's parent is taken to be its Loader, whose status
                       // 1 is Loader.Ready, and both wizards must exist too, since the tests reach
                       // for them right after the start.
                       QObject *page = startPage();
                       QObject *loader = page ? page->parent() : nullptr;
                       return loader && loader->property("status").toInt() == 1 && foc() && input();
                   },
                   90000);
    }

    bool connectTo(quint16 port)
    {
        // An open port is not enough to go on: the wait also needs fwRx() to be true, and gives up
        // after 10 seconds. The result has to be checked by the caller.
        kelb()->connectTcp(QStringLiteral("127.0.0.1"), port);
        return QTest::qWaitFor([this]() { return kelb()->isPortConnected() && kelb()->fwRx(); }, 10000);
    }

    // Calls a function written in QML. Such functions take and return QVariant when their
    // parameters carry no type, so both are passed in that form to match the signature. An invalid
    // argument means "call without arguments", so an invalid QVariant cannot itself be passed on.
    static QVariant call(QObject *o, const char *function, const QVariant &arg = QVariant())
    {
        QVariant ret;
        const bool ok = arg.isValid()
            ? QMetaObject::invokeMethod(o, function, Q_RETURN_ARG(QVariant, ret), Q_ARG(QVariant, arg))
            : QMetaObject::invokeMethod(o, function, Q_RETURN_ARG(QVariant, ret));
        // A missing function does not fail the test here. It leaves a warning in the log and an
        // invalid return value, and the caller's next check shows the effect.
        if (!ok) {
            qWarning() << "no function" << function;
        }
        return ret;
    }

    // Emits the signal directly, with no mouse event or position. A disabled button would run its
    // handler too, so a test that cares about the enabled state checks it separately.
    static void click(QObject *button) { QMetaObject::invokeMethod(button, "clicked"); }

    // The wizard's question when it shows, answered; its text for checking.
    QString answer(const QString &wizard, bool accept, bool checked = true)
    {
        // The dialog's name is built from the wizard's: "focWizard" gives "focWizardQuestion", and
        // its tick box is "focWizardQuestionCheck".
        QObject *q = named(wizard + QStringLiteral("Question"));
        // Waits for the end of the opening transition. On a timeout the returned marker matches no
        // real title, so a caller that compares the text fails with a readable message.
        if (!q || !QTest::qWaitFor([q]() { return q->property("opened").toBool(); }, 20000)) {
            return QStringLiteral("<no question>");
        }
        // Read before answering, because one dialog object serves the wizard's successive
        // questions and its title may already belong to the next one afterwards.
        const QString text = q->property("title").toString();
        // Set before the answer, so the box has its final state when accept or reject is handled.
        named(wizard + QStringLiteral("QuestionCheck"))->setProperty("checked", checked);
        QMetaObject::invokeMethod(q, accept ? "accept" : "reject");
        return text;
    }

    // The label of the tick box the wizard's question shows, once it shows.
    QString questionTick(const QString &wizard)
    {
        QObject *q = named(wizard + QStringLiteral("Question"));
        if (!q || !QTest::qWaitFor([q]() { return q->property("opened").toBool(); }, 20000)) {
            return QStringLiteral("<no question>");
        }
        QObject *tick = named(wizard + QStringLiteral("QuestionCheck"));
        return tick->property("visible").toBool() ? tick->property("text").toString() : QStringLiteral("<none>");
    }

    // True when no other popup of the window is visible. It tests "visible" and not "opened", so a
    // popup still in its closing transition counts as shown. The class is matched by name because
    // QQuickPopup has no public header.
    bool onlyPopupShown(QObject *popup) const
    {
        const QList<QObject *> all = mWindow->contentItem()->parent()->findChildren<QObject *>();
        return std::none_of(all.begin(), all.end(), [popup](QObject *o) {
            return o != popup && o->inherits("QQuickPopup") && o->property("visible").toBool();
        });
    }

    static bool idle(QObject *wizard)
    {
        // Sees the end of work that is already marked busy; a wizard that has not started yet
        // passes at once. Tests therefore wait for the page change or answer the question first,
        // and then call this.
        return QTest::qWaitFor([wizard]() { return !wizard->property("busy").toBool(); }, 60000);
    }

    // The picture once the window is at rest.
    void shoot(const QString &name)
    {
        // Taken before the file name is built. A failed check in this helper leaves the helper
        // alone: the test is marked as failed but its remaining steps still run.
        const QImage image = windowsettle::settledWindow(mWindow);
        QDir().mkpath(QStringLiteral(FW_ARTIFACT_DIR));
        // The suffix follows the theme in force at this moment: "start" in the dark theme becomes
        // mobilestart_start_dark.png. Tests and rows that use the same name and theme write the
        // same file, so the picture of the last one run remains.
        QVERIFY(image.save(QStringLiteral(FW_ARTIFACT_DIR "/mobilestart_%1_%2.png")
                               .arg(name, Utility::isDarkMode() ? QStringLiteral("dark") : QStringLiteral("light"))));
    }

    // The colours and the control style the program starts with; a theme
    // chosen later reaches the controls through the window, as a restart
    // would give it to them.
    void useTheme(bool dark)
    {
        // The process-wide colours come first and need no window, so this part works before a
        // shell exists.
        Utility::setDarkMode(dark);
        applyThemeColors(dark);
        // With no window there are no controls to reach, as in init() and at the end of cleanup().
        if (!mWindow) {
            return;
        }
        // The Material theme is an attached property, which is reached most simply from QML. A
        // tiny component with one function sets it on the window, and the controls below inherit
        // it from there.
        QQmlComponent c(mUi->engine());
        c.setData("import QtQuick\nimport QtQuick.Controls.Material\n"
                  "QtObject { function apply(w, dark) { w.Material.theme = dark ? Material.Dark : Material.Light } }",
                  QUrl(QStringLiteral("qrc:/mobile/theme_in_test.qml")));
        // The caller owns what create() returns. It is null when the source does not compile, and
        // errorString() then says why.
        std::unique_ptr<QObject> setter(c.create());
        QVERIFY2(setter, qPrintable(c.errorString()));
        // Both arguments go in as QVariant because the QML function's parameters are untyped. The
        // call has finished when it returns, so the helper object can be destroyed right after it.
        QMetaObject::invokeMethod(setter.get(), "apply", Q_ARG(QVariant, QVariant::fromValue<QObject *>(mWindow)),
                                  Q_ARG(QVariant, dark));
    }

    // The tab a wizard's strip marks as the page shown.
    static int shownTab(QObject *tabs)
    {
        // A null strip ends the loop at once and gives -1, the same as a strip with no checked
        // tab, so a comparison with a page number fails in both cases.
        for (int i = 0; tabs && i < tabs->property("count").toInt(); ++i) {
            QQuickItem *b = nullptr;
            // itemAt is a C++ method of the tab bar that returns an item pointer, hence the typed
            // return value in place of the QVariant used for QML functions.
            QMetaObject::invokeMethod(tabs, "itemAt", Q_RETURN_ARG(QQuickItem *, b), Q_ARG(int, i));
            if (b && b->property("checked").toBool()) {
                return i;
            }
        }
        return -1;
    }

    // Reads the configuration held by the simulated controller itself and not the shell's copy, so
    // a value seen here has really crossed the link.
    static double mcParam(SimCanBus &bus, int id, const char *name)
    {
        return bus.node(id).kelb->mcConf()->getParamDouble(QLatin1String(name));
    }

private slots:
    void initTestCase()
    {
        // The directory has to exist before the process set-up is given its path.
        QVERIFY(mHome.isValid());
        mobilesuite::initProcess(mHome);
        applyThemeColors(false);
    }

    void init()
    {
        // The order matters: the store must be in place before the shell starts, because the shell
        // reads its settings then. mWindow is null at this point, so the theme call touches the
        // colours alone.
        mStore = mobilesuite::freshUserSettings();
        useTheme(false);
        QVERIFY(startUi());
    }

    void cleanup()
    {
        // Runs after a failed test too, which may have stopped with the link open or with CAN
        // forwarding on. Ending both here spares the tests from doing it on each way out.
        if (kelb()) {
            kelb()->disconnectPort();
            kelb()->commands()->setSendCan(false, -1);
        }
        // The shell goes first and the pointer is cleared next, so that useTheme() finds no window
        // and does not reach for a destroyed one. The theme call then undoes what a dark test left
        // in the process-wide colours.
        mUi.reset();
        mWindow = nullptr;
        useTheme(false);
    }

    // Without a link the wizards and board tools say why instead of opening.
    void refusedWithoutLink_data()
    {
        QTest::addColumn<QString>("tile");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("text");
        // The three wizards share this text word for word; the other two tools each name their own
        // purpose.
        const QString wizard
            = QStringLiteral("You are not connected to the KELB. Please connect in order to run this wizard.");
        QTest::newRow("motors") << "setupMotorsTile"
                                << "FOC Setup Wizard" << wizard;
        QTest::newRow("input") << "setupInputTile"
                               << "Input Setup Wizard" << wizard;
        QTest::newRow("imu") << "setupImuTile"
                             << "IMU Setup Wizard" << wizard;
        QTest::newRow("quick pair")
            << "quickPairTile"
            << "Quick Pair"
            << "You are not connected to the KELB. Please connect in order to quick pair an NRF-based remote.";
        QTest::newRow("directions") << "directionsTile"
                                    << "Directions"
                                    << "You are not connected to the KELB. Please connect in order to map directions.";
    }

    void refusedWithoutLink()
    {
        QFETCH(QString, tile);
        QFETCH(QString, title);
        QFETCH(QString, text);
        // One message dialog serves all the rows, so its title and text are what tells the
        // refusals apart.
        QObject *message = named(QStringLiteral("messageDialog"));
        QVERIFY(message);
        click(named(tile));
        QTRY_VERIFY_WITH_TIMEOUT(message->property("opened").toBool(), 20000);
        QCOMPARE(message->property("title").toString(), title);
        QCOMPARE(named(QStringLiteral("messageText"))->property("text").toString(), text);
        // "visible" is already true while a dialog is opening, so this also catches one that has
        // started to appear next to the message.
        QVERIFY(!named(QStringLiteral("focWizard"))->property("visible").toBool());
        QVERIFY(!named(QStringLiteral("inputWizard"))->property("visible").toBool());
        QVERIFY(!named(QStringLiteral("nrfDialog"))->property("visible").toBool());
        QVERIFY(!named(QStringLiteral("directionDialog"))->property("visible").toBool());
        // Backup and restore wait for a board and its custom configurations,
        // also once the turns the click put off have run.
        windowsettle::laterTurns();
        QVERIFY(!named(QStringLiteral("backupTile"))->property("enabled").toBool());
        QVERIFY(!named(QStringLiteral("restoreTile"))->property("enabled").toBool());
    }

    // The network status as the board sends it, and as a broken or hostile
    // board might: a wrong type shows "?" or no line, and the page goes on.
    void netStatusLines_data()
    {
        // The expected lines are the shown text split at its line breaks, so a row fixes the order
        // and the number of lines as well as their words.
        QTest::addColumn<QVariant>("status");
        QTest::addColumn<QStringList>("lines");
        // Mode 1 reads as "station" and the false hub as "no session". The map has no "modem" key
        // at all, which has to give the line for a board without one.
        const QVariantMap wifi{{"wifiMode", 1}, {"wifiUp", true}, {"wifiIp", "10.0.0.7"}, {"hub", false}};
        QTest::newRow("no modem field") << QVariant(wifi)
                                        << QStringList{"WiFi: station, connected 10.0.0.7", "Hub: no session",
                                                       "Cellular: none on this board"};
        // Extends a copy of the WiFi map, so the first two lines stay as they were. The numbers
        // show the formatting: 3.9 V is printed as 3.90 and 80.0 percent as 80.
        QVariantMap cell = wifi;
        cell.insert({{"modem", true},
                     {"modemState", "registered"},
                     {"modemFault", "SIM"},
                     {"operator", "Tele"},
                     {"access", "LTE-M"},
                     {"rsrp", -95},
                     {"rsrq", -10.5},
                     {"dataUp", true},
                     {"onlineSeconds", 42},
                     {"connects", 3},
                     {"drops", 1},
                     {"gnss", true},
                     {"gnssOn", true},
                     {"gnssFixes", 12},
                     {"gnssAgeSeconds", 4},
                     {"battery", true},
                     {"batteryVolts", 3.9},
                     {"batteryPercent", 80.0}});
        QTest::newRow("everything") << QVariant(
            cell) << QStringList{"WiFi: station, connected 10.0.0.7",   "Hub: no session",
                                 "Cellular: registered (SIM)",          "Network: Tele LTE-M",
                                 "Signal: -95 dBm RSRP, -10.5 dB RSRQ", "Data: up, 42 s; 3 connects, 1 drops",
                                 "GNSS: on, 12 fixes, last 4 s ago",    "Battery: 3.90 V, 80 %"};
        // Each wrong type has its own expected outcome. The text in "rsrp" makes the signal line
        // fall back to "rssi", giving "-70 dBm"; the number in "operator" drops the network line;
        // the text in "gnssAgeSeconds" drops the end of the GNSS line; the other bad numbers
        // become "?".
        QVariantMap wrong{{"wifiMode", "station"},
                          {"wifiUp", "yes"},
                          {"modem", true},
                          {"modemState", 7},
                          {"operator", 5},
                          {"rsrp", "strong"},
                          {"rssi", -70},
                          {"dataUp", true},
                          {"onlineSeconds", "long"},
                          {"connects", QVariantList{1}},
                          {"drops", QVariantMap{}},
                          {"gnss", true},
                          {"gnssFixes", "many"},
                          {"gnssAgeSeconds", "old"}};
        QTest::newRow("wrong types") << QVariant(wrong) << QStringList{"WiFi: ?, not connected",
                                                                       "Hub: no session",
                                                                       "Cellular: ?",
                                                                       "Signal: -70 dBm",
                                                                       "Data: up, ? s; ? connects, ? drops",
                                                                       "GNSS: off, ? fixes"};
        // Mode 9 has no name and shows "?". The modem flag is the string "true" and not a boolean,
        // so it counts as no modem.
        QTest::newRow("mode out of range")
            << QVariant(QVariantMap{{"wifiMode", 9}, {"modem", "true"}})
            << QStringList{"WiFi: ?, not connected", "Hub: no session", "Cellular: none on this board"};
        // Anything that is not a map gives no lines. The list row matters because a list is an
        // object in JavaScript too and could pass for a map.
        QTest::newRow("not a map") << QVariant(QStringLiteral("status")) << QStringList{};
        QTest::newRow("a list") << QVariant(QVariantList{1, 2}) << QStringList{};
    }

    void netStatusLines()
    {
        QFETCH(QVariant, status);
        QFETCH(QStringList, lines);
        // Calls the page's function directly, without a link, so the row tests the formatting
        // alone.
        call(startPage(), "updateNetStatus", status);
        const QString shown = named(QStringLiteral("netText"))->property("text").toString();
        // Splitting an empty string gives a list with one empty entry, so empty text is turned
        // into an empty list before the comparison.
        QCOMPARE(shown.isEmpty() ? QStringList{} : shown.split(QLatin1Char('\n')), lines);
        // Holds for the rows without lines too: a status that arrived shows the group even when
        // nothing in it could be read.
        QVERIFY(named(QStringLiteral("netGroup"))->property("visible").toBool());
    }

    // A board that never answers the network status request: the group
    // stays hidden; a status that arrives shows it, and a disconnect hides it.
    void netGroupFollowsTheBoard()
    {
        SimPeer peer;
        QVERIFY(peer.listenTcp());
        int asked = 0;
        // Connected before the link is opened, so a request sent during the connection is counted
        // as well. The first byte of an outgoing packet is its command number.
        connect(kelb()->commands(), &Commands::dataToSend, this, [&asked](QByteArray &data) {
            asked += !data.isEmpty() && quint8(data.at(0)) == COMM_GET_NET_STATUS ? 1 : 0;
        });
        // The peer answers enough for the connection to complete, so the page goes on to ask for
        // the status.
        QVERIFY(connectTo(peer.tcpPort()));
        QTRY_VERIFY2_WITH_TIMEOUT(asked >= 1,
                                  qPrintable(QStringLiteral("connected %1 visible %2")
                                                 .arg(startPage()->property("connected").toBool())
                                                 .arg(startPage()->property("visible").toBool())),
                                  20000);
        // Time for a reply the simulated board does not send: the board has
        // had the request, so a reply would be on its way back by now.
        QVERIFY(linkbarrier::peerHeardAllSent(kelb(), peer));
        QTest::qWait(300);
        QVERIFY(!named(QStringLiteral("netGroup"))->property("visible").toBool());

        // Emitting the signal stands in for a decoded reply. Mode 0 reads as "off", and the absent
        // "wifiUp" counts as not connected.
        emit kelb()->commands()->netStatusRx(QVariantMap{{"wifiMode", 0}});
        QTRY_VERIFY_WITH_TIMEOUT(named(QStringLiteral("netGroup"))->property("visible").toBool(), 20000);
        QCOMPARE(named(QStringLiteral("netText"))->property("text").toString().split('\n').first(),
                 QStringLiteral("WiFi: off, not connected"));
        kelb()->disconnectPort();
        QTRY_VERIFY_WITH_TIMEOUT(!named(QStringLiteral("netGroup"))->property("visible").toBool(), 20000);
    }

    // A tune typed with blanks and line breaks reaches the motor as the same
    // notes as the tune without them.
    void soundsTuneWithBlanks()
    {
        SimPeer peer;
        QVERIFY(peer.listenTcp());
        QVERIFY(connectTo(peer.tcpPort()));
        QStringList chunks;
        connect(kelb()->commands(), &Commands::dataToSend, this, [&chunks](QByteArray &data) {
            // The packet is one command byte followed by the expression as text. Zero characters
            // are removed, so a terminator cannot spoil the comparison of two expressions.
            if (!data.isEmpty() && quint8(data.at(0)) == COMM_LISP_SEND_REPL_CMD) {
                const QString expr = QString::fromUtf8(data.mid(1)).remove(QChar(0));
                // Other expressions sent over the same command are left out, and the lists hold
                // just what goes to the tone process.
                if (expr.startsWith(QLatin1String("(send fwk-tone-pid"))) {
                    chunks << expr;
                }
            }
        });
        QMetaObject::invokeMethod(named(QStringLiteral("soundsDialog")), "open");
        QObject *sounds = nullptr;
        // The dialog's content may be built after it opens, so the lookup is repeated and the
        // pointer is kept from the pass that succeeds.
        QTRY_VERIFY_WITH_TIMEOUT((sounds = named(QStringLiteral("sounds"))), 20000);
        QObject *player = named(QStringLiteral("tonePlayer"));
        QVERIFY(player);
        QList<QStringList> played;
        // The first tune has spaces, a line feed, a tab and a CR LF pair between its parts;
        // without them it is the second one.
        for (const char *tune : {" beep : d=4, o=5,\n b=200 :\tc,\r\nd , e ", "beep:d=4,o=5,b=200:c,d,e"}) {
            // Emptied before playing, so that the wait below reacts to this tune and not to the
            // one before.
            chunks.clear();
            named(QStringLiteral("tuneArea"))->setProperty("text", QString::fromLatin1(tune));
            call(sounds, "play");
            QTRY_VERIFY_WITH_TIMEOUT(!chunks.isEmpty(), 15000);
            // The tune is stopped as soon as something was sent. The next one starts only after
            // the player reports that it has ended, so the two do not mix in one list.
            call(sounds, "stop");
            QTRY_VERIFY_WITH_TIMEOUT(!player->property("playing").toBool(), 20000);
            played << chunks;
        }
        QCOMPARE(played.at(0), played.at(1));
        // Two equal lists could both hold something else, such as a stop command. This makes sure
        // that notes were sent.
        QVERIFY(played.at(0).first().contains(QLatin1String("fwk-tone-chunk")));
    }

    // The update channel is stored as the box says when the dialog closes.
    void settingsUpdateChannel()
    {
        // The dialog's functions belong to the item the Loader created, not to the Loader itself.
        QObject *settings = named(QStringLiteral("settingsLoader"))->property("item").value<QObject *>();
        QVERIFY(settings);
        QObject *dialog = named(QStringLiteral("settingsDialog"));
        // Three passes cover the change in both directions, and the later ones start from what the
        // pass before stored.
        for (const bool edge : {true, false, true}) {
            call(settings, "openDialog");
            QTRY_VERIFY_WITH_TIMEOUT(dialog->property("opened").toBool(), 20000);
            // At opening the box has to show the stored channel, which ties this pass to the
            // result of the last one.
            QCOMPARE(named(QStringLiteral("settingsEdge"))->property("checked").toBool(),
                     kelb()->updateChannel() == QLatin1String("edge"));
            // No "toggled" follows here, unlike for the dark mode box: this choice is read from
            // the box when the dialog closes, and closing by reject stores it too.
            named(QStringLiteral("settingsEdge"))->setProperty("checked", edge);
            QMetaObject::invokeMethod(dialog, "reject");
            QTRY_VERIFY_WITH_TIMEOUT(!dialog->property("visible").toBool(), 20000);
            QCOMPARE(kelb()->updateChannel(), edge ? QStringLiteral("edge") : QStringLiteral("stable"));
        }
        // Dark mode was not touched, so closing the dialog must not have brought up the question
        // about quitting.
        QVERIFY(!named(QStringLiteral("themeDialog"))->property("visible").toBool());
    }

    // Changing dark mode asks to quit; No keeps the application running and
    // the new theme is what the next start reads.
    void darkModeChangeAsks()
    {
        QObject *settings = named(QStringLiteral("settingsLoader"))->property("item").value<QObject *>();
        QObject *dialog = named(QStringLiteral("settingsDialog"));
        call(settings, "openDialog");
        QTRY_VERIFY_WITH_TIMEOUT(dialog->property("opened").toBool(), 20000);
        QObject *dark = named(QStringLiteral("settingsDark"));
        dark->setProperty("checked", true);
        // Setting "checked" from code does not emit "toggled", which is reserved for a user's
        // action. The handler hangs on that signal, so it is emitted by hand.
        QMetaObject::invokeMethod(dark, "toggled");
        // The mode changes at once, while the dialog is open; the question comes when the dialog
        // closes.
        QVERIFY(Utility::isDarkMode());
        shoot(QStringLiteral("settings"));
        QMetaObject::invokeMethod(dialog, "reject");
        QObject *theme = named(QStringLiteral("themeDialog"));
        QTRY_VERIFY_WITH_TIMEOUT(theme->property("opened").toBool(), 20000);
        QCOMPARE(theme->property("title").toString(), QStringLiteral("Theme Changed"));
        // Watches from before the answer. The later turns of the event loop give a quit that was
        // put off the chance to show itself before the count is compared.
        QSignalSpy quit(qApp, &QCoreApplication::aboutToQuit);
        QMetaObject::invokeMethod(theme, "reject");
        QTRY_VERIFY_WITH_TIMEOUT(!theme->property("visible").toBool(), 20000);
        windowsettle::laterTurns();
        QCOMPARE(quit.count(), 0);
        QVERIFY(mWindow->isVisible());
        QVERIFY(QSettings().value(QStringLiteral("darkMode")).toBool());
    }

    // A choice is on disk the moment it is made, with the dialog still
    // open: what a SIGTERM then leaves is what the next start reads.
    void choicesAreOnDiskWhenMade()
    {
        QObject *settings = named(QStringLiteral("settingsLoader"))->property("item").value<QObject *>();
        QObject *dialog = named(QStringLiteral("settingsDialog"));
        call(settings, "openDialog");
        QTRY_VERIFY_WITH_TIMEOUT(dialog->property("opened").toBool(), 20000);
        // Both values are the opposite of the current ones, so a file that was not written cannot
        // match by chance.
        const bool dark = !Utility::isDarkMode();
        const bool imperial = !kelb()->useImperialUnits();
        for (const auto &[name, on] : {std::pair{"settingsDark", dark}, std::pair{"settingsImperial", imperial}}) {
            QObject *box = named(QString::fromLatin1(name));
            QVERIFY(box);
            box->setProperty("checked", on);
            QMetaObject::invokeMethod(box, "toggled");
        }
        // A copy of the file as it is on disk now, read apart from this
        // process's own view of it.
        QTemporaryDir dir;
        // QSettings objects for one path share their data within a process, so opening the
        // original file could show values that are still in memory. A copy under another name is
        // read from the disk.
        const QString copy = dir.filePath(QStringLiteral("after-sigterm.conf"));
        // QFile::copy does not overwrite, which is no obstacle here because the directory is new.
        QVERIFY(QFile::copy(QSettings().fileName(), copy));
        QSettings onDisk(copy, QSettings::IniFormat);
        QCOMPARE(onDisk.value(QStringLiteral("darkMode")).toBool(), dark);
        QCOMPARE(onDisk.value(QStringLiteral("useImperialUnits")).toBool(), imperial);
        QVERIFY(dialog->property("opened").toBool());
        QMetaObject::invokeMethod(dialog, "reject");
        // The changed dark mode can bring up the quit question. If it is open already, it is
        // answered with No.
        if (QObject *theme = named(QStringLiteral("themeDialog")); theme->property("opened").toBool()) {
            QMetaObject::invokeMethod(theme, "reject");
        }
    }

    // The introduction: Next waits for each box, Finish marks it done.
    void introduction()
    {
        // The flag is read when the shell starts, so it is written after the old shell is gone and
        // before the new one exists.
        mUi.reset();
        QSettings().setValue(QStringLiteral("intro_done"), false);
        QVERIFY(startUi());
        QObject *wizard = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((wizard = named(QStringLiteral("introWizard"))) && wizard->property("opened").toBool(),
                                 20000);
        QObject *intro = named(QStringLiteral("introLoader"))->property("item").value<QObject *>();
        QObject *next = named(QStringLiteral("introWizardRight"));
        // The tab strip shows the page the wizard is on.
        QObject *tabs = named(QStringLiteral("introWizardTabs"));
        QVERIFY(!named(QStringLiteral("introText_wizard_startup_intro"))->property("text").toString().isEmpty());
        shoot(QStringLiteral("intro"));
        QCOMPARE(shownTab(tabs), 0);
        // Each pass goes to a page with a box: Next is off on arrival, works once the box is
        // ticked, and the next pass uses it to move on.
        for (const char *box : {"introAccept_wizard_startup_usage", "introAccept_wizard_startup_warranty"}) {
            QVERIFY(next->property("enabled").toBool());
            click(next);
            QVERIFY(!next->property("enabled").toBool());
            const int at = wizard->property("currentIndex").toInt();
            QCOMPARE(shownTab(tabs), at);
            // Calls the page's own function and so goes around the disabled button. The index has
            // to stay, which shows that the function checks the box itself.
            call(intro, "next");
            QCOMPARE(wizard->property("currentIndex").toInt(), at);
            named(QLatin1String(box))->setProperty("checked", true);
            QVERIFY(next->property("enabled").toBool());
        }
        // The last page has no box to wait for, and the same button now reads "Finish". Reaching
        // this page does not mark the introduction as done; the click on it does.
        click(next);
        QCOMPARE(next->property("text").toString(), QStringLiteral("Finish"));
        QVERIFY(!kelb()->isIntroDone());
        click(next);
        QTRY_VERIFY_WITH_TIMEOUT(!wizard->property("visible").toBool(), 20000);
        QVERIFY(kelb()->isIntroDone());
    }

    // Escape leaves a wizard from any of its pages, as its Cancel does (the
    // forwarding found at opening back); the introduction, which cannot be
    // left unfinished, asks instead.
    void escapeLeavesTheWizard_data()
    {
        // An empty "asked" means that Escape closes the wizard; any other text is the question
        // expected in its place.
        QTest::addColumn<QString>("wizard");
        QTest::addColumn<QString>("asked");
        QTest::newRow("motors") << "focWizard" << QString();
        QTest::newRow("input") << "inputWizard" << QString();
        QTest::newRow("introduction") << "introWizard"
                                      << "You must finish the introduction in order to use Fernwick Tool.";
    }

    void escapeLeavesTheWizard()
    {
        QFETCH(QString, wizard);
        QFETCH(QString, asked);
        // Declared outside the branches so that the board stays alive to the end of the test. The
        // introduction row does not listen on it.
        SimPeer peer;
        QObject *shown = nullptr;
        if (wizard == QLatin1String("introWizard")) {
            mUi.reset();
            QSettings().setValue(QStringLiteral("intro_done"), false);
            QVERIFY(startUi());
            QTRY_VERIFY_WITH_TIMEOUT((shown = named(wizard)) && shown->property("opened").toBool(), 20000);
        } else {
            QVERIFY(peer.listenTcp());
            QVERIFY(connectTo(peer.tcpPort()));
            // The state found at opening is "not forwarding", which is what the check after Escape
            // expects to find again.
            QVERIFY(!kelb()->commands()->getSendCan());
            // This local variable hides the member function of the same name, hence the
            // this->foc() further down.
            const bool foc = wizard == QLatin1String("focWizard");
            call(startPage(), foc ? "openFocWizard" : "openInputWizard");
            QTRY_VERIFY_WITH_TIMEOUT((shown = named(wizard)) && shown->property("opened").toBool(), 20000);
            // The two wizards open differently: the motor wizard asks about default parameters,
            // the input wizard scans the bus, and its bar stands at 100 when the scan is over.
            if (foc) {
                QCOMPARE(answer(wizard, false), QStringLiteral("Load Default Parameters"));
            } else {
                QTRY_COMPARE_WITH_TIMEOUT(named(QStringLiteral("inputScanBar"))->property("value").toInt(), 100, 20000);
            }
            QVERIFY(idle(shown));
            // Off the first page, where Escape is not the same as Cancel.
            call(foc ? this->foc() : input(), "next");
            QTRY_COMPARE_WITH_TIMEOUT(shown->property("currentIndex").toInt(), 1, 20000);
            QVERIFY(idle(shown));
        }
        // A box still fading out over the wizard takes the key, as it would
        // for a user who pressed it then.
        QTRY_VERIFY_WITH_TIMEOUT(onlyPopupShown(shown), 20000);
        // Key events go to the item with focus in an active window, so activation is requested
        // before the key is sent.
        mWindow->requestActivate();
        QTest::keyClick(mWindow, Qt::Key_Escape);
        if (asked.isEmpty()) {
            QTRY_VERIFY_WITH_TIMEOUT(!shown->property("visible").toBool(), 20000);
            QVERIFY(!kelb()->commands()->getSendCan());
        } else {
            QObject *question = named(wizard + QStringLiteral("Question"));
            QTRY_VERIFY_WITH_TIMEOUT(question->property("opened").toBool(), 20000);
            QCOMPARE(named(wizard + QStringLiteral("QuestionText"))->property("text").toString(), asked);
            // The question lies on top of the introduction, which must still be there behind it.
            QVERIFY(shown->property("visible").toBool());
        }
    }

    // The motor wizard on a battery board with two motor controllers behind
    // it: forwarding to the first, the gear ratio, the presets' changes on
    // every controller after a successful detection, and the forwarding
    // found at opening back when it closes.
    void motorWizardOnTheBus_data()
    {
        QTest::addColumn<int>("usage");
        QTest::addColumn<bool>("directDrive");
        QTest::addColumn<double>("gearRatio");
        QTest::addColumn<int>("sensorMode");
        // A motor current the absolute maximum does not cover is asked
        // about before detection writes the configuration.
        QTest::addColumn<bool>("currentAsked");
        // With pulleys of 13 and 36 teeth the expected ratio is 36 / 13, about 2.769. Direct drive
        // expects exactly 1. The sensor mode is expected to change from 0 to 4 in the first row
        // and to stay 0 in the second.
        QTest::newRow("E-Skate, pulleys") << 1 << false << 36.0 / 13.0 << 4 << false;
        QTest::newRow("Generic, direct drive, current asked") << 0 << true << 1.0 << 0 << true;
    }

    void motorWizardOnTheBus()
    {
        QFETCH(int, usage);
        QFETCH(bool, directDrive);
        QFETCH(double, gearRatio);
        QFETCH(int, sensorMode);
        QFETCH(bool, currentAsked);

        // The board on the link itself is a battery board, so the wizard has to look for motor
        // controllers on the bus.
        SimCanBus bus(HW_TYPE_KELB_BMS);
        for (const int id : {5, 7}) {
            ConfigParams *mc = bus.addNode(id).kelb->mcConf();
            // The values are chosen to be recognised later: the flag shows that the shell has read
            // a controller's configuration, and the 700 and the sensor mode 0 are the state before
            // the presets.
            mc->updateParamBool(QStringLiteral("foc_temp_comp"), true);
            mc->updateParamDouble(QStringLiteral("foc_openloop_rpm"), 700.0);
            mc->updateParamEnum(QStringLiteral("foc_sensor_mode"), 0);
            // Detection on the node answers with 0, which the wizard reports as "Success!".
            bus.node(id).detectAllResult = 0;
        }
        QVERIFY(bus.listen());
        // The CAN screen's own scan on connect ends its forwarding override
        // whenever it finishes; the wizard's forwarding is what is tested.
        kelb()->setScanCanOnConnect(false);
        QVERIFY(connectTo(bus.port()));
        QVERIFY(!kelb()->commands()->getSendCan());

        call(startPage(), "openFocWizard");
        QTRY_VERIFY_WITH_TIMEOUT(named(QStringLiteral("focWizard"))->property("opened").toBool(), 20000);
        // Checked before answering, because answer() closes the question.
        QCOMPARE(questionTick(QStringLiteral("focWizard")), QStringLiteral("<none>"));
        // Declined, so the values put on the nodes above are kept.
        QCOMPARE(answer(QStringLiteral("focWizard"), false), QStringLiteral("Load Default Parameters"));
        QVERIFY(idle(foc()));
        QVERIFY(kelb()->commands()->getSendCan());
        QCOMPARE(kelb()->commands()->getCanSendId(), 5);
        // The shell reads the forwarded controller's configuration.
        QTRY_VERIFY_WITH_TIMEOUT(kelb()->mcConfig()->getParamBool(QStringLiteral("foc_temp_comp")), 15000);
        // Remembered to show later that the battery page left it alone. It must be at least 1 for
        // that comparison to mean something.
        const int cells = kelb()->mcConfig()->getParamInt(QStringLiteral("si_battery_cells"));
        QVERIFY(cells >= 1);

        call(foc(), "applyUsage", usage);
        call(foc(), "selectMotor", 2); // Medium Outrunner
        QCOMPARE(foc()->property("openloopErpm").toDouble(), 700.0);
        // Decides the gear ratio that is written at the end: 1 when set, otherwise the ratio of
        // the pulleys.
        foc()->setProperty("directDrive", directDrive);
        shoot(QStringLiteral("focwizard_usage"));

        QCOMPARE(shownTab(named(QStringLiteral("focWizardTabs"))), 0);
        call(foc(), "next");
        QCOMPARE(foc()->property("currentIndex").toInt(), 1);
        QCOMPARE(shownTab(named(QStringLiteral("focWizardTabs"))), 1);
        shoot(QStringLiteral("focwizard_motor"));
        // Leaving the motor page asks first, and the page changes after the answer. Page 0 is the
        // usage, 1 the motor, 2 the battery, 3 the setup and 4 the result.
        call(foc(), "next");
        QCOMPARE(answer(QStringLiteral("focWizard"), true), QStringLiteral("Motor Selection"));
        QVERIFY(idle(foc()));
        QCOMPARE(foc()->property("currentIndex").toInt(), 2);
        // The simulated board reports 0 V: no cell count to guess, the
        // configured one stays and the configuration can still be written.
        QCOMPARE(kelb()->mcConfig()->getParamInt(QStringLiteral("si_battery_cells")), cells);
        shoot(QStringLiteral("focwizard_battery"));
        call(foc(), "next");
        QCOMPARE(answer(QStringLiteral("focWizard"), true), QStringLiteral("Battery Settings"));
        QCOMPARE(foc()->property("currentIndex").toInt(), 3);
        shoot(QStringLiteral("focwizard_setup"));
        if (currentAsked) {
            ConfigParams *mc = kelb()->mcConfig();
            // 140 A is below the 150 A maximum and is still asked about, so being lower is not
            // enough to pass without the question.
            mc->updateParamDouble(QStringLiteral("l_abs_current_max"), 150.0, foc());
            mc->updateParamDouble(QStringLiteral("l_current_max"), 140.0, foc());
            QObject *check = named(QStringLiteral("focCurrentCheckQuestion"));
            // Counted before the attempt, so that a refused one can be shown to have written
            // nothing.
            const int writes = bus.node(5).receivedCount(COMM_SET_MCCONF);
            call(foc(), "next");
            QTRY_VERIFY_WITH_TIMEOUT(check->property("opened").toBool(), 20000);
            QVERIFY(check->property("text").toString().startsWith(
                QStringLiteral("Motor Current Max is 140 A against Absolute Maximum Current 150 A")));
            QMetaObject::invokeMethod(check, "reject");
            QTRY_VERIFY_WITH_TIMEOUT(!check->property("visible").toBool(), 20000);
            // Proving that nothing was sent takes two steps: work that was put off gets its turn,
            // then the boards confirm that they have heard all that was sent. The alive messages
            // are summed over the local board and both nodes, because forwarding decides which of
            // them receives one.
            windowsettle::laterTurns();
            QVERIFY(linkbarrier::boardHeardAllSent(kelb(), [&bus]() {
                return bus.node(-1).receivedCount(COMM_SEND_ALIVE) + bus.node(5).receivedCount(COMM_SEND_ALIVE)
                    + bus.node(7).receivedCount(COMM_SEND_ALIVE);
            }));
            QVERIFY(!named(QStringLiteral("focWizardQuestion"))->property("opened").toBool());
            QCOMPARE(bus.node(5).receivedCount(COMM_SET_MCCONF), writes);
            // The refusal left the wizard on the same page, so the same step brings up the same
            // check, this time accepted.
            call(foc(), "next");
            QTRY_VERIFY_WITH_TIMEOUT(check->property("opened").toBool(), 20000);
            QMetaObject::invokeMethod(check, "accept");
        } else {
            call(foc(), "next");
        }
        // The question says what the tick box does before motors spin.
        QCOMPARE(questionTick(QStringLiteral("focWizard")), QStringLiteral("Detect all motors over CAN Bus"));
        // The tick is set, so node 7 is detected along with node 5 and both have to show the
        // changes below.
        QCOMPARE(answer(QStringLiteral("focWizard"), true, true), QStringLiteral("Detect FOC Parameters"));
        QObject *result = named(QStringLiteral("focResultDialog"));
        QTRY_VERIFY_WITH_TIMEOUT(result->property("opened").toBool(), 60000);
        QVERIFY(idle(foc()));
        QVERIFY2(foc()->property("detectionResult").toString().startsWith(QStringLiteral("Success!")),
                 qPrintable(foc()->property("detectionResult").toString()));
        QCOMPARE(foc()->property("currentIndex").toInt(), 4);
        // The result dialog lies over the wizard and is closed before the wizard takes its last
        // step.
        QMetaObject::invokeMethod(result, "accept");
        QTRY_VERIFY_WITH_TIMEOUT(!result->property("visible").toBool(), 20000);

        // 36 / 13 has no exact binary form, so the value read from the node is compared within
        // 1e-4.
        QVERIFY2(qAbs(mcParam(bus, 5, "si_gear_ratio") - gearRatio) < 1e-4,
                 qPrintable(QString::number(mcParam(bus, 5, "si_gear_ratio"))));
        for (const int id : {5, 7}) {
            // Half of the 700 both nodes started with, so an untouched configuration cannot pass
            // on either of them.
            QVERIFY2(qAbs(mcParam(bus, id, "foc_openloop_rpm") - 350.0) < 1e-3,
                     qPrintable(QString::number(mcParam(bus, id, "foc_openloop_rpm"))));
            QCOMPARE(bus.node(id).kelb->mcConf()->getParamEnum(QStringLiteral("foc_sensor_mode")), sensorMode);
        }

        // dialogClosed is looked up by its text because a signal declared in QML has no C++ member
        // to point to.
        QSignalSpy closed(foc(), SIGNAL(dialogClosed()));
        call(foc(), "next");
        QCOMPARE(closed.count(), 1);
        QTRY_VERIFY_WITH_TIMEOUT(!named(QStringLiteral("focWizard"))->property("visible").toBool(), 20000);
        QVERIFY(!kelb()->commands()->getSendCan());
    }

    // The input wizard skips Mapping both ways where there is nothing to map.
    void inputWizardPages_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("afterType");
        QTest::addColumn<int>("backFromSetup");
        // PPM and ADC go from page 1 to Mapping on page 2. NRF and nunchuk go straight to page 3,
        // and going back from there leads to page 1.
        QTest::newRow("PPM") << 0 << 2 << 2;
        QTest::newRow("NRF") << 1 << 3 << 1;
        QTest::newRow("ADC") << 2 << 2 << 2;
        QTest::newRow("nunchuk") << 3 << 3 << 1;
    }

    void inputWizardPages()
    {
        QFETCH(int, type);
        QFETCH(int, afterType);
        QFETCH(int, backFromSetup);
        SimPeer peer;
        QVERIFY(peer.listenTcp());
        QVERIFY(connectTo(peer.tcpPort()));
        call(startPage(), "openInputWizard");
        QTRY_VERIFY_WITH_TIMEOUT(input()->property("opened").toBool(), 20000);
        // A bar at 100 marks the end of the scan; the first step is taken after it.
        QTRY_COMPARE_WITH_TIMEOUT(named(QStringLiteral("inputScanBar"))->property("value").toInt(), 100, 20000);
        call(input(), "next");
        QTRY_COMPARE_WITH_TIMEOUT(input()->property("currentIndex").toInt(), 1, 20000);
        QVERIFY(idle(input()));
        input()->setProperty("typeIndex", type);
        call(input(), "next");
        QTRY_COMPARE_WITH_TIMEOUT(input()->property("currentIndex").toInt(), afterType, 20000);
        // Arriving on the setup page with this type opens the pairing question. It is declined so
        // that the wizard comes to rest.
        if (type == 1) {
            QCOMPARE(answer(QStringLiteral("inputWizard"), false), QStringLiteral("NRF Pairing"));
        }
        QVERIFY(idle(input()));
        if (afterType == 2) {
            call(input(), "next");
            QTRY_COMPARE_WITH_TIMEOUT(input()->property("currentIndex").toInt(), 3, 20000);
            QVERIFY(idle(input()));
        }
        // From page 3 the number of steps back depends on the type. PPM needs four: 3 to 2, 1, 0
        // and out. NRF needs three: 3 to 1, 0 and out.
        call(input(), "previous");
        QCOMPARE(input()->property("currentIndex").toInt(), backFromSetup);
        call(input(), "previous");
        call(input(), "previous");
        if (backFromSetup == 2) {
            call(input(), "previous");
        }
        QTRY_VERIFY_WITH_TIMEOUT(!input()->property("opened").toBool(), 20000);
    }

    // Finishing on a CAN node writes that node's app configuration there,
    // and the forwarding of the opening comes back, on or off.
    void inputWizardWritesTheNode_data()
    {
        QTest::addColumn<bool>("forwardedAtOpening");
        QTest::newRow("not forwarding") << false;
        QTest::newRow("forwarding to 7") << true;
    }

    void inputWizardWritesTheNode()
    {
        QFETCH(bool, forwardedAtOpening);
        SimCanBus bus;
        for (const int id : {5, 7}) {
            // The controller's number is stored in its own configuration, so the shell's copy
            // tells which controller it was read from.
            bus.addNode(id).kelb->appConf()->updateParamInt(QStringLiteral("controller_id"), id);
        }
        QVERIFY(bus.listen());
        // The CAN screen's own scan on connect ends its forwarding override
        // whenever it finishes; the wizard's forwarding is what is tested.
        kelb()->setScanCanOnConnect(false);
        QVERIFY(connectTo(bus.port()));
        if (forwardedAtOpening) {
            // Forwarding starts before the wizard opens, and the wait makes sure that the shell
            // has moved on to node 7 by then.
            kelb()->commands()->setSendCan(true, 7);
            // The shell reads the forwarded controller's app configuration.
            QTRY_COMPARE_WITH_TIMEOUT(kelb()->appConfig()->getParamInt(QStringLiteral("controller_id")), 7, 15000);
        }

        call(startPage(), "openInputWizard");
        // The tile waits while the wizard opens and scans.
        QVERIFY(!named(QStringLiteral("setupInputTile"))->property("enabled").toBool());
        QTRY_VERIFY_WITH_TIMEOUT(input()->property("opened").toBool(), 20000);
        QTRY_COMPARE_WITH_TIMEOUT(named(QStringLiteral("inputScanBar"))->property("value").toInt(), 100, 20000);
        QTRY_VERIFY_WITH_TIMEOUT(named(QStringLiteral("setupInputTile"))->property("enabled").toBool(), 20000);
        // The list's model is reached through its property, so the rows can be counted without
        // looking at the drawn items.
        auto *rows = named(QStringLiteral("inputControllerList"))->property("model").value<QAbstractItemModel *>();
        QVERIFY(rows);
        // Without forwarding the list holds three rows: the local board, then nodes 5 and 7. With
        // forwarding to 7 it holds that one alone. Row 1 is therefore node 5 in the first case and
        // row 0 is node 7 in the second.
        QCOMPARE(rows->rowCount(), forwardedAtOpening ? 1 : 3);
        const int pick = forwardedAtOpening ? 0 : 1;
        const int node = forwardedAtOpening ? 7 : 5;
        input()->setProperty("controllerIndex", pick);
        shoot(QStringLiteral("inputwizard_connection"));
        call(input(), "next");
        QTRY_COMPARE_WITH_TIMEOUT(input()->property("currentIndex").toInt(), 1, 20000);
        QVERIFY(idle(input()));
        QVERIFY(kelb()->commands()->getSendCan());
        QCOMPARE(kelb()->commands()->getCanSendId(), node);
        // Type 1 has nothing to map, so the wizard goes from page 1 to page 3.
        input()->setProperty("typeIndex", 1);
        shoot(QStringLiteral("inputwizard_type"));
        call(input(), "next");
        QTRY_COMPARE_WITH_TIMEOUT(input()->property("currentIndex").toInt(), 3, 20000);
        // Declines the pairing question that this type brings up.
        answer(QStringLiteral("inputWizard"), false);
        QVERIFY(idle(input()));
        shoot(QStringLiteral("inputwizard_setup"));
        click(named(QStringLiteral("inputWizardRight")));
        QTRY_VERIFY_WITH_TIMEOUT(!input()->property("opened").toBool(), 20000);
        QVERIFY(idle(input()));

        // The chosen node must have the new value, and the local board, node -1, must not. A
        // configuration sent without forwarding would end up on the local board and fail the
        // second check.
        QCOMPARE(bus.node(node).kelb->appConf()->getParamEnum(QStringLiteral("app_to_use")), 3);
        QVERIFY(bus.node(-1).kelb->appConf()->getParamEnum(QStringLiteral("app_to_use")) != 3);
        // During the wizard the forwarding went to the chosen node; closing has to bring back the
        // state from before it opened.
        QCOMPARE(kelb()->commands()->getSendCan(), forwardedAtOpening);
        if (forwardedAtOpening) {
            QCOMPARE(kelb()->commands()->getCanSendId(), 7);
        }
    }

    // On a window as narrow as the desktop's welcome panel every tab of the
    // wizard still reads whole.
    void wizardTabsReadWhole()
    {
        // Resized before the wizard opens, so that the tabs are laid out for this width.
        mWindow->resize(440, 800);
        SimPeer peer;
        QVERIFY(peer.listenTcp());
        QVERIFY(connectTo(peer.tcpPort()));
        call(startPage(), "openFocWizard");
        QTRY_VERIFY_WITH_TIMEOUT(named(QStringLiteral("focWizard"))->property("opened").toBool(), 20000);
        QObject *tabs = named(QStringLiteral("focWizardTabs"));
        QCOMPARE(tabs->property("count").toInt(), 5);
        for (int i = 0; i < 5; ++i) {
            QQuickItem *button = nullptr;
            QMetaObject::invokeMethod(tabs, "itemAt", Q_RETURN_ARG(QQuickItem *, button), Q_ARG(int, i));
            QVERIFY(button);
            auto *label = button->property("contentItem").value<QQuickItem *>();
            QVERIFY(label);
            // A label narrower than its implicit width would be cut or wrapped. Half a pixel is
            // allowed for fractional layout: with an implicit width of 80, a width of 79.6 passes
            // and 79.4 does not.
            QVERIFY2(label->width() + 0.5 >= label->implicitWidth(), qPrintable(button->property("text").toString()));
        }
        shoot(QStringLiteral("focwizard_narrow"));
        // The question has been open since the wizard appeared and is answered now, so that the
        // wizard can be left.
        QCOMPARE(answer(QStringLiteral("focWizard"), false), QStringLiteral("Load Default Parameters"));
        QVERIFY(idle(foc()));
        // Going back from the first page closes the wizard.
        call(foc(), "previous");
        QTRY_VERIFY_WITH_TIMEOUT(!foc()->property("opened").toBool(), 20000);
    }

    // The start page and the wizards as they look, in both themes.
    void screenshots_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }

    void screenshots()
    {
        QFETCH(bool, dark);
        mUi.reset();
        // Cleared so that the theme call below does not use the window of the shell just
        // destroyed.
        mWindow = nullptr;
        // The theme is set twice. This call gives the new shell its colours at the start; the one
        // after startUi() has a window and reaches the controls.
        useTheme(dark);
        QSettings().setValue(QStringLiteral("intro_done"), false);
        QVERIFY(startUi());
        useTheme(dark);
        QObject *intro = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((intro = named(QStringLiteral("introWizard"))) && intro->property("opened").toBool(),
                                 20000);
        shoot(QStringLiteral("intro"));
        QObject *introPage = named(QStringLiteral("introLoader"))->property("item").value<QObject *>();
        // Four steps lead through the introduction: to the usage page, to the warranty page, to
        // the last page and out. The two boxes are ticked on the way because the steps after them
        // are refused otherwise.
        call(introPage, "next");
        named(QStringLiteral("introAccept_wizard_startup_usage"))->setProperty("checked", true);
        shoot(QStringLiteral("intro_usage"));
        call(introPage, "next");
        named(QStringLiteral("introAccept_wizard_startup_warranty"))->setProperty("checked", true);
        call(introPage, "next");
        call(introPage, "next");
        QTRY_VERIFY_WITH_TIMEOUT(!intro->property("visible").toBool(), 20000);
        SimPeer peer;
        QVERIFY(peer.listenTcp());
        QVERIFY(connectTo(peer.tcpPort()));
        // The picture waits until the connection screen is gone and the backup tile is enabled, so
        // it shows the page of a fully connected board.
        QTRY_VERIFY_WITH_TIMEOUT(!named(QStringLiteral("connectScreenLoader"))->property("opened").toBool(), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(named(QStringLiteral("backupTile"))->property("enabled").toBool(), 15000);
        shoot(QStringLiteral("start"));
        QObject *settings = named(QStringLiteral("settingsLoader"))->property("item").value<QObject *>();
        call(settings, "openDialog");
        QTRY_VERIFY_WITH_TIMEOUT(named(QStringLiteral("settingsDialog"))->property("opened").toBool(), 20000);
        shoot(QStringLiteral("settings"));
        QMetaObject::invokeMethod(named(QStringLiteral("settingsDialog")), "reject");
        QTRY_VERIFY_WITH_TIMEOUT(!named(QStringLiteral("settingsDialog"))->property("visible").toBool(), 20000);

        call(startPage(), "openFocWizard");
        QTRY_VERIFY_WITH_TIMEOUT(named(QStringLiteral("focWizard"))->property("opened").toBool(), 20000);
        shoot(QStringLiteral("focwizard_first"));
        QCOMPARE(answer(QStringLiteral("focWizard"), false), QStringLiteral("Load Default Parameters"));
        QVERIFY(idle(foc()));
        shoot(QStringLiteral("focwizard_usage"));
        call(foc(), "next");
        shoot(QStringLiteral("focwizard_motor"));
        // Changes what the motor page shows, hence a second picture of the same page.
        foc()->setProperty("overrideMotor", true);
        shoot(QStringLiteral("focwizard_motor_override"));
        // Two steps back from page 1: to page 0, then out of the wizard.
        call(foc(), "previous");
        call(foc(), "previous");
        QTRY_VERIFY_WITH_TIMEOUT(!foc()->property("opened").toBool(), 20000);

        call(startPage(), "openInputWizard");
        QTRY_VERIFY_WITH_TIMEOUT(input()->property("opened").toBool(), 20000);
        QTRY_COMPARE_WITH_TIMEOUT(named(QStringLiteral("inputScanBar"))->property("value").toInt(), 100, 20000);
        shoot(QStringLiteral("inputwizard_connection"));
        call(input(), "next");
        QTRY_COMPARE_WITH_TIMEOUT(input()->property("currentIndex").toInt(), 1, 20000);
        QVERIFY(idle(input()));
        shoot(QStringLiteral("inputwizard_type"));
        // As with the motor wizard, the first step returns to page 0 and the second closes the
        // wizard.
        call(input(), "previous");
        call(input(), "previous");
        QTRY_VERIFY_WITH_TIMEOUT(!input()->property("opened").toBool(), 20000);
    }
};

// Supplies main(), which creates the application and runs the test slots. The class with Q_OBJECT
// is defined in a source file and not in a header, so moc's output is included below, after the
// class is complete.
QTEST_MAIN(TestMobileStart)
#include "tst_mobilestart.moc"
