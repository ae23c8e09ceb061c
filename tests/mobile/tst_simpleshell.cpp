#include "boardcodeview.h"
#include "commands.h"
#include "kelbinterface.h"
#include "kelbtestenv.h"
#include "qmlui.h"
#include "qmlwarnings.h"
#include "qmlwindowcapture.h"
#include "registerqmltypes.h"
#include "simcanbus.h"
#include "windowsettle.h"

#include <QtCore/QDir>
#include <QtCore/QPointer>
#include <QtCore/QSettings>
#include <QtCore/QTemporaryDir>
#include <QtQml/QQmlApplicationEngine>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickWindow>
#include <QtQuickTest/quicktest.h>
#include <QtTest/QtTest>

#include <algorithm>
#include <memory>

// The simple interface's window on the simulated CAN bus: the sidebar rule,
// what it polls on which page and through which controller, the boot screen
// and the preview notice as links come and go, dimming, the package pages
// behind the rider's consent, and the switch from the mobile interface.
class TestSimpleShell : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir mHome;
    std::unique_ptr<QTemporaryDir> mStore;
    std::unique_ptr<SimCanBus> mBus;
    std::unique_ptr<QmlUi> mUi;
    QQuickWindow *mWindow = nullptr;

    // Starts an interface linked to a bus whose connected board has the
    // given hardware type, with these CAN nodes behind it.
    bool startShell(bool simple, int connectedType = HW_TYPE_KELB, const QList<int> &nodes = {})
    {
        QSettings().setValue(QStringLiteral("simpleUi"), simple);
        mBus = std::make_unique<SimCanBus>(connectedType);
        for (int id : nodes) {
            mBus->addNode(id);
        }
        if (!mBus->listen()) {
            return false;
        }
        const quint16 port = mBus->port();
        QmlUi::setKelbPreparer([port](KelbInterface *kelb) {
            kelb->setSkipTestNotice(true);
            kelb->connectTcp(QStringLiteral("127.0.0.1"), port);
        });
        mUi = std::make_unique<QmlUi>();
        if (!mUi->startMainUi()) {
            return false;
        }
        mWindow = qobject_cast<QQuickWindow *>(mUi->engine()->rootObjects().last());
        return mWindow != nullptr;
    }

    KelbInterface *kelb() const { return QmlUi::kelbInstance(); }
    // Items a repeater or a loader made are items of the scene, not
    // children of the objects that made them.
    static QObject *findNamed(QObject *from, const QString &name)
    {
        if (from->objectName() == name) {
            return from;
        }
        if (QObject *child = from->findChild<QObject *>(name)) {
            return child;
        }
        if (auto *item = qobject_cast<QQuickItem *>(from)) {
            for (QQuickItem *c : item->childItems()) {
                if (QObject *found = findNamed(c, name)) {
                    return found;
                }
            }
        }
        return nullptr;
    }
    QObject *named(const QString &name) const
    {
        QObject *found = mWindow->findChild<QObject *>(name);
        return found ? found : findNamed(mWindow->contentItem(), name);
    }
    bool linkUp() const { return kelb() && kelb()->isPortConnected() && kelb()->fwRx(); }

    void stopShell()
    {
        if (kelb()) {
            kelb()->disconnectPort();
        }
        // Pages still loading in the background go with their engine only
        // once they are made.
        if (mWindow) {
            QTRY_VERIFY_WITH_TIMEOUT(windowsettle::loadsDone(mWindow), 20000);
        }
        mUi.reset();
        mBus.reset();
        mWindow = nullptr;
    }

    // The polled requests as the tool sends them (a forwarded one keeps its
    // 22 <id> in front), from now until stopped.
    struct Polls
    {
        QStringList seen;
        QMetaObject::Connection c;
    };
    void record(Polls &p)
    {
        p.seen.clear();
        QObject::disconnect(p.c);
        p.c = connect(kelb()->commands(), &Commands::dataToSend, this, [&p](QByteArray &data) {
            static const QList<quint8> polled = {COMM_GET_VALUES_SETUP, COMM_GET_DECODED_ADC, COMM_BMS_GET_VALUES};
            const bool forwarded = data.size() >= 3 && quint8(data.at(0)) == COMM_FORWARD_CAN;
            const quint8 id = data.isEmpty() ? 0 : quint8(data.at(forwarded ? 2 : 0));
            if (!data.isEmpty() && polled.contains(id)) {
                p.seen << QString::fromLatin1(data.left(forwarded ? 3 : 1).toHex(' '));
            }
        });
    }

    // The window's own 100 ms clock (the timer that follows the screen's
    // orientation, running always): ticks of it are poll intervals that
    // have passed on the window's own event loop, however slow the machine.
    QObject *windowClock() const
    {
        const QList<QObject *> all = mWindow->findChildren<QObject *>();
        for (QObject *o : all) {
            if (o->inherits("QQmlTimer") && o->objectName().isEmpty() && o->property("interval").toInt() == 100
                && o->property("repeat").toBool() && o->property("running").toBool()) {
                return o;
            }
        }
        return nullptr;
    }
    bool windowTicks(int n)
    {
        QObject *clock = windowClock();
        if (!clock) {
            return false;
        }
        QSignalSpy ticks(clock, SIGNAL(triggered()));
        return QTest::qWaitFor([&ticks, n]() { return ticks.size() >= n; }, 20000);
    }

    void resize(int width, int height)
    {
        mWindow->resize(width, height);
        QCoreApplication::processEvents();
    }

    bool call(QObject *o, const char *method) { return QMetaObject::invokeMethod(o, method); }

private slots:
    void initTestCase()
    {
        QVERIFY(mHome.isValid());
        qputenv("HOME", mHome.path().toLocal8Bit());
        registerQmlTypes();
        QmlUi::registerInterfaceSingletons();
    }

    void init()
    {
        mStore = kelbtest::freshSettings();
        QSettings().setValue(QStringLiteral("intro_done"), true);
        QSettings().setValue(QStringLiteral("scanCanOnConnect"), false);
        QSettings().setValue(QStringLiteral("appUpdateCheck"), false);
        QSettings().setValue(QStringLiteral("simple/previewSeen"), 1);
        qmlwarnings::failOnQmlWarnings();
    }

    void cleanup() { stopShell(); }

    // From 900 px a sidebar of 220 px; the page area starts right of it.
    // "Packages" shows only while the board has a package page.
    void sidebarFromNinehundred_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("wide");
        QTest::newRow("900") << 900 << true;
        QTest::newRow("899") << 899 << false;
        QTest::newRow("1280") << 1280 << true;
        QTest::newRow("500") << 500 << false;
    }
    void sidebarFromNinehundred()
    {
        QFETCH(int, width);
        QFETCH(bool, wide);
        QVERIFY(startShell(true));
        resize(width, 800);
        auto *sidebar = qobject_cast<QQuickItem *>(named(QStringLiteral("sidebar")));
        auto *area = qobject_cast<QQuickItem *>(named(QStringLiteral("pageArea")));
        QVERIFY(sidebar && area);
        QTRY_COMPARE_WITH_TIMEOUT(sidebar->isVisible(), wide, 20000);
        QCOMPARE(area->x(), wide ? 220.0 : 0.0);
        QCOMPARE(sidebar->width(), wide ? 220.0 : 0.0);
        QCOMPARE(mWindow->property("sidebarWidth").toInt(), wide ? 220 : 0);
        if (!wide) {
            return;
        }
        auto *packages = qobject_cast<QQuickItem *>(named(QStringLiteral("side_packages")));
        QVERIFY(packages);
        QObject *home = named(QStringLiteral("simpleHome"));
        home->setProperty("packagePages", 0);
        QTRY_VERIFY_WITH_TIMEOUT(!packages->isVisible(), 20000);
        home->setProperty("packagePages", 2);
        QTRY_VERIFY_WITH_TIMEOUT(packages->isVisible(), 20000);
    }

    // Every 100 ms while home, dash or dyno shows: values on home and dyno,
    // with the inputs and the battery on the dash, wrapped for a live
    // controller behind the link, nothing without one or elsewhere.
    void pollingByPage_data()
    {
        QTest::addColumn<int>("connectedType");
        QTest::addColumn<QList<int>>("nodes");
        QTest::addColumn<QString>("page");
        QTest::addColumn<QStringList>("perPoll");
        const QList<int> none;
        const QList<int> five{5};
        QTest::newRow("home") << int(HW_TYPE_KELB) << none << "home" << QStringList{"2f"};
        QTest::newRow("dash") << int(HW_TYPE_KELB) << none << "dash" << QStringList{"2f", "20", "60"};
        QTest::newRow("dyno") << int(HW_TYPE_KELB) << none << "dyno" << QStringList{"2f"};
        QTest::newRow("health") << int(HW_TYPE_KELB) << none << "health" << QStringList{};
        QTest::newRow("riding") << int(HW_TYPE_KELB) << none << "riding" << QStringList{};
        QTest::newRow("home through CAN 5") << int(HW_TYPE_KELB_BMS) << five << "home" << QStringList{"22 05 2f"};
        QTest::newRow("dash through CAN 5")
            << int(HW_TYPE_KELB_BMS) << five << "dash" << QStringList{"22 05 2f", "22 05 20", "22 05 60"};
        QTest::newRow("no controller") << int(HW_TYPE_KELB_BMS) << none << "home" << QStringList{};
    }
    void pollingByPage()
    {
        QFETCH(int, connectedType);
        QFETCH(QList<int>, nodes);
        QFETCH(QString, page);
        QFETCH(QStringList, perPoll);
        QVERIFY(startShell(true, connectedType, nodes));
        QTRY_VERIFY_WITH_TIMEOUT(linkUp(), 10000);
        // Finds the live controller once, as the first poll would.
        const int live = kelb()->liveController();
        QCOMPARE(live, nodes.isEmpty() ? (connectedType == HW_TYPE_KELB ? -1 : -2) : nodes.first());
        mWindow->setProperty("page", page);
        Polls p;
        record(p);
        if (perPoll.isEmpty()) {
            // Six poll intervals on the window's own clock.
            QVERIFY(windowTicks(6));
            QCOMPARE(p.seen, QStringList());
            return;
        }
        // A request still unanswered is not sent again until it times out,
        // so each poll asks for all but not every one goes out each time.
        QTRY_VERIFY_WITH_TIMEOUT(
            p.seen.count(perPoll.first()) >= 3
                && std::all_of(perPoll.begin(), perPoll.end(), [&p](const QString &r) { return p.seen.contains(r); }),
            10000);
        disconnect(p.c);
        for (const QString &r : p.seen) {
            QVERIFY2(perPoll.contains(r), qPrintable(r));
        }
        QVERIFY(!kelb()->canTmpOverrideActive());
    }

    // While another job forwards to one controller after another, the poll
    // stays out of its way, and comes back once it ends.
    void pollingWaitsForAnOverride()
    {
        QVERIFY(startShell(true, HW_TYPE_KELB, {5}));
        QTRY_VERIFY_WITH_TIMEOUT(linkUp(), 10000);
        QCOMPARE(kelb()->liveController(), -1);
        kelb()->canTmpOverride(true, 5);
        Polls p;
        record(p);
        // Six poll intervals on the window's own clock.
        QVERIFY(windowTicks(6));
        QCOMPARE(p.seen, QStringList());
        kelb()->canTmpOverrideEnd();
        QTRY_VERIFY_WITH_TIMEOUT(p.seen.contains(QStringLiteral("2f")), 20000);
        disconnect(p.c);
    }

    // A link coming up plays the boot screen, before a due preview notice;
    // with showBoot off no boot; a link lost and regained plays it again.
    void bootAndNotice()
    {
        QSettings().setValue(QStringLiteral("simple/previewSeen"), 0);
        QVERIFY(startShell(true));
        QObject *boot = named(QStringLiteral("bootLoader"));
        QObject *preview = named(QStringLiteral("previewLoader"));
        QVERIFY(boot && preview);
        QTRY_VERIFY_WITH_TIMEOUT(mWindow->property("booting").toBool(), 10000);
        QVERIFY(boot->property("active").toBool());
        QVERIFY(!preview->property("active").toBool());
        QObject *screen = named(QStringLiteral("simpleBoot"));
        QVERIFY(screen);
        QVERIFY(call(screen, "finish"));
        QVERIFY(!mWindow->property("booting").toBool());
        QTRY_VERIFY_WITH_TIMEOUT(preview->property("active").toBool(), 20000);
        QVERIFY(call(named(QStringLiteral("previewAccept")), "clicked"));
        QTRY_VERIFY_WITH_TIMEOUT(!preview->property("active").toBool(), 20000);
        QVERIFY(!mWindow->property("previewDue").toBool());

        // Lost and regained.
        kelb()->disconnectPort();
        QTRY_VERIFY_WITH_TIMEOUT(!mWindow->property("connected").toBool(), 20000);
        QVERIFY(mWindow->property("connectOpen").toBool());
        kelb()->connectTcp(QStringLiteral("127.0.0.1"), mBus->port());
        QTRY_VERIFY_WITH_TIMEOUT(mWindow->property("booting").toBool(), 10000);
        QVERIFY(!mWindow->property("connectOpen").toBool());
        QVERIFY(call(named(QStringLiteral("simpleBoot")), "finish"));

        mWindow->setProperty("showBoot", false);
        kelb()->disconnectPort();
        QTRY_VERIFY_WITH_TIMEOUT(!mWindow->property("connected").toBool(), 20000);
        kelb()->connectTcp(QStringLiteral("127.0.0.1"), mBus->port());
        QTRY_VERIFY_WITH_TIMEOUT(mWindow->property("connected").toBool(), 10000);
        windowsettle::laterTurns();
        QVERIFY(!mWindow->property("booting").toBool());
        QVERIFY(!boot->property("active").toBool());
    }

    // The stored dimming, clamped to 0.85; none at 0.
    void dimming_data()
    {
        QTest::addColumn<double>("dim");
        QTest::addColumn<double>("drawn");
        QTest::newRow("0.9") << 0.9 << 0.85;
        QTest::newRow("0.4") << 0.4 << 0.4;
        QTest::newRow("0") << 0.0 << 0.0;
    }
    void dimming()
    {
        QFETCH(double, dim);
        QFETCH(double, drawn);
        QSettings().setValue(QStringLiteral("simple/dim"), dim);
        QVERIFY(startShell(true));
        auto *dimmer = qobject_cast<QQuickItem *>(named(QStringLiteral("dimmer")));
        QVERIFY(dimmer);
        QCOMPARE(dimmer->opacity(), drawn);
        QCOMPARE(dimmer->isVisible(), drawn > 0.0);
        QVERIFY(!dimmer->isEnabled());
    }

    // Every page of the sidebar but home (the shell's own) loads its own file
    // when chosen and is let go again when another is chosen.
    void everyPageLoadsItsOwnFile()
    {
        QVERIFY(startShell(true));
        const QList<QPair<const char *, const char *>> pages{
            {"dash", "SimpleDash.qml"},        {"dyno", "SimpleDyno.qml"},     {"setup", "SimpleSetup.qml"},
            {"riding", "SimpleRiding.qml"},    {"health", "SimpleHealth.qml"}, {"rides", "SimpleRides.qml"},
            {"packages", "SimplePackages.qml"}};
        for (const auto &[key, file] : pages) {
            mWindow->setProperty("page", QString::fromLatin1(key));
            QObject *loader = named(QStringLiteral("page_%1").arg(QLatin1String(key)));
            QVERIFY2(loader, key);
            QTRY_VERIFY_WITH_TIMEOUT(loader->property("item").value<QObject *>(), 20000);
            QVERIFY2(loader->property("source").toUrl().toString().endsWith(QLatin1String(file)), key);
            mWindow->setProperty("page", QStringLiteral("home"));
            QTRY_VERIFY_WITH_TIMEOUT(!loader->property("item").value<QObject *>(), 20000);
        }
    }

    // The overlay speedo on a desktop: shown over a live link it is one
    // window of its own (the pill by default), gone again when hidden; its
    // "×" hides the speedo.
    void speedoMakesOneWindow()
    {
        QVERIFY(startShell(true));
        QTRY_VERIFY_WITH_TIMEOUT(linkUp(), 10000);
        const int windows = int(QGuiApplication::topLevelWindows().size());
        QVERIFY(call(mWindow, "toggleSpeedo"));
        QObject *speedo = mWindow->property("speedo").value<QObject *>();
        QVERIFY(speedo->property("showing").toBool());
        QObject *loader = named(QStringLiteral("speedoWindow"));
        QTRY_VERIFY_WITH_TIMEOUT(loader->property("item").value<QObject *>(), 20000);
        auto *pill = qobject_cast<QWindow *>(loader->property("item").value<QObject *>());
        QVERIFY(pill);
        QCOMPARE(pill->title(), QStringLiteral("Fernwick speedo"));
        QCOMPARE(int(QGuiApplication::topLevelWindows().size()), windows + 1);
        QVERIFY(QMetaObject::invokeMethod(pill, "closeRequested"));
        QVERIFY(!speedo->property("showing").toBool());
        QTRY_VERIFY_WITH_TIMEOUT(!loader->property("item").value<QObject *>(), 20000);
        QTRY_COMPARE_WITH_TIMEOUT(int(QGuiApplication::topLevelWindows().size()), windows, 20000);
    }

    // A board's package page runs only after the rider said yes; a no keeps
    // it from running and ends the link, as for the board's own interface.
    void packagePageAsksFirst_data()
    {
        QTest::addColumn<bool>("yes");
        QTest::newRow("yes") << true;
        QTest::newRow("no") << false;
    }
    void packagePageAsksFirst()
    {
        QFETCH(bool, yes);
        QVERIFY(startShell(true));
        QTRY_VERIFY_WITH_TIMEOUT(linkUp(), 10000);
        mWindow->setProperty("page", QStringLiteral("packages"));
        QTRY_VERIFY_WITH_TIMEOUT(named(QStringLiteral("simplePackages")), 20000);
        QObject *page = named(QStringLiteral("simplePackages"));
        page->setProperty("names", QStringList{QStringLiteral("Lights")});
        page->setProperty("sources", QStringList{QStringLiteral("import QtQuick\nItem { objectName: \"lights\" }")});
        QVERIFY(QMetaObject::invokeMethod(page, "open", Q_ARG(QVariant, 0)));
        QObject *ask = named(QStringLiteral("packageAsk"));
        QVERIFY(ask);
        QTRY_VERIFY_WITH_TIMEOUT(ask->property("opened").toBool(), 20000);
        QVERIFY(page->property("openUi").value<QObject *>() == nullptr);
        QVERIFY(!mWindow->findChild<QObject *>(QStringLiteral("lights")));
        QVERIFY(QMetaObject::invokeMethod(ask, yes ? "accept" : "reject"));
        if (yes) {
            QTRY_VERIFY_WITH_TIMEOUT(page->property("openUi").value<QObject *>(), 20000);
            QCOMPARE(page->property("openUi").value<QObject *>()->objectName(), QStringLiteral("SimplePkg0"));
            QVERIFY(kelb()->isPortConnected());
        } else {
            QTRY_VERIFY_WITH_TIMEOUT(!kelb()->isPortConnected(), 20000);
            QVERIFY(page->property("openUi").value<QObject *>() == nullptr);
        }
    }

    // The package page's area takes a click and a key once after every
    // resize of the window, its width and height swapped among them.
    void packageAreaTakesInputAfterResizes()
    {
        QVERIFY(startShell(true));
        QTRY_VERIFY_WITH_TIMEOUT(linkUp(), 10000);
        QStringList said;
        // Heard only while this test runs: the board\'s code goes on talking after it.
        QObject listening;
        connect(kelb(), &KelbInterface::statusMessage, &listening, [&said](const QString &m) { said << m; });
        // The start's boot screen stands in front of every page until it ends.
        mWindow->setProperty("booting", false);
        mWindow->setProperty("page", QStringLiteral("packages"));
        QTRY_VERIFY_WITH_TIMEOUT(named(QStringLiteral("simplePackages")), 20000);
        QObject *page = named(QStringLiteral("simplePackages"));
        page->setProperty("names", QStringList{QStringLiteral("Pad")});
        page->setProperty("sources",
                          QStringList{QStringLiteral(
                              "import QtQuick\nItem { anchors.fill: parent; property int n: 0\n"
                              " MouseArea { anchors.fill: parent; onClicked: { n += 1; input.forceActiveFocus();"
                              " KelbIf.emitStatusMessage('pad ' + n, true) } }\n"
                              " TextInput { id: input; width: 100; height: 30;"
                              " onTextChanged: KelbIf.emitStatusMessage('pad typed ' + text, true) } }")});
        QVERIFY(QMetaObject::invokeMethod(page, "open", Q_ARG(QVariant, 0)));
        QObject *ask = named(QStringLiteral("packageAsk"));
        QVERIFY(ask);
        QTRY_VERIFY_WITH_TIMEOUT(ask->property("opened").toBool(), 20000);
        QVERIFY(QMetaObject::invokeMethod(ask, "accept"));
        QTRY_VERIFY_WITH_TIMEOUT(page->property("openUi").value<QObject *>(), 20000);
        auto *pad = qobject_cast<BoardCodeView *>(page->property("openUi").value<QObject *>());
        QVERIFY(pad);
        QTRY_VERIFY_WITH_TIMEOUT(pad->framesShown() > 0, 10000);
        QString typed;
        for (int round = 1; round <= 20; ++round) {
            const QSize size = round == 10 ? QSize(mWindow->height(), mWindow->width())
                                           : QSize(700 + (round % 4) * 40, 420 + (round % 3) * 30);
            mWindow->resize(size);
            // The window follows its orientation on a 100 ms timer: two of
            // its ticks, then the layouts it changed.
            QVERIFY(windowTicks(2));
            QVERIFY(QQuickTest::qWaitForPolish(mWindow, 20000));
            const QPoint at = pad->mapToScene(QPointF(pad->width() / 2, pad->height() / 2)).toPoint();
            QTest::mouseClick(mWindow, Qt::LeftButton, Qt::NoModifier, at);
            QTRY_VERIFY2_WITH_TIMEOUT(said.contains(QStringLiteral("pad %1").arg(round)), qPrintable(said.join(u',')),
                                      20000);
            QTest::keyClick(mWindow, Qt::Key_A);
            typed += u'a';
            QTRY_VERIFY2_WITH_TIMEOUT(said.contains(QStringLiteral("pad typed ") + typed), qPrintable(said.join(u',')),
                                      20000);
        }
        QVERIFY(!said.contains(QStringLiteral("pad 21")));
        // Evidence: the package's page after the last turn, as it was drawn.
        QDir().mkpath(QStringLiteral(FW_ARTIFACT_DIR));
        mWindow->grabWindow().save(QStringLiteral(FW_ARTIFACT_DIR "/simple_package_after_resizes.png"));
    }

    // The mobile drawer's "Simple interface (preview)" opens this window on
    // the same link and stores the choice.
    void drawerSwitchesOnTheSameLink()
    {
        QVERIFY(startShell(false));
        QTRY_VERIFY_WITH_TIMEOUT(linkUp(), 10000);
        QPointer<KelbInterface> k = kelb();
        QPointer<QObject> mobile = mWindow;
        int drops = 0;
        // The counter lives on this function's stack: the connection ends
        // with it, before later tests' links come and go.
        QObject counting;
        connect(k.data(), &KelbInterface::portConnectedChanged, &counting,
                [&drops, k]() { drops += k && !k->isPortConnected() ? 1 : 0; });
        QObject *button = named(QStringLiteral("simpleUiButton"));
        QVERIFY(button);
        QVERIFY(call(button, "clicked"));
        QTRY_VERIFY_WITH_TIMEOUT(mobile.isNull(), 20000);
        mWindow = qobject_cast<QQuickWindow *>(mUi->engine()->rootObjects().last());
        QCOMPARE(mWindow->objectName(), QStringLiteral("simpleWindow"));
        QCOMPARE(kelb(), k.data());
        QVERIFY(k->isPortConnected());
        QCOMPARE(drops, 0);
        QVERIFY(QSettings().value(QStringLiteral("simpleUi")).toBool());
        QVERIFY(mWindow->property("connected").toBool());
    }

    // The capture's page option opens the page with the boot screen and the
    // notice out of the way; the mobile interface has neither switch and no
    // page of that name, so nothing of it changes and the run ends naming
    // the page instead of showing another one.
    void captureChoosesThePage_data()
    {
        QTest::addColumn<bool>("simple");
        QTest::newRow("simple") << true;
        QTest::newRow("mobile") << false;
    }
    void captureChoosesThePage()
    {
        QFETCH(bool, simple);
        QSettings().setValue(QStringLiteral("simple/previewSeen"), 0);
        QVERIFY(startShell(simple));
        QObject *swipe = named(QStringLiteral("swipeView"));
        const int tab = swipe ? swipe->property("currentIndex").toInt() : -1;
        qputenv("KT_SCREENSHOT_WAIT_MS", "50");
        QTemporaryDir dir;
        QmlCaptureRequest request;
        request.path = dir.filePath(QStringLiteral("c.png"));
        request.width = 800;
        request.height = 480;
        request.page = QStringLiteral("riding");
        QTimer::singleShot(0, [request]() { captureQmlWindow(request); });
        QTimer guard;
        guard.setSingleShot(true);
        connect(&guard, &QTimer::timeout, []() { QCoreApplication::exit(99); });
        guard.start(20000);
        if (simple) {
            QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("^Saved")));
        } else {
            QTest::ignoreMessage(QtCriticalMsg,
                                 QRegularExpression(QStringLiteral("^--showPage: no page named \"riding\" in this "
                                                                   "window; its pages: Start, RT Data, ")));
        }
        QCOMPARE(QCoreApplication::exec(), simple ? 0 : -61);
        qunsetenv("KT_SCREENSHOT_WAIT_MS");
        QCOMPARE(QImage(request.path).size(), simple ? QSize(800, 480) : QSize(0, 0));
        for (const QByteArray &name : mWindow->dynamicPropertyNames()) {
            QVERIFY2(!name.startsWith("show") && name != "page", name.constData());
        }
        if (simple) {
            QCOMPARE(mWindow->property("page").toString(), QStringLiteral("riding"));
            QCOMPARE(mWindow->property("showBoot").toBool(), false);
            QCOMPARE(mWindow->property("showPreviewNotice").toBool(), false);
            QVERIFY(!named(QStringLiteral("previewLoader"))->property("active").toBool());
            QVERIFY(named(QStringLiteral("page_riding"))->property("item").value<QObject *>());
        } else {
            QVERIFY(!mWindow->property("showBoot").isValid());
            QCOMPARE(swipe->property("currentIndex").toInt(), tab);
        }
    }

    // A ride mode changed and not saved asks before another card shows:
    // Cancel keeps the card and the change, Discard shows the other card and
    // stores nothing, Save stores the change first. The mode's Save is in
    // view at the phone size without scrolling. Pictures in both themes.
    void rideModeEditAsksBeforeAnotherCard_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("night");
        QTest::newRow("Cancel, day") << "Cancel" << false;
        QTest::newRow("Discard, night") << "Discard" << true;
        QTest::newRow("Save, day") << "Save" << false;
        QTest::newRow("nothing changed, night") << "" << true;
    }
    void rideModeEditAsksBeforeAnotherCard()
    {
        QFETCH(QString, answer);
        QFETCH(bool, night);
        QSettings().setValue(QStringLiteral("simple/night"), night);
        QVERIFY(startShell(true));
        // What the boot screen shows is not looked at here.
        mWindow->setProperty("showBoot", false);
        resize(500, 850);
        QTRY_VERIFY_WITH_TIMEOUT(linkUp() && !mWindow->property("booting").toBool(), 10000);
        mWindow->setProperty("page", QStringLiteral("riding"));
        QObject *modesButton = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT(modesButton = named(QStringLiteral("modesButton")), 20000);
        QVERIFY(QMetaObject::invokeMethod(modesButton, "clicked"));
        QObject *card0 = nullptr;
        QObject *card1 = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT(
            (card0 = named(QStringLiteral("modeCard_0"))) && (card1 = named(QStringLiteral("modeCard_1"))), 20000);
        QObject *modes = named(QStringLiteral("modesLoader"))->property("item").value<QObject *>();
        QVERIFY(modes);
        const QVariantList stored = kelb()->rideModes();
        QVERIFY(stored.size() >= 2);
        const double drive0 = stored[0].toMap().value(QStringLiteral("drive"), 1.0).toDouble();
        const double changed = drive0 > 0.5 ? 0.35 : 0.8;
        auto *save = qobject_cast<QQuickItem *>(named(QStringLiteral("saveMode")));
        QVERIFY(save && save->isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(save->height() > 0, 20000);
        // In the window, clear of its bottom edge, without scrolling, for
        // every mode (a legal mode's notes are the longest).
        for (int i = 0; i < stored.size(); ++i) {
            modes->setProperty("chosen", i);
            QTRY_VERIFY_WITH_TIMEOUT(save->height() > 0, 20000);
            QCoreApplication::processEvents();
            const QRectF saveRect = save->mapRectToScene(QRectF(0, 0, save->width(), save->height()));
            QVERIFY2(saveRect.bottom() <= mWindow->height() && saveRect.top() >= 0,
                     qPrintable(QStringLiteral("%1: %2..%3 of %4")
                                    .arg(i)
                                    .arg(saveRect.top())
                                    .arg(saveRect.bottom())
                                    .arg(mWindow->height())));
        }
        modes->setProperty("chosen", 0);
        if (!answer.isEmpty()) {
            QObject *drive = named(QStringLiteral("driveShare"));
            QVERIFY(drive);
            drive->setProperty("value", changed);
        }
        QCOMPARE(modes->property("chosen").toInt(), 0);
        auto *second = qobject_cast<QQuickItem *>(card1);
        auto *firstCard = qobject_cast<QQuickItem *>(card0);
        // The cards are laid out in their rows before one is tapped.
        QTRY_VERIFY_WITH_TIMEOUT(second->position() != firstCard->position(), 20000);
        QTest::mouseClick(mWindow, Qt::LeftButton, {},
                          second->mapToScene(QPointF(second->width() / 2, second->height() / 2)).toPoint());
        QObject *question = named(QStringLiteral("leaveModeQuestion"));
        QVERIFY(question);
        if (answer.isEmpty()) {
            QTRY_COMPARE_WITH_TIMEOUT(modes->property("chosen").toInt(), 1, 20000);
            QVERIFY(!question->property("visible").toBool());
            return;
        }
        QTRY_VERIFY_WITH_TIMEOUT(question->property("opened").toBool(), 20000);
        QCOMPARE(modes->property("chosen").toInt(), 0);
        const QString first = stored[0].toMap().value(QStringLiteral("name")).toString();
        const QString other = stored[1].toMap().value(QStringLiteral("name")).toString();
        QCOMPARE(named(QStringLiteral("leaveModeText"))->property("text").toString(),
                 QStringLiteral("The changes to %1 are not saved. Save them before showing %2?").arg(first, other));
        QDir().mkpath(QStringLiteral(FW_ARTIFACT_DIR));
        QVERIFY(windowsettle::settledWindow(mWindow).save(
            QStringLiteral(FW_ARTIFACT_DIR "/simple-mode-unsaved-%1.png").arg(night ? "night" : "day")));
        // The footer's buttons, found by their text.
        auto *footer = question->property("footer").value<QQuickItem *>();
        QVERIFY(footer);
        QQuickItem *button = nullptr;
        QQuickItem *cancel = nullptr;
        for (QQuickItem *item : footer->findChildren<QQuickItem *>()) {
            if (item->metaObject()->indexOfSignal("clicked()") < 0) {
                continue;
            }
            if (item->property("text").toString() == answer) {
                button = item;
            }
            if (item->property("text").toString() == QLatin1String("Cancel")) {
                cancel = item;
            }
        }
        QVERIFY(button && cancel);
        // Enter keeps the change: it answers Cancel.
        QVERIFY(cancel->hasActiveFocus());
        if (button == cancel) {
            QTest::keyClick(mWindow, Qt::Key_Return);
        } else {
            QVERIFY(QMetaObject::invokeMethod(button, "clicked"));
        }
        QTRY_VERIFY_WITH_TIMEOUT(!question->property("visible").toBool(), 20000);
        const double storedNow = kelb()->rideModes()[0].toMap().value(QStringLiteral("drive"), 1.0).toDouble();
        if (answer == QLatin1String("Cancel")) {
            QCOMPARE(modes->property("chosen").toInt(), 0);
            QCOMPARE(named(QStringLiteral("driveShare"))->property("value").toDouble(), changed);
            QCOMPARE(storedNow, drive0);
        } else if (answer == QLatin1String("Discard")) {
            QCOMPARE(modes->property("chosen").toInt(), 1);
            QCOMPARE(storedNow, drive0);
        } else {
            QCOMPARE(modes->property("chosen").toInt(), 1);
            QVERIFY(qAbs(storedNow - changed) < 1e-6);
        }
    }

    // The capture without a page is of Home as a user works in it, past the
    // boot screen and the preview notice, and the same picture as a grab of
    // the window after it; the notice's raised "Got it" has its face.
    void captureShowsHome_data()
    {
        QTest::addColumn<bool>("night");
        QTest::newRow("day") << false;
        QTest::newRow("night") << true;
    }
    void captureShowsHome()
    {
        QFETCH(bool, night);
        QSettings().setValue(QStringLiteral("simple/night"), night);
        QSettings().setValue(QStringLiteral("simple/previewSeen"), 0);
        QVERIFY(startShell(true));
        qputenv("KT_SCREENSHOT_WAIT_MS", "1500");
        QTemporaryDir dir;
        QmlCaptureRequest request;
        request.path = dir.filePath(QStringLiteral("home.png"));
        request.width = 500;
        request.height = 850;
        QTimer::singleShot(0, [request]() { captureQmlWindow(request); });
        QTimer guard;
        guard.setSingleShot(true);
        connect(&guard, &QTimer::timeout, []() { QCoreApplication::exit(99); });
        guard.start(20000);
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("^Saved")));
        QCOMPARE(QCoreApplication::exec(), 0);
        qunsetenv("KT_SCREENSHOT_WAIT_MS");
        QVERIFY(linkUp());
        QCOMPARE(mWindow->property("page").toString(), QStringLiteral("home"));
        QVERIFY(!named(QStringLiteral("bootLoader"))->property("active").toBool());
        QVERIFY(!named(QStringLiteral("previewLoader"))->property("active").toBool());
        const QImage capture = QImage(request.path).convertToFormat(QImage::Format_RGB32);
        const QImage live = mWindow->grabWindow().convertToFormat(QImage::Format_RGB32);
        QCOMPARE(capture.size(), live.size());
        qsizetype differing = 0;
        for (int y = 0; y < live.height(); ++y) {
            for (int x = 0; x < live.width(); ++x) {
                differing += capture.pixel(x, y) != live.pixel(x, y);
            }
        }
        QVERIFY2(differing < live.width() * live.height() / 100, qPrintable(QString::number(differing)));
        const QString shots = QStringLiteral(FW_ARTIFACT_DIR);
        QVERIFY(QDir().mkpath(shots));
        QVERIFY(capture.save(shots + QStringLiteral("/simple-capture-home-%1.png").arg(night ? "night" : "day")));

        mWindow->setProperty("showPreviewNotice", true);
        QTRY_VERIFY_WITH_TIMEOUT(named(QStringLiteral("previewLoader"))->property("active").toBool(), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(named(QStringLiteral("previewAccept")), 20000);
        auto *accept = qobject_cast<QQuickItem *>(named(QStringLiteral("previewAccept")));
        QVERIFY(accept);
        const QImage notice = windowsettle::settledWindow(mWindow);
        const QColor face = notice.pixelColor(accept->mapToScene(QPointF(4, accept->height() / 2)).toPoint());
        const QColor around = notice.pixelColor(accept->mapToScene(QPointF(-4, accept->height() / 2)).toPoint());
        const int distance
            = qAbs(face.red() - around.red()) + qAbs(face.green() - around.green()) + qAbs(face.blue() - around.blue());
        QVERIFY2(distance > 40, qPrintable(face.name() + QStringLiteral(" on ") + around.name()));
        QVERIFY(notice.save(shots + QStringLiteral("/simple-notice-%1.png").arg(night ? "night" : "day")));
    }

    // A live window the command line steers has nobody to answer the
    // preview notice: with only the introduction's keys set, a picture of it
    // 1.5 s after the start, and another once the boot screen is done, show
    // no notice; an unsteered start still shows it.
    void steeredStartPassesTheNotice_data()
    {
        QTest::addColumn<bool>("tcp");
        QTest::addColumn<QString>("page");
        QTest::addColumn<bool>("notice");
        QTest::newRow("--kelbTcp") << true << QString() << false;
        QTest::newRow("--showPage") << false << QStringLiteral("health") << false;
        QTest::newRow("both") << true << QStringLiteral("dash") << false;
        QTest::newRow("not steered") << false << QString() << true;
    }
    void steeredStartPassesTheNotice()
    {
        QFETCH(bool, tcp);
        QFETCH(QString, page);
        QFETCH(bool, notice);
        QSettings().setValue(QStringLiteral("simple/previewSeen"), 0);
        QSettings().setValue(QStringLiteral("simpleUi"), true);
        mBus = std::make_unique<SimCanBus>(HW_TYPE_KELB);
        QVERIFY(mBus->listen());
        QmlUi::setKelbPreparer([](KelbInterface *kelb) { kelb->setSkipTestNotice(true); });
        mUi = std::make_unique<QmlUi>();
        QVERIFY(mUi->startMainUi());
        mWindow = qobject_cast<QQuickWindow *>(mUi->engine()->rootObjects().last());
        QVERIFY(mWindow);
        QObject *preview = named(QStringLiteral("previewLoader"));
        QVERIFY(preview);
        // Every frame of the start is read, until the steering has been
        // taken on and the window rests: whether the notice was in it.
        int frames = 0;
        int withNotice = 0;
        // And whether the connect screen was: a link the command line makes
        // has nobody to pick one on it.
        int withConnect = 0;
        auto *cover = qobject_cast<QQuickItem *>(named(QStringLiteral("connectCover")));
        QVERIFY(cover);
        bool steered = false;
        const QMetaObject::Connection perFrame = connect(mWindow, &QQuickWindow::frameSwapped, this, [&]() {
            ++frames;
            const auto *item = qobject_cast<QQuickItem *>(preview->property("item").value<QObject *>());
            withNotice += item && item->isVisible() && item->opacity() > 0.0;
            withConnect += cover->isVisible() && cover->opacity() > 0.0;
        });
        if (tcp || !page.isEmpty()) {
            // As the program's start does, before the first frame.
            QmlCaptureRequest request;
            request.page = page;
            if (tcp) {
                request.tcpHost = QStringLiteral("127.0.0.1");
                request.tcpPort = mBus->port();
            }
            passQmlStartScreens(request);
            QTimer::singleShot(300, [request, &steered]() {
                captureQmlWindow(request);
                steered = true;
            });
        } else {
            steered = true;
        }
        // What shows must show, and what a steered start does has been done
        // (its link up); then the frames until the window is at rest.
        QTRY_VERIFY2_WITH_TIMEOUT(steered && frames > 0 && (!notice || withNotice > 0) && (tcp || withConnect > 0)
                                      && (!tcp || linkUp()),
                                  qPrintable(QStringLiteral("%1 frames, %2 with the notice, %3 with the connect screen")
                                                 .arg(frames)
                                                 .arg(withNotice)
                                                 .arg(withConnect)),
                                  20000);
        (void)windowsettle::settledWindow(mWindow);
        disconnect(perFrame);
        QVERIFY(frames > 0);
        QVERIFY2((withNotice > 0) == notice, qPrintable(QStringLiteral("%1 of %2 frames").arg(withNotice).arg(frames)));
        QVERIFY2((withConnect == 0) == tcp,
                 qPrintable(QStringLiteral("connect screen in %1 of %2 frames").arg(withConnect).arg(frames)));
        // The notice's card has an orange frame: rows of it run unbroken
        // across the card. A page's own orange (the dash's figures) is text
        // and short marks, never such a run.
        const auto orangeFrame = [this]() {
            const QImage shot = mWindow->grabWindow();
            int rows = 0;
            for (int y = 0; y < shot.height(); ++y) {
                int run = 0;
                int longest = 0;
                for (int x = 0; x < shot.width(); ++x) {
                    const QColor c = shot.pixelColor(x, y);
                    const bool orange = c.red() > 200 && c.green() > 100 && c.green() < 190 && c.blue() < 60;
                    run = orange ? run + 1 : 0;
                    longest = qMax(longest, run);
                }
                rows += longest >= 200;
            }
            return rows;
        };
        QCOMPARE(preview->property("active").toBool(), notice);
        QVERIFY2((orangeFrame() > 0) == notice, qPrintable(QString::number(orangeFrame())));
        if (tcp) {
            QTRY_VERIFY_WITH_TIMEOUT(linkUp(), 10000);
            if (QObject *boot = named(QStringLiteral("simpleBoot"))) {
                QVERIFY(call(boot, "finish"));
            }
            // Time for a notice the link brought up to be made: the window
            // at rest.
            (void)windowsettle::settledWindow(mWindow);
            QVERIFY(!preview->property("active").toBool());
            QVERIFY2(orangeFrame() == 0, qPrintable(QString::number(orangeFrame())));
        }
        const QString dir = QStringLiteral(FW_ARTIFACT_DIR);
        QVERIFY(QDir().mkpath(dir));
        QVERIFY(mWindow->grabWindow().save(
            dir
            + QStringLiteral("/simple-steered-%1.png")
                  .arg(QString::fromUtf8(QTest::currentDataTag())
                           .replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9]+")), QStringLiteral("-")))));
    }

    // The window at the desktop size with its sidebar, by day and at night.
    void screenshots_data()
    {
        QTest::addColumn<bool>("night");
        QTest::newRow("day") << false;
        QTest::newRow("night") << true;
    }
    void screenshots()
    {
        QFETCH(bool, night);
        QSettings().setValue(QStringLiteral("simple/night"), night);
        QVERIFY(startShell(true));
        mWindow->setProperty("showBoot", false);
        resize(1280, 800);
        QTRY_VERIFY_WITH_TIMEOUT(linkUp(), 10000);
        const QImage image = windowsettle::settledWindow(mWindow);
        QCOMPARE(image.size(), QSize(1280, 800));
        const QString dir = QStringLiteral(FW_ARTIFACT_DIR);
        QVERIFY(QDir().mkpath(dir));
        QVERIFY(image.save(dir + QStringLiteral("/simple-shell-%1.png").arg(night ? "night" : "day")));
    }
};

QTEST_MAIN(TestSimpleShell)
#include "tst_simpleshell.moc"
