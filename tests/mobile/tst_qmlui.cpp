/*
 * Drives QmlUi with small QML documents written to a temporary folder, then looks at what each
 * start, switch or stop leaves behind: files in the cache folder, QSettings keys, the engine's
 * root objects and the link to a simulated peer. The document table, the cache remover and the
 * connection object are reached through static calls on QmlUi, so state can pass from one test to
 * the next. That is why init() gives every test and data row fresh settings and puts the table and
 * the remover back.
 */
#include "kelbinterface.h"
#include "kelbtestenv.h"
#include "qmlui.h"
#include "qmlwarnings.h"
#include "simpeer.h"
#include "utility.h"
#include "virtualkelb.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QPointer>
#include <QtCore/QSettings>
#include <QtCore/QTemporaryDir>
#include <QtQml/QQmlApplicationEngine>
#include <QtQuick/QQuickWindow>
#include <QtTest/QtTest>

// The QML host: which interface starts, the compiled-QML cache after a new
// build, switching interfaces on one link, and QML files in their window.
class TestQmlUi : public QObject
{
    Q_OBJECT

public:
    // Qt Test calls this before it builds the application object, early enough for Qt Quick to
    // pick the software renderer. Set any later, the variable could come after that choice.
    static void initMain() { qputenv("QT_QUICK_BACKEND", "software"); }

private:
    std::unique_ptr<QTemporaryDir> mStore;
    QTemporaryDir mDocs;

    // Gives an empty URL when the file cannot be opened. The file closes as f leaves scope, so the
    // text is on disk by the time the caller hands the URL to an engine. Writing the same name
    // again replaces its content.
    QUrl writeDoc(const QString &name, const QString &text)
    {
        const QString path = mDocs.path() + QLatin1Char('/') + name;
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            return QUrl();
        }
        f.write(text.toUtf8());
        return QUrl::fromLocalFile(path);
    }

    // Port 0 means a plain window without a link; any other port adds the import that KelbIf needs
    // and a connection made on completion.
    QString windowDoc(const QString &objectName, quint16 port = 0)
    {
        QString text = QStringLiteral("import QtQuick\nimport QtQuick.Window\n");
        if (port) {
            text += QStringLiteral("import Holmer.kelb.kelbinterface 1.0\n");
        }
        text += QStringLiteral("Window { objectName: \"%1\"; visible: true; width: 200; height: 100\n").arg(objectName);
        if (port) {
            // The guard matters on a switch: the second document completes while the first one's
            // link is still up, and an unguarded connectTcp would start a new connection where the
            // test wants the old one kept.
            text += QStringLiteral(
                        "  Component.onCompleted: if (!KelbIf.isPortConnected()) KelbIf.connectTcp(\"127.0.0.1\", "
                        "%1)\n")
                        .arg(port);
        }
        return text + QStringLiteral("}\n");
    }

private slots:
    void initTestCase() { QVERIFY(mDocs.isValid()); }

    void init()
    {
        qmlwarnings::failOnQmlWarnings();
        mStore = kelbtest::freshSettings();
        // Both are static in QmlUi, so a failing remover or a document planted by one row would
        // otherwise still be there for the next.
        QmlUi::setCacheRemover({});
        QmlUi::documents() = QmlUi::Documents();
    }

    void cachePurge_data()
    {
        QTest::addColumn<QString>("storedBuild");
        QTest::addColumn<bool>("folderExists");
        QTest::addColumn<bool>("removerFails");
        QTest::addColumn<bool>("oldCacheAfter");
        QTest::addColumn<QString>("storedAfter");
        const QString build = Utility::versionText();
        QTest::newRow("new build") << "old" << true << false << false << build;
        QTest::newRow("same build") << build << true << false << true << build;
        QTest::newRow("no folder yet") << "old" << false << false << false << build;
        // The stored build stays "old": a failed removal must not be recorded as done, or the next
        // start would see matching builds and keep the stale cache.
        QTest::newRow("removal fails") << "old" << true << true << true << "old";
    }
    void cachePurge()
    {
        QFETCH(QString, storedBuild);
        QFETCH(bool, folderExists);
        QFETCH(bool, removerFails);
        QFETCH(bool, oldCacheAfter);
        QFETCH(QString, storedAfter);

        const QString folder = QmlUi::qmlCacheFolder();
        // Rows share this folder, so whatever an earlier row left, old.qmlc included, goes first.
        QDir(folder).removeRecursively();
        if (folderExists) {
            QVERIFY(QDir().mkpath(folder));
            QFile f(folder + QStringLiteral("/old.qmlc"));
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        QSettings().setValue(QStringLiteral("qml_cache_build"), storedBuild);
        if (removerFails) {
            // File permissions do not stop root, so the failure is planted.
            QmlUi::setCacheRemover([](const QString &) { return false; });
            QTest::ignoreMessage(QtWarningMsg,
                                 qPrintable(QStringLiteral("Could not clear the QML cache at \"%1\"").arg(folder)));
        }
        QmlUi::documents().mobile = writeDoc(QStringLiteral("plain.qml"), QStringLiteral("import QtQuick\nItem {}\n"));

        QmlUi ui;
        QVERIFY(ui.startMainUi());
        // The engine makes the folder afresh for what it compiles now.
        QCOMPARE(QFile::exists(folder + QStringLiteral("/old.qmlc")), oldCacheAfter);
        QCOMPARE(QSettings().value(QStringLiteral("qml_cache_build")).toString(), storedAfter);
        if (!removerFails) {
            // A second start with the same build removes nothing.
            QVERIFY(QDir().mkpath(folder));
            QmlUi again;
            QVERIFY(again.startMainUi());
            QVERIFY(QDir(folder).exists());
        }
    }

    // Switching keeps the engine, its singletons and the open link: the
    // other document shows, the old window goes, the choice is stored. A
    // document that fails to load leaves the running one in place.
    void switchUiKeepsTheLink()
    {
        SimPeer peer;
        QVERIFY(peer.listenTcp());
        QmlUi::documents().mobile
            = writeDoc(QStringLiteral("mobile.qml"), windowDoc(QStringLiteral("mobileDoc"), peer.tcpPort()));
        QmlUi::documents().simple
            = writeDoc(QStringLiteral("simple.qml"), windowDoc(QStringLiteral("simpleDoc"), peer.tcpPort()));

        QmlUi ui;
        QVERIFY(ui.startMainUi());
        QPointer<QObject> mobile = ui.engine()->rootObjects().first();
        QCOMPARE(mobile->objectName(), QStringLiteral("mobileDoc"));
        QTRY_VERIFY_WITH_TIMEOUT(QmlUi::kelbInstance() && QmlUi::kelbInstance()->isPortConnected(), 20000);
        QPointer<KelbInterface> kelb = QmlUi::kelbInstance();
        // A late "connected" report of the link's own start may still come;
        // what must not come is a drop.
        int drops = 0;
        connect(kelb.data(), &KelbInterface::portConnectedChanged, this, [&drops, kelb]() {
            if (kelb && !kelb->isPortConnected()) {
                ++drops;
            }
        });

        ui.switchUi(true);
        // The new root object is appended while the old one may still await its deletion, hence
        // last() here and a wait for the old pointer to clear below.
        QCOMPARE(ui.engine()->rootObjects().last()->objectName(), QStringLiteral("simpleDoc"));
        QTRY_VERIFY_WITH_TIMEOUT(mobile.isNull(), 20000);
        QCOMPARE(QmlUi::kelbInstance(), kelb.data());
        QVERIFY(kelb->isPortConnected());
        QCOMPARE(drops, 0);
        QVERIFY(QSettings().value(QStringLiteral("simpleUi")).toBool());

        QPointer<QObject> simple = ui.engine()->rootObjects().last();
        QmlUi::documents().mobile
            = writeDoc(QStringLiteral("broken.qml"), QStringLiteral("import QtQuick\nItem { nonsense }\n"));
        // Both warnings have to turn up: Qt Test fails a test whose ignored message never came.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("broken\\.qml")));
        QTest::ignoreMessage(QtWarningMsg, "The other interface did not load; the running one stays.");
        ui.switchUi(false);
        QCoreApplication::processEvents();
        QVERIFY(!simple.isNull());
        QVERIFY(qobject_cast<QQuickWindow *>(simple.data())->isVisible());

        // The interface's connection object goes with its engine.
        ui.stop();
        QTRY_VERIFY_WITH_TIMEOUT(kelb.isNull(), 20000);
        QVERIFY(!QmlUi::kelbInstance());
    }

    void withoutEngine()
    {
        QmlUi ui;
        QVERIFY(!ui.isRunning());
        ui.clearQmlCache();
        ui.stop();
        // With no engine there is nothing to switch: no interface starts and the choice is not
        // stored.
        ui.switchUi(true);
        QVERIFY(!ui.isRunning());
        QVERIFY(!QSettings().contains(QStringLiteral("simpleUi")));
    }

    void startFromFileSizesOnlyWhatIsGiven()
    {
        const QUrl doc = writeDoc(QStringLiteral("sized.qml"),
                                  QStringLiteral("import QtQuick\nimport QtQuick.Window\n"
                                                 "Window { width: 300; height: 200; "
                                                 "property var seen: KelbIf }\n"));
        // Declared before ui so that it outlives the engine that refers to it.
        KelbInterface kelb;
        QmlUi ui;
        // 0 stands for a size not given: the width keeps the document's 300, while 600 replaces
        // its height of 200.
        QVERIFY(ui.startFromFile(&kelb, doc.toLocalFile(), 0, 600));
        QObject *root = ui.engine()->rootObjects().first();
        QCOMPARE(root->property("width").toInt(), 300);
        QCOMPARE(root->property("height").toInt(), 600);
        QCOMPARE(root->property("seen").value<QObject *>(), &kelb);
        QVERIFY(ui.isRunning());
    }
};

QTEST_MAIN(TestQmlUi)
#include "tst_qmlui.moc"
