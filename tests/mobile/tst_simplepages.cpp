/*
 * Loads interface pages from the program's resources into a QML engine whose KelbIf is linked over
 * local TCP to simulated controllers, calls the pages' own functions, and compares the result on
 * three sides: the page's properties, the configuration each simulated board holds, and the pixels
 * of the window. A test first sets up its boards, then calls start() or startEngine(), and only
 * then makes a page, since pages read the boards as they are made. The port travels through the
 * static busPort(), which the preparer installed in initTestCase() reads for each new connection
 * object. cleanup() takes the engine down after every test.
 */
#include "apptheme.h"
#include "boardcodeview.h"
#include "boardqmlgate.h"
#include "canbusrig.h"
#include "codeloader.h"
#include "configmigration.h"
#include "configparams.h"
#include "conversions.h"
#include "definitionsets.h"
#include "detectionpeer.h"
#include "httptestserver.h"
#include "kelbinterface.h"
#include "kelbtestenv.h"
#include "linkbarrier.h"
#include "qmltrust.h"
#include "qmlui.h"
#include "qmlwarnings.h"
#include "registerqmltypes.h"
#include "simcanbus.h"
#include "themecolors.h"
#include "utility.h"
#include "virtualkelb.h"
#include "windowsettle.h"

#include <QtCore/QDir>
#include <QtCore/QProcess>
#include <QtCore/QSettings>
#include <QtQml/QQmlComponent>
#include <QtQml/QQmlContext>
#include <QtQml/QQmlEngine>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickWindow>
#include <QtTest/QtTest>

#include <memory>

// The simple interface's riding, battery, throttle and set-up pages on a
// simulated CAN bus of several controllers: what the pages read from each,
// and what their controls write to all of them.
class TestSimplePages : public QObject
{
    Q_OBJECT

    QTemporaryDir mHome;
    std::unique_ptr<QTemporaryDir> mStore;
    // The engine's context holds a plain pointer to this object, so it is made before the engine
    // and released after it.
    std::unique_ptr<Utility> mUtility;
    // Owner of each test's pages, gates and QmlUi objects, which are parented to it directly or
    // through one another; resetting it ends them together.
    std::unique_ptr<QQmlEngine> mEngine;
    // Borrowed from the engine's singleton, not owned. startEngine() sets it and cleanup() nulls
    // it as the engine goes, so it is usable only between those two.
    KelbInterface *mKelb = nullptr;

    // A function-local static rather than a member, because the preparer lambda is installed once
    // for the whole run and captures nothing. It reads the port at the moment a connection object
    // is prepared, so each test can have a port of its own.
    static quint16 &busPort()
    {
        static quint16 port = 0;
        return port;
    }

    // A fresh engine whose KelbIf is linked to the bus.
    bool start(SimCanBus &bus)
    {
        if (!bus.listen()) {
            return false;
        }
        // Has to come before startEngine(): asking for the singleton there makes the connection
        // object, and its preparer connects to whatever busPort() holds at that moment.
        busPort() = bus.port();
        return startEngine();
    }

    // The same for whatever listens on busPort().
    bool startEngine()
    {
        // Expects a listener on busPort() already. Returns false when the singleton could not be
        // made, or when the link is not up with a firmware answer received within 10 seconds.
        // Waiting for the port alone would not do, because pages made before the board has
        // answered would have no controller to read.
        mEngine = std::make_unique<QQmlEngine>();
        QmlTrust::prepareEngine(mEngine.get());
        mEngine->rootContext()->setContextProperty(QStringLiteral("Utility"), mUtility.get());
        // Finds the type only after initTestCase() has registered the interface singletons.
        const int kelbType = qmlTypeId("Holmer.kelb.kelbinterface", 1, 0, "KelbIf");
        mKelb = mEngine->singletonInstance<KelbInterface *>(kelbType);
        // Makes the same object reachable by bare name from documents that do not import its
        // module, so test and pages talk to one link.
        mEngine->rootContext()->setContextProperty(QStringLiteral("KelbIf"), mKelb);
        return mKelb && QTest::qWaitFor([this]() { return mKelb->isPortConnected() && mKelb->fwRx(); }, 10000);
    }

    // Makes one of the simple interface's pages by its bare name: "SimpleRiding" becomes
    // qrc:/mobile/simple/SimpleRiding.qml. The properties in props are in place before the page's
    // completion handlers run, so a page can rely on them from the start. On failure the QML
    // errors are printed and the result is null, which callers check.
    QObject *make(const QString &page, const QVariantMap &props = {})
    {
        QQmlComponent c(mEngine.get(), QUrl(QStringLiteral("qrc:/mobile/simple/%1.qml").arg(page)));
        QObject *o = c.createWithInitialProperties(props);
        if (!o) {
            qWarning().noquote() << c.errorString();
            return nullptr;
        }
        // An object created from C++ belongs to the caller. Parenting it to the engine ties its
        // life to the engine's, so the tests never delete a page themselves.
        o->setParent(mEngine.get());
        return o;
    }

    // The packages page, shown in window, with the one package page code
    // open; the board's code may run without asking.
    QObject *openPackage(const QString &code, QQuickWindow &window)
    {
        // The gate hangs on ui and ui on the engine, so both go with the engine. They are set up
        // before the page is made because opening a package consults the QmlUi found in the
        // context.
        auto *ui = new QmlUi(mEngine.get());
        auto *gate = new BoardQmlGate(mKelb, ui);
        // Answers the question up front; without this the page would put up its popup and make no
        // view, as packagesAskFirst() shows.
        gate->grantByOption();
        ui->setBoardGate(gate);
        mEngine->rootContext()->setContextProperty(QStringLiteral("QmlUi"), ui);
        // One source and one name make a list of one package, which is why index 0 is opened
        // further down.
        QObject *page = make(QStringLiteral("SimplePackages"),
                             {{"sources", QStringList{code}}, {"names", QStringList{"Lights"}}});
        if (!page) {
            return nullptr;
        }
        // The view draws what the package's code paints, so page and window get a real size before
        // the package opens. The pixel probes of the night tests are laid out for these 400 by
        // 500.
        window.resize(400, 500);
        qobject_cast<QQuickItem *>(page)->setParentItem(window.contentItem());
        qobject_cast<QQuickItem *>(page)->setSize(QSizeF(400, 500));
        window.show();
        call(page, "open", {0});
        // Null unless the opened object really is a BoardCodeView, so a caller that gets a page
        // may cast openUi without checking again. Code that fails to load still counts as opened:
        // the view exists and carries the reason it stopped.
        return qobject_cast<BoardCodeView *>(page->property("openUi").value<QObject *>()) ? page : nullptr;
    }

    // The instance belongs to the current engine, so it is the one the pages bind to: setting its
    // night property here recolours pages already made. It must be fetched anew for each test.
    QObject *simpleTheme()
    {
        return mEngine->singletonInstance<QObject *>(qmlTypeId("Holmer.kelb.simpletheme", 1, 0, "SimpleTheme"));
    }

    // Calls a function declared in QML, whose untyped parameters and result all travel as
    // QVariant. It serves up to two arguments, one case for each count, since every argument has
    // to be spelled out in the call. A name that does not exist gives a warning and an invalid
    // QVariant instead of stopping the test, so the checks after the call are what catch it.
    static QVariant call(QObject *o, const char *function, const QVariantList &args = {})
    {
        QVariant ret;
        bool ok = false;
        switch (args.size()) {
        case 0:
            ok = QMetaObject::invokeMethod(o, function, Q_RETURN_ARG(QVariant, ret));
            break;
        case 1:
            ok = QMetaObject::invokeMethod(o, function, Q_RETURN_ARG(QVariant, ret), Q_ARG(QVariant, args.at(0)));
            break;
        default:
            ok = QMetaObject::invokeMethod(o, function, Q_RETURN_ARG(QVariant, ret), Q_ARG(QVariant, args.at(0)),
                                           Q_ARG(QVariant, args.at(1)));
            break;
        }
        if (!ok) {
            qWarning() << "no function" << function;
        }
        return ret;
    }

    // Delegates of a repeater are the children of its parent item only.
    static QObject *named(QObject *root, const QString &name)
    {
        // Looks in three places, nearest first: the object itself, its QObject children at any
        // depth, then its visual children one by one with the same search. The last step is what
        // reaches repeater rows such as "drive_1". The first match wins, and null means that the
        // name is nowhere, which several tests use to show that something was not made.
        if (root->objectName() == name) {
            return root;
        }
        if (QObject *found = root->findChild<QObject *>(name)) {
            return found;
        }
        if (auto *item = qobject_cast<QQuickItem *>(root)) {
            const QList<QQuickItem *> kids = item->childItems();
            for (QQuickItem *kid : kids) {
                if (QObject *found = named(kid, name)) {
                    return found;
                }
            }
        }
        return nullptr;
    }

    // A package archive as the release server serves it: each package under
    // its own folder, built by Qt's own resource compiler.
    static QByteArray archive(const QMap<QString, QString> &profiles)
    {
        // Returns the finished archive as bytes, or an empty array when a file cannot be written
        // or the compiler fails, so callers check for emptiness. The work folder is removed on
        // return, which is fine because the result has been read into memory by then.
        QTemporaryDir dir;
        QString qrc = QStringLiteral("<RCC><qresource prefix=\"/\">");
        for (auto it = profiles.cbegin(); it != profiles.cend(); ++it) {
            KelbPackage pkg;
            pkg.name = it.key();
            // The code is preceded by two zero bytes. They are added as a sized array because a
            // plain string literal would end at the first of them.
            pkg.lispData = QByteArray(2, '\0') + "(def x 1)";
            pkg.profile = it.value();
            QFile f(dir.filePath(it.key()));
            if (!f.open(QIODevice::WriteOnly)) {
                return QByteArray();
            }
            // f closes at the end of each round, so every package is complete on disk before the
            // resource compiler reads it.
            f.write(CodeLoader::packKelbPackage(pkg));
            // Stores the file under a nested path while its source name stays flat: the key
            // "parts" gives the alias kelb_packages/parts/parts.kelbpkg for the file "parts"
            // beside the .qrc. A single arg() call fills all three places, since they share the
            // marker %1.
            qrc += QStringLiteral("<file alias=\"kelb_packages/%1/%1.kelbpkg\">%1</file>").arg(it.key());
        }
        qrc += QStringLiteral("</qresource></RCC>");
        QFile q(dir.filePath(QStringLiteral("a.qrc")));
        if (!q.open(QIODevice::WriteOnly)) {
            return QByteArray();
        }
        q.write(qrc.toUtf8());
        // Closed by hand because q is still in scope when the compiler starts; unflushed text
        // would leave it a cut-off list.
        q.close();
        const QString out = dir.filePath(QStringLiteral("a.rcc"));
        QProcess rcc;
        // FW_RCC comes from the build and names the compiler to run. The binary form is asked for
        // because the result is served as a file, not compiled into a program.
        rcc.start(QStringLiteral(FW_RCC), {QStringLiteral("--binary"), q.fileName(), QStringLiteral("-o"), out});
        if (!rcc.waitForFinished(30000) || rcc.exitCode() != 0) {
            return QByteArray();
        }
        QFile r(out);
        return r.open(QIODevice::ReadOnly) ? r.readAll() : QByteArray();
    }

    // The configuration the simulated board itself holds, not the tool's copy in
    // mKelb->mcConfig(). Reading it after a write shows that the write arrived; changing it before
    // start() decides what the pages will find. The id -1 is the directly connected board, which
    // exists without addNode(); other ids are CAN ids that must have been added.
    static ConfigParams *mc(SimCanBus &bus, int id) { return bus.node(id).kelb->mcConf(); }
    static ConfigParams *app(SimCanBus &bus, int id) { return bus.node(id).kelb->appConf(); }

    // 7 pole pairs, gear 4, a 0.5 m wheel.
    static void driveLine(SimCanBus &bus, int id)
    {
        // The parameter counts poles, not pairs: 14 poles are the 7 pairs that the speed
        // arithmetic uses.
        mc(bus, id)->updateParamInt(QStringLiteral("si_motor_poles"), 14);
        mc(bus, id)->updateParamDouble(QStringLiteral("si_gear_ratio"), 4.0);
        mc(bus, id)->updateParamDouble(QStringLiteral("si_wheel_diameter"), 0.5);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(mHome.isValid());
        // Points the home folder at a temporary one before any test makes an engine or a
        // connection, so that files kept under it do not mix with those of the person running the
        // tests.
        qputenv("HOME", mHome.path().toLocal8Bit());
        // Types and singletons are registered once for the whole process; the engines made for
        // each test find them by type id.
        registerQmlTypes();
        QmlUi::registerInterfaceSingletons();
        // Connection objects are made by the engine, out of the tests' direct reach, so the link
        // is started from here. The port is looked up when the lambda runs, not when it is
        // installed.
        QmlUi::setKelbPreparer([](KelbInterface *kelb) {
            kelb->setSkipTestNotice(true);
            kelb->setSkipCustomConfigs(true);
            kelb->connectTcp(QStringLiteral("127.0.0.1"), busPort());
        });
    }

    void init()
    {
        // Comes before setValue(), so that the mark below lands in this test's own settings and
        // not in the ones being replaced.
        mStore = kelbtest::freshSettings();
        QSettings().setValue(QStringLiteral("intro_done"), true);
        qmlwarnings::failOnQmlWarnings();
        mUtility = std::make_unique<Utility>();
    }

    void cleanup()
    {
        // Null when a test ended before startEngine() or the singleton failed. The link is closed
        // while its object still exists; then the engine goes with its pages, and the Utility
        // object, which the engine's context points to, goes last.
        if (mKelb) {
            mKelb->disconnectPort();
        }
        mEngine.reset();
        mKelb = nullptr;
        mUtility.reset();
    }

    // Two controllers: the traction group shows and reads their status; a
    // limit in mph is written to both in km/h and read back in mph.
    void ridingTwoControllers()
    {
        SimCanBus bus;
        bus.addNode(1);
        driveLine(bus, -1);
        driveLine(bus, 1);
        QVERIFY(start(bus));
        // Set before the page is made and before setLimit, so the 20 passed below is taken as mph
        // and shown as mph.
        mKelb->setUseImperialUnits(true);

        QObject *page = make(QStringLiteral("SimpleRiding"));
        QVERIFY(page);
        // Two entries: the connected board and CAN 1.
        QCOMPARE(page->property("controllers").toList().size(), 2);
        QVERIFY(named(page, QStringLiteral("tractionGroup"))->property("visible").toBool());
        QVERIFY(page->property("traction").toMap().contains(QStringLiteral("masters")));
        QVERIFY(named(page, QStringLiteral("drive_1")));

        call(page, "setLimit", {20});
        QCOMPARE(page->property("status").toString(), QStringLiteral("Speed limit set on every controller"));
        // 20 mph is 20 x 1.609344 = 32.18688 km/h, or 8.94 m/s. A 0.5 m wheel rolls 1.571 m per
        // turn, so it makes 5.69 turns a second, about 341.5 a minute; gear 4 and 7 pole pairs
        // turn that into roughly 9562 ERPM. The comparison leaves a little room because the value
        // passes through the link's number format.
        const double erpm = mKelb->kmhToErpm(32.18688, 7, 4.0, 0.5);
        for (int id : {-1, 1}) {
            QVERIFY2(qAbs(mc(bus, id)->getParamDouble(QStringLiteral("l_max_erpm")) - erpm) < 0.01,
                     qPrintable(QString::number(id)));
        }
        QCOMPARE(named(page, QStringLiteral("limitsLine"))->property("text").toString(),
                 QStringLiteral("This controller: 20 mph\nCAN 1: 20 mph"));

        // Each controller's drive is its own.
        const double otherScale = mc(bus, -1)->getParamDouble(QStringLiteral("l_current_max_scale"));
        // Position 1 in the list and CAN id 1 are the same board here. The first board's scale was
        // noted beforehand, so the last comparison shows that the write did not spread to it.
        call(page, "setDrive", {1, 0.5});
        QCOMPARE(page->property("status").toString(), QStringLiteral("Drive strength written"));
        QCOMPARE(mc(bus, 1)->getParamDouble(QStringLiteral("l_current_max_scale")), 0.5);
        QCOMPARE(mc(bus, -1)->getParamDouble(QStringLiteral("l_current_max_scale")), otherScale);

        // Zero takes the limit off. What replaces it depends on the board's own settings, so only
        // a clear move away from the 20 mph value is checked.
        call(page, "setLimit", {0});
        QCOMPARE(page->property("status").toString(), QStringLiteral("Speed limit taken off"));
        QVERIFY(qAbs(mc(bus, 1)->getParamDouble(QStringLiteral("l_max_erpm")) - erpm) > 1.0);
    }

    // The page follows the link: emptied when it goes, read again from
    // every controller once the board has answered on the new one.
    void ridingFollowsTheLink()
    {
        SimCanBus bus;
        bus.addNode(1);
        QVERIFY(start(bus));
        QObject *page = make(QStringLiteral("SimpleRiding"));
        QVERIFY(page);
        QCOMPARE(page->property("controllers").toList().size(), 2);
        // Only the tool's side closes. The simulated bus keeps listening, so the same port serves
        // for the second connection below.
        mKelb->disconnectPort();
        QTRY_COMPARE_WITH_TIMEOUT(page->property("controllers").toList().size(), 0, 20000);
        QVERIFY(!named(page, QStringLiteral("drive_1")));
        // The page is not touched between the two links; the rows coming back show that it reacts
        // to the new one by itself.
        mKelb->connectTcp(QStringLiteral("127.0.0.1"), busPort());
        QTRY_COMPARE_WITH_TIMEOUT(page->property("controllers").toList().size(), 2, 10000);
        QVERIFY(named(page, QStringLiteral("drive_1")));
        QVERIFY(named(page, QStringLiteral("tractionGroup"))->property("visible").toBool());
    }

    // Traction needs a controller that drives the others from its throttle
    // and wheels alike enough to compare; the page checks the level read back.
    void ridingTraction()
    {
        SimCanBus bus;
        bus.addNode(1);
        driveLine(bus, -1);
        driveLine(bus, 1);
        // 0.53 m against 0.5 m is a 6 % difference at the same road speed, enough for the page to
        // call the two wheels not comparable.
        mc(bus, 1)->updateParamDouble(QStringLiteral("si_wheel_diameter"), 0.53);
        // Both boards get the same app_to_use, but only the connected one gets multi_esc, so there
        // is exactly one controller that drives the others.
        for (ConfigParams *a : {app(bus, -1), app(bus, 1)}) {
            a->updateParamEnum(QStringLiteral("app_to_use"), 2);
        }
        app(bus, -1)->updateParamBool(QStringLiteral("app_adc_conf.multi_esc"), true);
        QVERIFY(start(bus));
        // The sentence checked near the end gives its speed in km/h.
        mKelb->setUseImperialUnits(false);

        QObject *page = make(QStringLiteral("SimpleRiding"));
        QVERIFY(page);
        QVERIFY(!page->property("traction").toMap().value(QStringLiteral("comparable")).toBool());
        // Switching off stays possible even when the wheels cannot be compared; only the levels
        // that turn traction control on are barred.
        QVERIFY(named(page, QStringLiteral("traction_0"))->property("enabled").toBool());
        QVERIFY(!named(page, QStringLiteral("traction_1"))->property("enabled").toBool());
        QVERIFY(named(page, QStringLiteral("tractionText"))
                    ->property("text")
                    .toString()
                    .startsWith(QStringLiteral("Off. ")));

        // Changed on the simulated board behind the page's back, so nothing moves on the page
        // until refresh() reads the boards again.
        mc(bus, 1)->updateParamDouble(QStringLiteral("si_wheel_diameter"), 0.5);
        call(page, "refresh");
        QVERIFY(page->property("traction").toMap().value(QStringLiteral("comparable")).toBool());
        QVERIFY(named(page, QStringLiteral("traction_1"))->property("enabled").toBool());
        call(page, "setTraction", {1});
        QCOMPARE(page->property("status").toString(), QStringLiteral("Traction control set"));
        // The level is worked out from the traction data the page holds after its read-back, so 1
        // here means that the boards took the values, not merely that a button was pressed.
        QCOMPARE(call(page, "tractionLevel", {page->property("traction")}).toInt(), 1);
        QVERIFY(named(page, QStringLiteral("traction_1"))->property("checked").toBool());
        QVERIFY(!named(page, QStringLiteral("traction_2"))->property("checked").toBool());
        QCOMPARE(
            named(page, QStringLiteral("tractionText"))->property("text").toString(),
            QStringLiteral("On: a wheel turning 8.0 km/h faster than the slowest has its current cut to nothing."));

        call(page, "setTraction", {0});
        QCOMPARE(page->property("status").toString(), QStringLiteral("Traction control off"));
        QCOMPARE(call(page, "tractionLevel", {page->property("traction")}).toInt(), 0);
    }

    // Two controllers of 40 A: the draw is their sum, and the button lowers
    // both to what a 60 A fuse allows.
    void batteryTwoControllers()
    {
        SimCanBus bus;
        bus.addNode(1);
        // Set on both boards before the link starts, so the page's first read already sees 40 A
        // twice and adds them to 80 A.
        for (int id : {-1, 1}) {
            mc(bus, id)->updateParamDouble(QStringLiteral("l_in_current_max"), 40.0);
        }
        QVERIFY(start(bus));

        QObject *page = make(QStringLiteral("SimpleBattery"));
        QVERIFY(page);
        QCOMPARE(page->property("drawA").toDouble(), 80.0);
        QCOMPARE(named(page, QStringLiteral("batteryDraw"))->property("text").toString(),
                 QStringLiteral("The 2 controllers can draw 80 A from the battery together."));

        page->setProperty("bms", QStringLiteral("no"));
        page->setProperty("fuse", QStringLiteral("fuse"));
        // A 200 A fuse leaves ample room above the 80 A draw, so the verdict is bad for a reason
        // that less current would not mend, and the button that lowers it stays hidden.
        page->setProperty("fuseA", 200);
        QCOMPARE(named(page, QStringLiteral("batteryVerdict"))->property("text").toString(),
                 QStringLiteral("Unsafe to ride as it is"));
        QVERIFY(!named(page, QStringLiteral("batteryLower"))->property("visible").toBool());

        // With 60 A the 80 A draw is too much. The page offers 48 A, four fifths of the fuse, and
        // shares it evenly: 24 A for each of the two controllers.
        page->setProperty("fuseA", 60);
        QObject *lower = named(page, QStringLiteral("batteryLower"));
        QVERIFY(lower->property("visible").toBool());
        QCOMPARE(lower->property("text").toString(), QStringLiteral("Set the controllers to 48 A together"));
        call(page, "lowerCurrent");
        QCOMPARE(page->property("status").toString(), QStringLiteral("Battery current set"));
        // The draw is read from the page and the halves from each board, so both the writes and
        // the page's fresh sum are covered.
        QCOMPARE(page->property("drawA").toDouble(), 48.0);
        QCOMPARE(mc(bus, -1)->getParamDouble(QStringLiteral("l_in_current_max")), 24.0);
        QCOMPARE(mc(bus, 1)->getParamDouble(QStringLiteral("l_in_current_max")), 24.0);
        QCOMPARE(named(page, QStringLiteral("batteryVerdict"))->property("text").toString(),
                 QStringLiteral("Looks right"));
    }

    // The check starts on the first controller whose ADC app runs.
    void throttlePicksAdcController_data()
    {
        QTest::addColumn<QString>("second");
        QTest::addColumn<QString>("third");
        QTest::addColumn<QString>("chosen");
        // The two lines differ only in the word after "throttle"; the numbers are the same, so the
        // choice can rest on nothing else.
        const QString on = QStringLiteral("throttle ok 0 0.85 0.30 3.10 0.84 2.95 1 0 0 1 12.5");
        const QString off = QStringLiteral("throttle off 0 0.85 0.30 3.10 0.84 2.95 1 0 0 1 12.5");
        QTest::newRow("both run it") << on << on << "CAN 2";
        QTest::newRow("the later runs it") << off << on << "CAN 5";
        // One board reports the app off and the other has an empty line. The page then falls back
        // to the first entry, the connected controller.
        QTest::newRow("none runs it") << off << QString() << "This controller";
    }
    void throttlePicksAdcController()
    {
        QFETCH(QString, second);
        QFETCH(QString, third);
        QFETCH(QString, chosen);
        SimCanBus bus;
        // The lines are put on the nodes before start(), so they are ready when the page asks each
        // controller.
        bus.addNode(2).throttleLine = second;
        bus.addNode(5).throttleLine = third;
        QVERIFY(start(bus));

        QObject *page = make(QStringLiteral("SimpleThrottle"));
        QVERIFY(page);
        const QVariantList list = page->property("controllers").toList();
        QStringList names;
        for (const QVariant &c : list) {
            names << c.toMap().value(QStringLiteral("name")).toString();
        }
        // The connected board comes first, followed by the CAN boards; "chosen" is an index into
        // this list, so the order has to hold for the name comparison to mean anything.
        QCOMPARE(names, (QStringList{"This controller", "CAN 2", "CAN 5"}));
        const int index = page->property("chosen").toInt();
        // Checked first because at() with an index outside the list would abort the whole run
        // instead of failing one row.
        QVERIFY(index >= 0 && index < names.size());
        QCOMPARE(names.at(index), chosen);
        QVERIFY(named(page, QStringLiteral("throttleTarget")));
    }

    // A package page is the board's code: while the board's code waits for
    // the rider's answer the page asks first and makes nothing; a yes makes
    // the page as outside code, a no leaves the list and the page unmade.
    void packagesAskFirst_data()
    {
        QTest::addColumn<bool>("load");
        QTest::newRow("yes") << true;
        QTest::newRow("cancel") << false;
    }
    void packagesAskFirst()
    {
        QFETCH(bool, load);
        SimCanBus bus;
        QVERIFY(start(bus));
        auto *ui = new QmlUi(mEngine.get());
        ui->setBoardGate(new BoardQmlGate(mKelb, ui));
        mEngine->rootContext()->setContextProperty(QStringLiteral("QmlUi"), ui);
        // The question arises only once the gate has learnt about the board. Opening the package
        // before that would test a page with nothing to ask.
        QTRY_VERIFY_WITH_TIMEOUT(ui->boardCodeNeedsAnswer(), 20000);

        QObject *page = make(QStringLiteral("SimplePackages"),
                             {{"sources", QStringList{"import QtQuick\nItem { objectName: \"lightsCode\" }"}},
                              {"names", QStringList{"Lights"}}});
        QVERIFY(page);
        // The question is a popup, which needs the window the page is shown in.
        QQuickWindow window;
        window.resize(500, 600);
        qobject_cast<QQuickItem *>(page)->setParentItem(window.contentItem());
        window.show();
        call(page, "open", {0});
        QObject *ask = named(page, QStringLiteral("packageAsk"));
        // A popup counts as opened only when its entry animation is over, whereas visible is true
        // from its start; either one shows that the question is up.
        QVERIFY(ask->property("opened").toBool() || ask->property("visible").toBool());
        QVERIFY(!page->property("openUi").value<QObject *>());
        // The object name sits inside the package's source, so finding it would mean that the code
        // had run before the answer.
        QVERIFY(!named(page, QStringLiteral("lightsCode")));

        // Either answer settles the gate, so no question is left open after this line whichever
        // row runs.
        QVERIFY(QMetaObject::invokeMethod(ask, load ? "accept" : "reject"));
        QVERIFY(!ui->boardCodeNeedsAnswer());
        auto *made = page->property("openUi").value<QObject *>();
        if (load) {
            QVERIFY(made);
            // The name carries the package's index, here 0, and the type shows that the code runs
            // inside the view for outside code rather than as a plain item of the page.
            QCOMPARE(made->objectName(), QStringLiteral("SimplePkg0"));
            QVERIFY(qobject_cast<BoardCodeView *>(made));
            QCOMPARE(page->property("openIndex").toInt(), 0);
        } else {
            QVERIFY(!made);
            QCOMPARE(page->property("openIndex").toInt(), -1);
            // Refused for this link: the page stays unmade when asked again.
            call(page, "open", {0});
            QVERIFY(!page->property("openUi").value<QObject *>());
            QCOMPARE(page->property("openError").toString(), QStringLiteral("This package's page did not load."));
        }
    }

    // The question before a package page is drawn in the night's colours
    // while the night is on: a popup takes its window's style, not its page's,
    // and showed the day's white box over the night's black.
    void packageQuestionTakesTheNight()
    {
        // The theme is shared by the whole process, so the mode found here is put back in the last
        // line. The test starts from the light one, where day and night differ most.
        const bool wasDark = ThemeColors::shownDarkMode();
        applyThemeColors(false);
        SimCanBus bus;
        QVERIFY(start(bus));
        auto *ui = new QmlUi(mEngine.get());
        ui->setBoardGate(new BoardQmlGate(mKelb, ui));
        mEngine->rootContext()->setContextProperty(QStringLiteral("QmlUi"), ui);
        QTRY_VERIFY_WITH_TIMEOUT(ui->boardCodeNeedsAnswer(), 20000);
        QObject *theme = simpleTheme();
        QVERIFY(theme && theme->setProperty("night", true));
        QObject *page = make(QStringLiteral("SimplePackages"),
                             {{"sources", QStringList{"import QtQuick\nItem {}"}}, {"names", QStringList{"Lights"}}});
        QVERIFY(page);
        QQuickWindow window;
        window.resize(500, 600);
        auto *pageItem = qobject_cast<QQuickItem *>(page);
        pageItem->setParentItem(window.contentItem());
        // The popup's place is given relative to the page, so the page fills the window to make
        // the box computed below fall where the popup is drawn.
        pageItem->setSize(window.size());
        window.show();
        call(page, "open", {0});
        QObject *ask = named(page, QStringLiteral("packageAsk"));
        QTRY_VERIFY_WITH_TIMEOUT(ask->property("opened").toBool(), 20000);
        // The popup's rectangle in window coordinates, cut to the window so that the scan below
        // never asks for a pixel outside the picture.
        const QRect box
            = pageItem
                  ->mapRectToScene(QRectF(ask->property("x").toReal(), ask->property("y").toReal(),
                                          ask->property("width").toReal(), ask->property("height").toReal()))
                  .toRect()
                  .intersected(QRect(QPoint(0, 0), window.size()));
        // Guards the colour check: an empty or tiny box would hold no blue and pass without
        // showing anything.
        QVERIFY(box.width() > 100 && box.height() > 100);
        // Every colour of the night's table is of long wavelength: its blue
        // stays below 0x40, and so does any blend of two of them.
        const auto bluest = [&]() {
            // Takes a new picture on each call, so it can be polled while colours change, and
            // returns the highest blue in the box. Box coordinates are used directly as picture
            // pixels, which holds at a device pixel ratio of 1. Both loops include the last row
            // and column because bottom() and right() of a QRect lie inside it.
            const QImage picture = window.grabWindow();
            int most = 0;
            for (int y = box.top(); y <= box.bottom(); ++y) {
                for (int x = box.left(); x <= box.right(); ++x) {
                    most = qMax(most, qBlue(picture.pixel(x, y)));
                }
            }
            return most;
        };
        (void)QTest::qWaitFor([&]() { return bluest() < 0x40; }, 3000);
        QDir().mkpath(QStringLiteral(FW_ARTIFACT_DIR));
        // Saved before the check, so a failing run leaves the picture that explains it.
        QVERIFY(window.grabWindow().save(QStringLiteral(FW_ARTIFACT_DIR "/simple-package-question-night.png")));
        QVERIFY2(bluest() < 0x40, qPrintable(QStringLiteral("blue up to %1 at night").arg(bluest())));
        theme->setProperty("night", false);
        // The same question turns bright again without being reopened: somewhere in the box blue
        // has to rise above 0xc0, as the white of the day's box does.
        QTRY_VERIFY_WITH_TIMEOUT(bluest() > 0xc0, 20000);
        QVERIFY(window.grabWindow().save(QStringLiteral(FW_ARTIFACT_DIR "/simple-package-question-day.png")));
        QVERIFY(QMetaObject::invokeMethod(ask, "reject"));
        applyThemeColors(wasDark);
    }

    // A package's scene has a night colour of long wavelength, blue low and
    // green below red, for every colour of the program's table, and the
    // interface's own where it has one: a package's gauge asked for
    // "tertiary2" and drew its needle cyan at night.
    void nightCoversEveryColour()
    {
        SimCanBus bus;
        QVERIFY(start(bus));
        QObject *theme = simpleTheme();
        QVERIFY(theme);
        // No packages are needed, since the night table belongs to the page and not to a package.
        QObject *page = make(QStringLiteral("SimplePackages"), {{"sources", QStringList{}}});
        QVERIFY(page);
        const QVariantMap night = page->property("nightScene").toMap();
        const QVariantMap shell = theme->property("nightMap").toMap();
        // Where the interface has a night colour of its own, the package scene must carry exactly
        // that value.
        for (auto it = shell.cbegin(); it != shell.cend(); ++it) {
            QCOMPARE(night.value(it.key()), it.value());
        }
        const QHash<QString, QRgb> all = ThemeColors::all();
        // Without this, an empty table would let the loop below pass unseen.
        QVERIFY(all.size() > 20);
        for (auto it = all.cbegin(); it != all.cend(); ++it) {
            QVERIFY2(night.contains(it.key()), qPrintable(it.key() + QStringLiteral(" has no night colour")));
            // A value that is not a colour gives an invalid QColor, whose parts are all zero and
            // would pass the two limits, so validity is checked along with them.
            const QColor c(night.value(it.key()).toString());
            QVERIFY2(c.isValid() && c.blue() <= 0x40 && c.green() <= c.red(),
                     qPrintable(it.key() + QStringLiteral(" at night is ") + c.name()));
        }
    }

    // The night reaches a package's own scene as the shell's night palette,
    // red on black, while the page is open, and the day comes back the same
    // way, in a light program: the ground, what the code paints in the
    // colours it reads from Utility, and the controls' ink and accent.
    void packagePageTakesTheNight()
    {
        const bool wasDark = ThemeColors::shownDarkMode();
        applyThemeColors(false);
        SimCanBus bus;
        QVERIFY(start(bus));
        QQuickWindow window;
        // Three bars of 60 by 30, one below the other, show the three ways a package gets a
        // colour: asking Utility, the Material text colour and the Material accent. The rest of
        // the item stays bare so that the ground shows through.
        QObject *page = openPackage(QStringLiteral("import QtQuick\nimport QtQuick.Controls.Material\n"
                                                   "Item { anchors.fill: parent\n"
                                                   "  Rectangle { x: 10; y: 10; width: 60; height: 30;"
                                                   " color: Utility.getAppHexColor(\"lightText\") }\n"
                                                   "  Rectangle { x: 10; y: 50; width: 60; height: 30;"
                                                   " color: Material.foreground }\n"
                                                   "  Rectangle { x: 10; y: 90; width: 60; height: 30;"
                                                   " color: Material.accent } }"),
                                    window);
        QVERIFY(page);
        auto *view = qobject_cast<BoardCodeView *>(page->property("openUi").value<QObject *>());
        // The view shows frames of code that runs apart from the page, so a picture taken before
        // the first frame would hold none of the bars.
        QTRY_VERIFY_WITH_TIMEOUT(view->framesShown() > 0, 10000);
        struct Probe
        {
            const char *what;
            QPointF at;
        };
        // Points in the view's own coordinates. The bars begin at x 10 and at y 10, 50 and 90, so
        // their middles are at x 40 and y 25, 65 and 105; (200, 200) lies clear of all three.
        const Probe probes[] = {{"ground", {200, 200}},
                                {"text read from Utility", {40, 25}},
                                {"controls' text", {40, 65}},
                                {"controls' accent", {40, 105}}};
        const auto shown = [&]() {
            const QImage picture = window.grabWindow();
            QList<QRgb> out;
            for (const Probe &p : probes) {
                // The view need not start at the window's corner, so each point is mapped first.
                // The mask drops the alpha byte, which lets the result be compared with plain
                // 0xrrggbb numbers.
                out << (picture.pixel(view->mapToScene(p.at).toPoint()) & 0xffffff);
            }
            return out;
        };
        // The colours that come straight from the program's table are matched exactly. The ground
        // and the Material text are judged by lightness alone: light above 150, dark below 100.
        // The indexes follow the order of probes.
        const auto isDay = [&](const QList<QRgb> &c) {
            return QColor(c[0]).lightness() > 150 && c[1] == (ThemeColors::getAppRgb("lightText") & 0xffffff)
                && QColor(c[2]).lightness() < 100 && c[3] == (ThemeColors::getAppRgb("lightAccent") & 0xffffff);
        };
        // In the order of probes: ground, text from Utility, controls' text, controls' accent.
        const QList<QRgb> night{0x000000, 0xff4a33, 0xff4a33, 0xff8c3a};
        QDir().mkpath(QStringLiteral(FW_ARTIFACT_DIR));
        QTRY_VERIFY_WITH_TIMEOUT(isDay(shown()), 20000);
        QVERIFY(window.grabWindow().save(QStringLiteral(FW_ARTIFACT_DIR "/simple-package-day.png")));
        QObject *theme = simpleTheme();
        QVERIFY(theme && theme->setProperty("night", true));
        (void)QTest::qWaitFor([&]() { return shown() == night; }, 5000);
        QVERIFY(window.grabWindow().save(QStringLiteral(FW_ARTIFACT_DIR "/simple-package-night.png")));
        // The wait before this may run out without success. One last picture is then judged point
        // by point, so the message names the probe that is wrong and both colours, where a failed
        // wait would name none.
        const QList<QRgb> atNight = shown();
        for (int i = 0; i < atNight.size(); ++i) {
            QVERIFY2(atNight[i] == night[i],
                     qPrintable(
                         QStringLiteral("%1 at night: %2, not %3")
                             .arg(QLatin1String(probes[i].what), QColor(atNight[i]).name(), QColor(night[i]).name())));
        }
        // Neither page nor package is opened again, so the running scene itself has to take the
        // day's colours back.
        theme->setProperty("night", false);
        QTRY_VERIFY_WITH_TIMEOUT(isDay(shown()), 20000);
        QVERIFY(window.grabWindow().save(QStringLiteral(FW_ARTIFACT_DIR "/simple-package-day-again.png")));
        call(page, "close");
        applyThemeColors(wasDark);
    }

    // A package page whose code stopped says so on the night's ground too,
    // and on the day's once the night goes.
    void stoppedPackagePageTakesTheNight()
    {
        const bool wasDark = ThemeColors::shownDarkMode();
        applyThemeColors(false);
        SimCanBus bus;
        QVERIFY(start(bus));
        QObject *theme = simpleTheme();
        // Set before the package opens, so the stop message appears at night from the beginning.
        QVERIFY(theme && theme->setProperty("night", true));
        QQuickWindow window;
        // The brace is never closed, so the code cannot load. openPackage() still returns the
        // page, because the view is made and reports the failure itself.
        QObject *page = openPackage(QStringLiteral("import QtQuick\nItem {"), window);
        QVERIFY(page);
        auto *view = qobject_cast<BoardCodeView *>(page->property("openUi").value<QObject *>());
        QTRY_VERIFY_WITH_TIMEOUT(!view->stopReason().isEmpty(), 10000);
        // Ten pixels in from the lower left corner, to read the ground rather than the letters of
        // the message.
        const QPoint ground = view->mapToScene(QPointF(10, view->height() - 10)).toPoint();
        const auto groundNow = [&]() { return window.grabWindow().pixel(ground) & 0xffffff; };
        // The ground behind the message is a very dark red, not the pure black that a running
        // package gets in packagePageTakesTheNight().
        QTRY_COMPARE_WITH_TIMEOUT(QColor(groundNow()).name(), QStringLiteral("#160202"), 20000);
        QDir().mkpath(QStringLiteral(FW_ARTIFACT_DIR));
        QVERIFY(window.grabWindow().save(QStringLiteral(FW_ARTIFACT_DIR "/simple-package-stopped-night.png")));
        theme->setProperty("night", false);
        QTRY_COMPARE_WITH_TIMEOUT(QColor(groundNow()).name(), ThemeColors::getAppHexColor("normalBackground"), 20000);
        call(page, "close");
        applyThemeColors(wasDark);
    }

    // Writes of motor limits that come from a speed profile, a ride mode, a
    // drive share, the settings kept from before a firmware update or a
    // detection ask the current check first, from the board's own
    // configuration: Cancel sends nothing, Yes sends. Each board holds, or is
    // to be given, a motor current its absolute maximum does not cover
    // (against 150 A); the connected board but in the ride-mode and drive
    // rows, where it is CAN 1.
    void limitWritesAskFirst_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("question");
        QTest::addColumn<QString>("asks");
        QTest::addColumn<int>("command");
        // 133 A is the held 140 A times the profile's scale of 0.95, so the question has to count
        // the scale the profile would bring and not just the stored maximum.
        QTest::newRow("speed profile") << "profile"
                                       << "qrc:/mobile/ProfileDisplay.qml"
                                       << "profileCurrentCheckQuestion"
                                       << "Motor Current Max is 133 A against Absolute Maximum Current 150 A"
                                       << int(COMM_SET_MCCONF_TEMP_SETUP);
        // The text names CAN 1 because the board at risk is not the connected one; in the rows for
        // the connected board the sentence starts without a name.
        QTest::newRow("ride mode") << "mode"
                                   << "qrc:/mobile/simple/SimpleModes.qml"
                                   << "modesCurrentCheckQuestion"
                                   << "CAN 1: Motor Current Max is 140 A against Absolute Maximum Current 150 A"
                                   << int(COMM_SET_MCCONF_TEMP);
        QTest::newRow("drive share") << "drive"
                                     << "qrc:/mobile/simple/SimpleRiding.qml"
                                     << "ridingCurrentCheckQuestion"
                                     << "CAN 1: Motor Current Max is 140 A against Absolute Maximum Current 150 A"
                                     << int(COMM_SET_MCCONF);
        QTest::newRow("restore after update")
            << "restore"
            << "qrc:/mobile/ConfigMigrationDialog.qml"
            << "migrationCurrentCheckQuestion"
            << "Motor Current Max is 140 A against Absolute Maximum Current 150 A" << int(COMM_SET_MCCONF);
        // In this row the writes are counted by the scripted board itself, so the command given
        // here is not used for counting.
        QTest::newRow("detection") << "detect"
                                   << "qrc:/mobile/simple/SimpleDetect.qml"
                                   << "detectCurrentCheckQuestion"
                                   << "Motor Current Max is 140 A against Absolute Maximum Current 150 A"
                                   << int(COMM_SET_MCCONF);
    }
    void limitWritesAskFirst()
    {
        QFETCH(QString, path);
        QFETCH(QString, file);
        QFETCH(QString, question);
        QFETCH(QString, asks);
        QFETCH(int, command);
        // The CAN id of the board whose limits are at stake: 1 for ride mode and drive share, -1
        // for the connected board in the other rows.
        const int over = path == QLatin1String("mode") || path == QLatin1String("drive") ? 1 : -1;
        // For the restore row the board starts at 60 A, so that the 140 A comes only from the kept
        // settings. In the other rows the board already holds 140 A.
        const double heldMax = path == QLatin1String("restore") ? 60.0 : 140.0;

        // Detection needs a motor that answers its measurements: a scripted
        // board; the other paths run on the simulator.
        SimCanBus bus;
        // The board and both definition sets are declared before peer, which is built on them, so
        // they are destroyed after it.
        FakeBoard fake;
        ConfigParams mcDefs;
        ConfigParams appDefs;
        std::unique_ptr<DetectionPeer> peer;
        // These two hide which kind of board is behind the row. From here on the test reads the
        // configuration through board() and counts the writes through sent(), the same way for the
        // scripted board and the simulator.
        std::function<ConfigParams *()> board;
        std::function<int()> sent;
        if (path == QLatin1String("detect")) {
            QVERIFY(fake.listen());
            QVERIFY(CanBusRig::loadOwnDefinitions(&mcDefs, &appDefs));
            peer = std::make_unique<DetectionPeer>(fake, mcDefs, appDefs);
            DetectionPeer::Node &node = peer->addNode(-1);
            // The scripted board reports the firmware version the tool was built for, so the
            // definitions loaded above fit it.
            node.major = DefinitionSets::toolFwVersion().first;
            node.minor = DefinitionSets::toolFwVersion().second;
            board = [&node]() { return node.mc.get(); };
            sent = [&node]() { return node.mcWrites; };
        } else {
            // The connected board is there from the start; only a CAN board has to be added.
            if (over >= 0) {
                bus.addNode(over);
            }
            board = [&bus, over]() { return mc(bus, over); };
            sent = [&bus, over, command]() { return bus.node(over).receivedCount(command); };
        }
        // Put on the board before the link is started, so the limits in question are there from
        // the first read.
        board()->updateParamDouble(QStringLiteral("l_abs_current_max"), 150.0);
        board()->updateParamDouble(QStringLiteral("l_current_max"), heldMax);
        if (path == QLatin1String("drive")) {
            // Half of it is covered; the whole of it, which the rider asks
            // for, is not.
            board()->updateParamDouble(QStringLiteral("l_current_max_scale"), 0.5);
        }
        if (path == QLatin1String("detect")) {
            // start() would listen on the simulated bus, so for the scripted board the port is set
            // here and only the engine is started.
            busPort() = fake.port();
            QVERIFY(startEngine());
        } else {
            QVERIFY(start(bus));
        }
        // The tool shows the connected board's configuration.
        const double shownMax = over < 0 ? heldMax : mc(bus, -1)->getParamDouble(QStringLiteral("l_current_max"));
        // Read again and waited for, because the profile and the kept settings below are copied
        // from the tool's configuration and must not start from one still on its way.
        mKelb->commands()->getMcconf();
        QTRY_COMPARE_WITH_TIMEOUT(mKelb->mcConfig()->getParamDouble(QStringLiteral("l_current_max")), shownMax, 20000);

        QVariantMap props;
        if (path == QLatin1String("profile")) {
            // Begins as a copy of the current limits, so 0.95 is the one thing the profile changes
            // on purpose.
            MCCONF_TEMP p = mKelb->createMcconfTemp();
            p.current_max_scale = 0.95;
            mKelb->addProfile(QVariant::fromValue(p));
            props.insert(QStringLiteral("index"), 0);
        } else if (path == QLatin1String("restore")) {
            // Kept from before the update: 140 A, which the firmware the
            // board runs now does not cover.
            ConfigParams before;
            // A copy of what the board has now with a single value changed, so the difference
            // between kept and current settings is the motor current: 140 A against 60 A.
            before = *mKelb->mcConfig();
            before.updateParamDouble(QStringLiteral("l_current_max"), 140.0);
            ConfigParams app;
            app = *mKelb->appConfig();
            ConfigMigration store;
            store.setRootDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)
                             + QStringLiteral("/config_migration"));
            // Filed under the board's own id, because that is how the kept settings are matched to
            // the board that is connected.
            QVERIFY(store.snapshotConfigs(Conversions::uuid2Str(mKelb->getLastFwRxParams().uuid, false), &before, &app,
                                          false));
            // The spy is in place before the configurations are requested, so an offer that
            // follows their arrival cannot slip by uncounted.
            QSignalSpy offered(mKelb, &KelbInterface::configMigrationOffered);
            mKelb->commands()->getMcconf();
            mKelb->commands()->getAppConf();
            QTRY_COMPARE_WITH_TIMEOUT(offered.count(), 1, 20000);
        }
        // Not done with make(), since two of the rows use pages outside the folder that make()
        // looks in.
        QQmlComponent c(mEngine.get(), QUrl(file));
        QObject *page = c.createWithInitialProperties(props);
        QVERIFY2(page, qPrintable(c.errorString()));
        page->setParent(mEngine.get());
        // The question is a popup, which needs the window the page is shown in.
        QQuickWindow window;
        window.resize(500, 850);
        qobject_cast<QQuickItem *>(page)->setParentItem(window.contentItem());
        qobject_cast<QQuickItem *>(page)->setSize(QSizeF(500, 850));
        if (path == QLatin1String("restore")) {
            // The dialog is told to open inside the window's content before anything opens it, so
            // that it is part of the pictures taken later.
            page->setProperty("dialogParent", QVariant::fromValue(window.contentItem()));
        }
        window.show();
        QObject *check = named(page, question);
        QVERIFY(check);
        if (path == QLatin1String("detect")) {
            // Measured with room for 163 A, more than the 140 A held: the
            // write keeps 140 A.
            auto *detect = page->property("detector").value<QObject *>();
            QVERIFY(detect);
            // The allowed loss is set high so that the measured motor, and not this setting, would
            // permit more than the board holds: 163 A against 140 A.
            QVERIFY(detect->setProperty("maxPowerLoss", 2000.0));
            // The measurements run one after the other, each waited for before the next begins. A
            // step returns false when it does not start; otherwise stepDone reports its name,
            // whether it succeeded and a message, which is shown on failure. The signal is named
            // as text because the detector is known here only as a QObject.
            for (const char *step : {"measureRL", "measureFlux"}) {
                QSignalSpy done(detect, SIGNAL(stepDone(QString, bool, QString)));
                bool started = false;
                QVERIFY(QMetaObject::invokeMethod(detect, step, Q_RETURN_ARG(bool, started)));
                QVERIFY(started);
                QTRY_COMPARE_WITH_TIMEOUT(done.count(), 1, 20000);
                QVERIFY2(done.first().at(1).toBool(), qPrintable(done.first().at(2).toString()));
            }
        }
        const double scaleBefore = board()->getParamDouble(QStringLiteral("l_current_max_scale"));

        // Does what the rider would do to cause the write, and runs twice: once to be cancelled
        // and once to be accepted. A QVERIFY that fails in here leaves only the lambda, after
        // marking the test as failed; the test body then goes on to its wait for the question.
        const auto send = [&]() {
            if (path == QLatin1String("profile")) {
                QVERIFY(QMetaObject::invokeMethod(page, "use", Q_ARG(QVariant, false)));
            } else if (path == QLatin1String("mode")) {
                call(page, "load");
                // Mode 2 is the one called Sport, the name the status shows at the end.
                page->setProperty("chosen", 2);
                QVERIFY(QMetaObject::invokeMethod(named(page, QStringLiteral("rideIn")), "clicked"));
            } else if (path == QLatin1String("drive")) {
                call(page, "setDrive", {1, 1.0});
            } else if (path == QLatin1String("detect")) {
                // Only the restore row gets this far. The dialog is opened on the first round
                // alone, since cancelling the question leaves it open and the second round can
                // press the button straight away.
                QVERIFY(QMetaObject::invokeMethod(named(page, QStringLiteral("detectWrite")), "clicked"));
            } else if (!named(page, QStringLiteral("migrationDialog"))->property("opened").toBool()) {
                QVERIFY(QMetaObject::invokeMethod(page, "openDialog"));
                QTRY_VERIFY_WITH_TIMEOUT(named(page, QStringLiteral("migrationDialog"))->property("opened").toBool(),
                                         20000);
            }
            if (path == QLatin1String("restore")) {
                QObject *restore = named(page, QStringLiteral("migrationDialog"))
                                       ->findChild<QObject *>(QStringLiteral("restoreButton"));
                QVERIFY(restore);
                QVERIFY(QMetaObject::invokeMethod(restore, "clicked"));
            }
        };
        send();
        QTRY_VERIFY_WITH_TIMEOUT(check->property("opened").toBool(), 20000);
        // Only the beginning is compared; the question may go on with advice that this test does
        // not fix.
        QVERIFY2(check->property("text").toString().startsWith(asks), qPrintable(check->property("text").toString()));
        QDir().mkpath(QStringLiteral(FW_ARTIFACT_DIR));
        QVERIFY(windowsettle::settledWindow(&window).save(
            QStringLiteral(FW_ARTIFACT_DIR "/limit-write-current-check-%1.png").arg(path)));
        // The theme belongs to the simple interface, so the two pages outside it have no night
        // picture. The day is set again before the question is answered.
        if (file.contains(QLatin1String("/simple/"))) {
            // The simple interface's night colours, the question's included.
            QObject *theme = simpleTheme();
            QVERIFY(theme && theme->setProperty("night", true));
            QVERIFY(windowsettle::settledWindow(&window).save(
                QStringLiteral(FW_ARTIFACT_DIR "/limit-write-current-check-%1-night.png").arg(path)));
            theme->setProperty("night", false);
        }
        QVERIFY(QMetaObject::invokeMethod(check, "reject"));
        QTRY_VERIFY_WITH_TIMEOUT(!check->property("visible").toBool(), 20000);
        // Whatever the answer put off has run, and what it sent has
        // reached the board, as a keep-alive sent after it has.
        windowsettle::laterTurns();
        // Without this, a count of zero could merely mean that a write was still under way.
        // Messages on a link arrive in order, so once the board has heard the later keep-alive it
        // has heard everything before it. In the CAN rows the keep-alives of both boards are
        // added, as the one at stake sits behind the connected one.
        QVERIFY(linkbarrier::boardHeardAllSent(mKelb, [&]() {
            if (path == QLatin1String("detect")) {
                return qsizetype(fake.receivedCount(COMM_SEND_ALIVE));
            }
            return qsizetype(bus.node(-1).receivedCount(COMM_SEND_ALIVE)
                             + (over >= 0 ? bus.node(over).receivedCount(COMM_SEND_ALIVE) : 0));
        }));
        QCOMPARE(sent(), 0);
        // Apart from no command having been counted, the values themselves are as they were, so no
        // other kind of write has changed them either.
        QCOMPARE(board()->getParamDouble(QStringLiteral("l_current_max")), heldMax);
        QCOMPARE(board()->getParamDouble(QStringLiteral("l_current_max_scale")), scaleBefore);
        if (path == QLatin1String("restore")) {
            // Nothing written, nothing dropped: the choice is still open.
            QVERIFY(!mKelb->configMigrationRows().isEmpty());
            QVERIFY(named(page, QStringLiteral("migrationDialog"))->property("opened").toBool());
        }
        if (path == QLatin1String("profile")) {
            // The tool's own copy must not run ahead of the board: after Cancel it still shows the
            // old scale.
            QCOMPARE(mKelb->mcConfig()->getParamDouble(QStringLiteral("l_current_max_scale")), scaleBefore);
        }

        send();
        QTRY_VERIFY_WITH_TIMEOUT(check->property("opened").toBool(), 20000);
        QVERIFY(QMetaObject::invokeMethod(check, "accept"));
        // At least one, since a path may send its command more than once.
        QTRY_VERIFY_WITH_TIMEOUT(sent() >= 1, 20000);
        // A command received is not yet the right result, so each path is followed to its own end:
        // the tool's scale for the profile, the page's status for mode, drive and detection, and
        // the board's value for the restore.
        if (path == QLatin1String("profile")) {
            QTRY_COMPARE_WITH_TIMEOUT(mKelb->mcConfig()->getParamDouble(QStringLiteral("l_current_max_scale")), 0.95,
                                      20000);
        } else if (path == QLatin1String("mode")) {
            QTRY_COMPARE_WITH_TIMEOUT(page->property("status").toString(), QStringLiteral("Riding in Sport"), 20000);
        } else if (path == QLatin1String("drive")) {
            QTRY_COMPARE_WITH_TIMEOUT(page->property("status").toString(), QStringLiteral("Drive strength written"),
                                      20000);
            QCOMPARE(board()->getParamDouble(QStringLiteral("l_current_max_scale")), 1.0);
        } else if (path == QLatin1String("detect")) {
            QTRY_COMPARE_WITH_TIMEOUT(page->property("status").toString(), QStringLiteral("Written"), 20000);
            // A gain above zero shows that the measured motor values went along with the write.
            QVERIFY(board()->getParamDouble(QStringLiteral("foc_current_kp")) > 0.0);
        } else {
            // The kept 140 A has replaced the board's 60 A.
            QTRY_COMPARE_WITH_TIMEOUT(board()->getParamDouble(QStringLiteral("l_current_max")), 140.0, 20000);
        }
    }

    // The archive comes from a local release server; a parts library alone
    // lists only one's own build, chosen, and "My own pack" of 14 cells is
    // written to both controllers as cut-offs of 47.6 V and 42 V.
    void setupFromServedArchive()
    {
        // Only parts are listed, one motor and one wheel, and no whole vehicle, so the page can
        // offer nothing but building one's own.
        const QString parts = QStringLiteral(
            R"({"profile":1,"kind":"parts","parts":[{"kind":"motor","id":"hub","name":"Hub","motor":{"polePairs":7}},)"
            R"({"kind":"wheel","id":"w","name":"Wheel","wheel":{"diameterM":0.5}}]})");
        const QByteArray body = archive({{QStringLiteral("parts"), parts}});
        QVERIFY(!body.isEmpty());
        HttpTestServer server;
        QVERIFY(server.listen());
        // The path has to match what the hook below yields: the loader asks for a path, and the
        // hook puts "/rel/" and the local server's address in front of it.
        server.setRoute(QStringLiteral("/rel/packages/kelb_pkg_all.rcc"), HttpTestServer::route(200, body));

        SimCanBus bus;
        bus.addNode(1);
        QVERIFY(start(bus));
        CodeLoader loader;
        // The loader shares the page's connection object. The archive is fetched before the page
        // is made, so the page finds it in place and hides its download button.
        loader.setKelb(mKelb);
        loader.setHooks(
            {[&server](const QString &path) { return server.url(QStringLiteral("/rel/") + path).toString(); }});
        QVERIFY(loader.downloadPackageArchive());

        QObject *page = make(QStringLiteral("SimpleSetup"));
        QVERIFY(page);
        QObject *box = named(page, QStringLiteral("vehicleBox"));
        QVERIFY(box);
        // The single entry is "Build your own", and the page has chosen it without being asked.
        QCOMPARE(box->property("count").toInt(), 1);
        QCOMPARE(box->property("currentText").toString(), QStringLiteral("Build your own"));
        QVERIFY(page->property("kit").toBool());
        QVERIFY(!named(page, QStringLiteral("downloadButton"))->property("visible").toBool());

        // The parts' last battery choice is one's own pack.
        page->setProperty("batteryIndex", 0);
        // Properties set from outside do not refresh the plan by themselves here; updatePlan()
        // does, and the write button is enabled from its result.
        page->setProperty("kitCells", 14);
        call(page, "updatePlan");
        QVERIFY(named(page, QStringLiteral("writeButton"))->property("enabled").toBool());
        // A motor current the absolute maximum does not cover is asked about
        // before anything is written; Cancel writes nothing, Yes writes.
        ConfigParams *tool = mKelb->mcConfig();
        // Changed in the tool's copy only, not on the boards. The question quotes these two
        // numbers, so it is this copy that the page checks before writing.
        tool->updateParamDouble(QStringLiteral("l_abs_current_max"), 150.0);
        tool->updateParamDouble(QStringLiteral("l_current_max"), 140.0);
        QObject *check = named(page, QStringLiteral("setupCurrentCheckQuestion"));
        QVERIFY(check);
        // The question is a popup, which needs the window the page is shown in.
        QQuickWindow window;
        window.resize(500, 850);
        qobject_cast<QQuickItem *>(page)->setParentItem(window.contentItem());
        qobject_cast<QQuickItem *>(page)->setSize(QSizeF(500, 850));
        window.show();
        // The cell count as it was stands for "nothing written": the plan would set it to 14.
        const int before = mc(bus, -1)->getParamInt(QStringLiteral("si_battery_cells"));
        call(page, "write");
        QTRY_VERIFY_WITH_TIMEOUT(check->property("opened").toBool(), 20000);
        QVERIFY(check->property("text").toString().startsWith(
            QStringLiteral("Motor Current Max is 140 A against Absolute Maximum Current 150 A")));
        QDir().mkpath(QStringLiteral(FW_ARTIFACT_DIR));
        QVERIFY(windowsettle::settledWindow(&window).save(
            QStringLiteral(FW_ARTIFACT_DIR "/simple-setup-current-check.png")));
        QVERIFY(QMetaObject::invokeMethod(check, "reject"));
        QTRY_VERIFY_WITH_TIMEOUT(!check->property("visible").toBool(), 20000);
        QCOMPARE(mc(bus, -1)->getParamInt(QStringLiteral("si_battery_cells")), before);
        call(page, "write");
        QTRY_VERIFY_WITH_TIMEOUT(check->property("opened").toBool(), 20000);
        QVERIFY(QMetaObject::invokeMethod(check, "accept"));
        QTRY_COMPARE_WITH_TIMEOUT(page->property("status").toString(), QStringLiteral("Written to every controller"),
                                  20000);
        for (int id : {-1, 1}) {
            // 47.6 V over 14 cells is 3.4 V a cell, and 42 V is 3.0 V a cell. The small tolerance
            // is for the rounding of values sent over the link; the cell count is a whole number
            // and has to match exactly.
            QVERIFY2(qAbs(mc(bus, id)->getParamDouble(QStringLiteral("l_battery_cut_start")) - 47.6) < 1e-3,
                     qPrintable(QString::number(id)));
            QVERIFY2(qAbs(mc(bus, id)->getParamDouble(QStringLiteral("l_battery_cut_end")) - 42.0) < 1e-3,
                     qPrintable(QString::number(id)));
            QCOMPARE(mc(bus, id)->getParamInt(QStringLiteral("si_battery_cells")), 14);
        }
        // Writing the set-up also leaves ratings in the page's dash store, which is where this is
        // checked.
        auto *store = page->property("dashStore").value<QObject *>();
        QVERIFY(store);
        QVERIFY(!store->property("ratings").toString().isEmpty());
    }
};

// The tests show windows and read their pixels, so they need the GUI application this macro
// creates. The class is declared in this source file, which is why the generated meta-object code
// is included after it.
QTEST_MAIN(TestSimplePages)
#include "tst_simplepages.moc"
