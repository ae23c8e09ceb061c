/*
 * Loads small QML texts through create() and checks which modules and types resolve, which imports
 * fail, and that older module names still work. Type registration is shared by the whole process
 * and done in initTestCase, while the tests that load text make their own engine and pass it to
 * QmlTrust::prepareEngine first. Other tests work from C++: painted items count their paint calls
 * and have their pictures compared, a camera feed reports its message, and a reply from a
 * simulated board is followed from the socket to a QML property.
 */
#include "camerafeed.h"
#include "commands.h"
#include "configparam.h"
#include "datatypes.h"
#include "kelbinterface.h"
#include "kelbtestenv.h"
#include "motordata.h"
#include "qmltrust.h"
#include "qmlwarnings.h"
#include "registerqmltypes.h"
#include "simpeer.h"
#include "simplegaugebarpainter.h"
#include "simplesparkpainter.h"
#include "testsession.h"

#include <QtCore/QSettings>
#include <QtQml/QQmlComponent>
#include <QtQml/QQmlContext>
#include <QtQml/QQmlEngine>
#include <QtQuick/QQuickWindow>
#include <QtTest/QtTest>

namespace {

// A painted item that counts how often it is drawn.
template <class Painter> class Counting : public Painter
{
public:
    // The scene graph calls this virtual, so the count rises for real repaints only, not for calls
    // to a setter. The painter's own drawing still runs, which keeps the grabbed pictures
    // comparable.
    void paint(QPainter *painter) override
    {
        ++paints;
        Painter::paint(painter);
    }
    int paints = 0;
};
using CountingBar = Counting<SimpleGaugeBarPainter>;
using CountingSpark = Counting<SimpleSparkPainter>;

}

// What QML finds of the program: every type under its own module, the
// placeholders that say what is missing, the value types, and the modules
// that keep QML written for older module names loading.
class TestQmlTypes : public QObject
{
    Q_OBJECT

public:
    // The test main calls this before it creates the application object. The variable has to be
    // set by then, since Qt Quick picks its backend once, when it first needs one.
    static void initMain() { qputenv("QT_QUICK_BACKEND", "software"); }

private:
    // QTemporaryDir deletes its directory when it is destroyed, so the directory is held here for
    // as long as the tests run.
    std::unique_ptr<QTemporaryDir> mStore;

    // Null with the engine's errors in *errors when the text does not load.
    static QObject *create(QQmlEngine &engine, const QString &text, QString *errors = nullptr)
    {
        // The component may go when this returns, but the object still needs its engine. Callers
        // own the object and declare it after the engine, so it is destroyed first. The URL names
        // no file that is read; it is the base for relative imports and the name shown in errors.
        QQmlComponent component(&engine);
        component.setData(text.toUtf8(), QUrl(QStringLiteral("file:///types/test.qml")));
        QObject *object = component.create();
        if (errors) {
            *errors = component.errorString();
        }
        return object;
    }

private slots:
    void init() { qmlwarnings::failOnQmlWarnings(); }

    void initTestCase()
    {
        mStore = kelbtest::freshSettings();
        registerQmlTypes();
        // A second call changes nothing.
        registerQmlTypes();
    }

    // A bar is drawn again only for a value that lights other cells: one
    // that lights the same ones leaves the picture as it was.
    void gaugeBarDrawsOnlyForOtherCells()
    {
        QQuickWindow window;
        window.resize(40, 300);
        CountingBar bar;
        // This sets the visual parent and not the owner. The bar is declared after the window, so
        // it is destroyed first and leaves the window's item tree by itself.
        bar.setParentItem(window.contentItem());
        bar.setSize(QSizeF(26, 266));
        bar.setInset(3);
        bar.setCells(26);
        bar.setScheme(QStringLiteral("load"));
        bar.setValue(0.5);
        window.show();
        // The first grab draws the bar at 0.5 and gives the picture the first row is compared
        // with.
        QImage before = window.grabWindow();
        QVERIFY(bar.paints > 0);
        // An empty bar still lights one cell and a full one lights all 26, so the count does not
        // simply follow value times cells.
        QCOMPARE(SimpleGaugeBarPainter::litCells(0.5, 26), 13);
        QCOMPARE(SimpleGaugeBarPainter::litCells(0, 26), 1);
        QCOMPARE(SimpleGaugeBarPainter::litCells(1, 26), 26);

        // Value, whether another cell lights (from 0.5 or the row before).
        const struct
        {
            // The expected results fit one lit cell plus one for each full 1/25 of the value.
            // 0.4801 * 25 is 12.0025, which gives 13 cells as 0.5 does, while 0.521 * 25 is 13.025
            // and gives 14. Past the range, 2.0 lights the same 26 cells as 1.0, and NaN leaves
            // the single cell of the row before.
            qreal value;
            bool redraw;
        } rows[] = {{0.51, false}, {0.4801, false}, {0.521, true},         {0.9, true}, {0.91, false},
                    {0.0, true},   {0.001, false},  {std::nan(""), false}, {2.0, true}, {1.0, false}};
        for (const auto &row : rows) {
            const int paintsBefore = bar.paints;
            bar.setValue(row.value);
            // Grabbing renders the window at once, so a repaint that setValue asked for is already
            // counted when the next line compares.
            const QImage after = window.grabWindow();
            // Both checks are needed: the count alone would accept a repaint that shows the old
            // cells, and the picture alone would miss a needless repaint that draws the same
            // thing.
            QVERIFY2((bar.paints > paintsBefore) == row.redraw, qPrintable(QString::number(row.value)));
            QVERIFY2((after == before) == !row.redraw, qPrintable(QString::number(row.value)));
            before = after;
        }
    }

    // A graph handed the samples it already shows draws nothing again; a
    // sample more or a changed one redraws it.
    void sparkDrawsOnlyForOtherSamples()
    {
        QQuickWindow window;
        window.resize(200, 100);
        CountingSpark spark;
        spark.setParentItem(window.contentItem());
        spark.setSize(QSizeF(200, 100));
        spark.setSpan(10);
        spark.setSamples({1.0, 3.0, 2.0});
        window.show();
        QImage before = window.grabWindow();
        QVERIFY(spark.paints > 0);

        const struct
        {
            // Each row is judged against the one before it, the first against the samples set
            // above. The fourth row keeps the length and changes only the last sample, 2.5 to 0.5,
            // so comparing lengths would not be enough. Clearing the graph is a change once; a
            // second empty list is not.
            QVariantList samples;
            bool redraw;
        } rows[] = {{{1.0, 3.0, 2.0}, false},
                    {{1.0, 3.0, 2.0, 2.5}, true},
                    {{1.0, 3.0, 2.0, 2.5}, false},
                    {{1.0, 3.0, 2.0, 0.5}, true},
                    {{}, true},
                    {{}, false}};
        for (const auto &row : rows) {
            const int paintsBefore = spark.paints;
            spark.setSamples(row.samples);
            const QImage after = window.grabWindow();
            QVERIFY2((spark.paints > paintsBefore) == row.redraw, qPrintable(QString::number(row.samples.size())));
            QVERIFY2((after == before) == !row.redraw, qPrintable(QString::number(row.samples.size())));
            before = after;
        }
    }

    // Registration installs the hub link: a camera watched through the hub
    // looks for the pairing instead of saying the link is not built.
    void cameraHubLinkInstalled()
    {
        CameraFeed feed;
        // The route and the board name are set before the feed is switched on. The expected
        // message contains that name, so it shows that the lookup was made for this very board.
        feed.setVia(QStringLiteral("hub"));
        feed.setHubName(QStringLiteral("nobody"));
        feed.setActive(true);
        QTRY_COMPARE_WITH_TIMEOUT(feed.message(), QStringLiteral("No paired board is called nobody."), 20000);
    }

    void typesResolveUnderTheirModule_data()
    {
        QTest::addColumn<QString>("uri");
        QTest::addColumn<QString>("type");
        const QList<QPair<const char *, const char *>> rows = {
            {"bleuart", "BleUart"},
            {"commands", "Commands"},
            {"configparams", "ConfigParams"},
            {"fwhelper", "FwHelper"},
            {"loganalysis", "LogAnalysisModel"},
            {"toneplayer", "TonePlayer"},
            {"audioplayer", "AudioPlayer"},
            {"vorarirsounds", "VorarirSounds"},
            {"esp32flash", "Esp32Flash"},
            {"tcpserversimple", "TcpServerSimple"},
            {"udpserversimple", "UdpServerSimple"},
            {"logwriter", "LogWriter"},
            {"logreader", "LogReader"},
            {"tcphub", "TcpHub"},
            {"codeloader", "CodeLoader"},
            {"speedooverlay", "SpeedoOverlay"},
            {"camerafeed", "CameraFeed"},
            {"camerafeed", "CameraView"},
            {"qminimp3", "QMiniMp3"},
            {"kelbinterface", "KelbIf2"},
            {"utility", "Utility2"},
            {"motordetect", "MotorDetect"},
            {"throttlecheck", "ThrottleCheck"},
            {"hwinputs", "HwInputs"},
            {"kelb3ditem", "Kelb3dItem"},
            {"mapitem", "MapItem"},
        };
        for (const auto &row : rows) {
            // Rows are named after the type because a module can hold more than one: camerafeed
            // appears twice in the table.
            QTest::newRow(row.second) << QStringLiteral("Holmer.kelb.%1").arg(QLatin1String(row.first))
                                      << QString::fromLatin1(row.second);
        }
    }
    void typesResolveUnderTheirModule()
    {
        QFETCH(QString, uri);
        QFETCH(QString, type);
        QQmlEngine engine;
        QmlTrust::prepareEngine(&engine);
        QString errors;
        // A property declared with the type makes the engine resolve its name without creating an
        // instance. The null value therefore also works for types that QML may not create, and no
        // hardware or socket class is started.
        std::unique_ptr<QObject> object(create(
            engine, QStringLiteral("import QtQml\nimport %1 1.0\nQtObject { property %2 held: null }\n").arg(uri, type),
            &errors));
        QVERIFY2(object, qPrintable(errors));
    }

    // No module exists for a class name that shares another's module.
    void placeholdersAndMissingModules_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("error");
        // The first import is valid, so the second is the one that fails. Per the table above,
        // CameraView belongs to the camerafeed module and LogAnalysisModel to loganalysis.
        QTest::newRow("camera view module") << "import QtQuick\nimport Holmer.kelb.cameraview 1.0\nItem {}\n"
                                            << "module \"Holmer.kelb.cameraview\" is not installed";
        QTest::newRow("log analysis class name") << "import QtQuick\nimport Holmer.kelb.loganalysismodel 1.0\nItem {}\n"
                                                 << "module \"Holmer.kelb.loganalysismodel\" is not installed";
    }
    void placeholdersAndMissingModules()
    {
        QFETCH(QString, text);
        QFETCH(QString, error);
        QQmlEngine engine;
        QmlTrust::prepareEngine(&engine);
        QString errors;
        std::unique_ptr<QObject> object(create(engine, text, &errors));
        QVERIFY(!object);
        // The engine puts the document's URL and line in front of its message, hence a search and
        // not an exact comparison.
        QVERIFY2(errors.contains(error), qPrintable(errors));
    }

    void valueTypesHaveOneId()
    {
        // The left side looks the type up by its spelled name, the right side by the C++ type.
        // Equal ids mean that values passed under the name and under the type are one type to the
        // meta-object system.
        QCOMPARE(QMetaType::fromName("MC_VALUES").id(), qRegisterMetaType<MC_VALUES>());
        QCOMPARE(QMetaType::fromName("MotorData").id(), qRegisterMetaType<MotorData>());
        QCOMPARE(QMetaType::fromName("ConfigParam").id(), qRegisterMetaType<ConfigParam>());
        QCOMPARE(QMetaType::fromName("MiniMp3Dec").id(), qRegisterMetaType<MiniMp3Dec>());
        QCOMPARE(QMetaType::fromName("KSerialInfo_t").id(), qRegisterMetaType<KSerialInfo_t>());
    }

    // A values reply from the simulated board reaches QML as an object whose
    // fields read as properties.
    void valuesReachQmlAsProperties()
    {
        SimPeer peer;
        // Byte 0 is the command and the eight fields before the voltage fill bytes 1 to 26, so the
        // voltage starts at byte 27. It is sent high byte first: 480 is 0x01E0, so 0x01 goes to
        // byte 27 and 0xE0 to byte 28, and in tenths it reads as 48.0. All other fields stay zero.
        QByteArray values(74, '\0');
        values[0] = char(COMM_GET_VALUES);
        // Input voltage, tenths of a volt, after the eight fields before it.
        values[27] = char(480 >> 8);
        values[28] = char(480 & 0xFF);
        SimPeer::Reply reply;
        QVERIFY(SimPeer::parseReply(QString::fromLatin1(values.toHex()), reply));
        // The answer is in place before the peer listens, so a request finds it as soon as there
        // is a connection.
        peer.addScript(QByteArray(1, char(COMM_GET_VALUES)), {reply});
        QVERIFY(peer.listenTcp());
        auto session = testsession::connected(peer.tcpPort(), {true, false});
        QVERIFY(session);
        // This pointer is borrowed from the session. The session is declared before the engine and
        // the object, so it outlives the QML that refers to it.
        KelbInterface *kelb = testsession::kelbOf(session.get());

        QQmlEngine engine;
        QmlTrust::prepareEngine(&engine);
        // The name has to exist before the text is loaded, because the target of the Connections
        // is evaluated while the object is being created.
        engine.rootContext()->setContextProperty(QStringLiteral("KelbIf"), kelb);
        QString errors;
        std::unique_ptr<QObject> object(
            create(engine,
                   QStringLiteral("import QtQml\nQtObject {\n"
                                  "  property double vIn: 0\n"
                                  "  property var c: Connections {\n"
                                  "    target: KelbIf.commands()\n"
                                  "    function onValuesReceived(v, mask) { vIn = v.v_in }\n"
                                  "  }\n"
                                  "}\n"),
                   &errors));
        QVERIFY2(object, qPrintable(errors));
        // The request is sent only once the QML handler is connected, since a signal emitted
        // earlier would not be repeated. vIn starts at 0, so 48.0 can come only from the reply.
        kelb->commands()->getValues();
        QTRY_COMPARE_WITH_TIMEOUT(object->property("vIn").toDouble(), 48.0, 20000);
    }

    // QML written for the older module names still loads.
    void compatibilityModules()
    {
        QQmlEngine engine;
        QmlTrust::prepareEngine(&engine);
        QString errors;
        // The text uses selectExisting, the older dialog's property. Loading it proves that the
        // property exists, and the mode below proves that it has an effect.
        std::unique_ptr<QObject> dialog(create(engine,
                                               QStringLiteral("import QtQuick\nimport QtQuick.Dialogs 1.3\n"
                                                              "FileDialog { selectExisting: false }\n"),
                                               &errors));
        QVERIFY2(dialog, qPrintable(errors));
        // The save mode of the current dialog.
        QCOMPARE(dialog->property("fileMode").toInt(), 2);
        const QUrl chosen = QUrl::fromLocalFile(QStringLiteral("/tmp/chosen.txt"));
        dialog->setProperty("selectedFile", chosen);
        // The older name fileUrl has to follow selectedFile. The dialog is not opened, and the
        // chosen file need not exist.
        QCOMPARE(dialog->property("fileUrl").toUrl(), chosen);

        // Only loading is checked here: the item is in no window, so the shadow is not drawn.
        std::unique_ptr<QObject> effect(create(engine,
                                               QStringLiteral("import QtQuick\nimport QtGraphicalEffects 1.0\n"
                                                              "Item { Rectangle { id: r; width: 4; height: 4 }\n"
                                                              "  DropShadow { source: r } }\n"),
                                               &errors));
        QVERIFY2(effect, qPrintable(errors));

        {
            // The inner block destroys the Settings object before the value is read back, because
            // such an object may hold a change until it is destroyed. The category becomes the
            // group in the key, giving qmltest/answer, and 42 differs from the declared default 1,
            // so the default cannot pass for a stored change.
            std::unique_ptr<QObject> settings(create(engine,
                                                     QStringLiteral("import QtQuick\nimport Qt.labs.settings 1.0\n"
                                                                    "Settings { category: \"qmltest\"; property int "
                                                                    "answer: 1 }\n"),
                                                     &errors));
            QVERIFY2(settings, qPrintable(errors));
            settings->setProperty("answer", 42);
        }
        QCOMPARE(QSettings().value(QStringLiteral("qmltest/answer")).toInt(), 42);
    }
};

QTEST_MAIN(TestQmlTypes)
#include "tst_qmltypes.moc"
