#include "boardqmlgate.h"
#include "kelbinterface.h"
#include "kelbtestenv.h"
#include "qmlui.h"
#include "qmlwarnings.h"
#include "registerqmltypes.h"
#include "simpeer.h"
#include "windowsettle.h"

#include <QtCore/QDir>
#include <QtCore/QPointer>
#include <QtCore/QTemporaryDir>
#include <QtGui/QGuiApplication>
#include <QtQml/QQmlApplicationEngine>
#include <QtQml/QQmlContext>
#include <QtQml/QQmlProperty>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickWindow>
#include <QtTest/QtTest>

// Counts the ticks of a timer in code the loader created.
class TickProbe : public QObject
{
    Q_OBJECT

public:
    int ticks = 0;
    Q_INVOKABLE void tick() { ++ticks; }
};

// The loader window that runs QML outside the built-in interfaces: a text
// that arrives before its page is ready waits for it, rotation fits the
// content, closing unloads, errors name the created code.
class TestQmlLoaders : public QObject
{
    Q_OBJECT

public:
    static void initMain() { qputenv("QT_QUICK_BACKEND", "software"); }

private:
    std::unique_ptr<QTemporaryDir> mStore;
    std::unique_ptr<KelbInterface> mKelb;
    std::unique_ptr<QmlUi> mUi;
    TickProbe mProbe;

    QQuickWindow *window() const { return qobject_cast<QQuickWindow *>(mUi->engine()->rootObjects().value(0)); }
    QQuickItem *container() const
    {
        return window() ? window()->findChild<QQuickItem *>(QStringLiteral("container")) : nullptr;
    }
    QObject *created(const QString &name) const
    {
        return container() ? container()->findChild<QObject *>(name) : nullptr;
    }
    void loadPage() { mUi->emitReloadFile(QStringLiteral("qrc:/res/qml/DynamicLoader.qml")); }

    // Items a repeater made are found through the item tree only.
    static QQuickItem *itemNamed(QQuickItem *item, const QString &name)
    {
        if (item->objectName() == name) {
            return item;
        }
        for (QQuickItem *child : item->childItems()) {
            if (QQuickItem *found = itemNamed(child, name)) {
                return found;
            }
        }
        return nullptr;
    }

private slots:
    void initTestCase()
    {
        mStore = kelbtest::freshSettings();
        registerQmlTypes();
        // Closing the loader window is part of a test, not the end of it.
        QGuiApplication::setQuitOnLastWindowClosed(false);
    }

    void init()
    {
        qmlwarnings::failOnQmlWarnings();
        mKelb = std::make_unique<KelbInterface>();
        mUi = std::make_unique<QmlUi>();
        QVERIFY(mUi->startFromFile(mKelb.get(), QStringLiteral("qrc:/res/qml/MainLoader.qml"), -1, -1));
        mUi->engine()->rootContext()->setContextProperty(QStringLiteral("probe"), &mProbe);
        mProbe.ticks = 0;
        QVERIFY(window());
    }

    void cleanup()
    {
        mUi.reset();
        mKelb.reset();
    }

    // Texts that come before the page has loaded: the last one waits and is
    // created once the page is there.
    void textWaitsForThePage()
    {
        loadPage();
        emit mUi->reloadQml(QStringLiteral("import QtQuick\nItem { objectName: \"first\" }\n"));
        emit mUi->reloadQml(QStringLiteral("import QtQuick\nItem { objectName: \"second\" }\n"));
        QVERIFY(window()->property("pendingQml").toString().contains(QStringLiteral("second")));
        QTRY_VERIFY_WITH_TIMEOUT(created(QStringLiteral("second")), 20000);
        QVERIFY(!created(QStringLiteral("first")));
        QCOMPARE(window()->property("pendingQml").toString(), QString());
        QCOMPARE(window()->property("lastFile").toString(), QStringLiteral("qrc:/res/qml/DynamicLoader.qml"));
    }

    // Code from a board in the window asks for a file of its own choosing
    // (one it could have written as a script log), by the window's signal
    // or by the window's own property and timer, directly or through a job
    // the engine runs later: nothing is loaded, the page and the board's
    // code stay. %1 is the file.
    void boardCodeLoadsNoFile_data()
    {
        QTest::addColumn<QString>("code");
        QTest::newRow("signal") << "QmlUi.reloadFile(\"%1\")";
        QTest::newRow("signal, Promise.then") << "Promise.resolve(\"%1\").then(QmlUi.reloadFile)";
        QTest::newRow("signal, timer to a bound native")
            << "t.triggered.connect(QmlUi.reloadFile.bind(null, \"%1\")); t.start()";
        QTest::newRow("window's file and timer") << "var w = b.Window.window; w.lastFile = \"%1\";"
                                                    " var d = w.contentItem.data; for (var i = 0; i < d.length; ++i) "
                                                    "if (d[i].interval === 200) d[i].start()";
        QTest::newRow("window's file and timer, Promise.then")
            << "var w = b.Window.window; w.lastFile = \"%1\";"
               " var d = w.contentItem.data; for (var i = 0; i < d.length; ++i) if (d[i].interval === 200)"
               " Promise.resolve().then(d[i].start)";
    }
    void boardCodeLoadsNoFile()
    {
        QFETCH(QString, code);
        QTemporaryDir dir;
        const QString evil = dir.filePath(QStringLiteral("evil.qml"));
        QFile file(evil);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("import QtQuick\nItem { objectName: \"evil\" }\n");
        file.close();
        BoardQmlGate gate(mKelb.get());
        gate.grantByOption();
        mUi->setBoardGate(&gate);
        QSignalSpy status(mKelb.get(), &KelbInterface::statusMessage);
        loadPage();
        QTRY_VERIFY_WITH_TIMEOUT(container(), 20000);
        // Board code's QmlUi has no signals of the host: calling one fails.
        const QString tag = QString::fromLatin1(QTest::currentDataTag());
        if (tag == QLatin1String("signal") || tag == QLatin1String("signal, timer to a bound native")) {
            QTest::ignoreMessage(QtWarningMsg,
                                 QRegularExpression(QStringLiteral("^Board code: line [0-9]+: TypeError")));
        }
        emit mUi->reloadQml(
            QStringLiteral("import QtQuick\nItem { id: b; objectName: \"board\"\n"
                           "  Timer { id: t; interval: 1 }\n"
                           "  Timer { interval: 1; running: true; onTriggered: { %1 } }\n"
                           "  Timer { interval: 400; running: true;"
                           " onTriggered: KelbIf.emitStatusMessage(\"board code past\", true) } }\n")
                .arg(QString(code).replace(QStringLiteral("%1"), QUrl::fromLocalFile(evil).toString())));
        QTRY_VERIFY_WITH_TIMEOUT(created(QStringLiteral("board")), 20000);
        // The code's own clock has passed every timer it could have started
        // (the window's load timer's 200 ms among them): it says so.
        QTRY_VERIFY_WITH_TIMEOUT(std::any_of(status.cbegin(), status.cend(),
                                             [](const QList<QVariant> &m) {
                                                 return m.value(0).toString() == QLatin1String("board code past");
                                             }),
                                 20000);
        // At most the program's own page is loaded again.
        QVERIFY(!window()
                     ->findChild<QObject *>(QStringLiteral("loader"))
                     ->property("source")
                     .toString()
                     .contains(QLatin1String("evil")));
        QVERIFY(!window()->findChild<QObject *>(QStringLiteral("evil")));
        QCOMPARE(mUi->loaderFile(), QStringLiteral("qrc:/res/qml/DynamicLoader.qml"));
        mUi->setBoardGate(nullptr);
    }

    void rotationFitsTheContent_data()
    {
        QTest::addColumn<double>("rotation");
        QTest::addColumn<QSizeF>("size");
        QTest::newRow("quarter turn") << 90.0 << QSizeF(1080, 1920);
        QTest::newRow("upright") << 0.0 << QSizeF(1920, 1080);
        QTest::newRow("half turn") << 180.0 << QSizeF(1920, 1080);
    }
    void rotationFitsTheContent()
    {
        QFETCH(double, rotation);
        QFETCH(QSizeF, size);
        window()->resize(1920, 1080);
        emit mUi->rotateScreen(rotation);
        auto *box = window()->findChild<QQuickItem *>(QStringLiteral("loaderContainer"));
        QVERIFY(box);
        QVERIFY(qAbs(box->width() - size.width()) < 0.5);
        QVERIFY(qAbs(box->height() - size.height()) < 0.5);
        QCOMPARE(box->rotation(), rotation);
    }

    // Closing the window unloads the created code: its timer stops with it.
    void closingUnloads()
    {
        loadPage();
        QTRY_VERIFY_WITH_TIMEOUT(container(), 20000);
        emit mUi->reloadQml(QStringLiteral("import QtQuick\nItem { objectName: \"ticking\"\n"
                                           "  Timer { running: true; repeat: true; interval: 5; "
                                           "onTriggered: probe.tick() } }\n"));
        QTRY_VERIFY_WITH_TIMEOUT(mProbe.ticks > 2, 20000);
        QPointer<QObject> code = created(QStringLiteral("ticking"));
        QVERIFY(code);
        window()->close();
        QTRY_VERIFY_WITH_TIMEOUT(code.isNull(), 20000);
        const int ticks = mProbe.ticks;
        // The code is gone, and its timer with it: a timer still running
        // somewhere would tick a dozen times in this wait.
        QTest::qWait(60);
        QCOMPARE(mProbe.ticks, ticks);
    }

    void errorsNameTheCreatedCode()
    {
        loadPage();
        QTRY_VERIFY_WITH_TIMEOUT(container(), 20000);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("qrc:/res/qml/myCode")));
        emit mUi->reloadQml(QStringLiteral("import QtQuick\nItem { notAProperty: 1 }\n"));
    }

    // The desktop's motor window: without a link it says so and closes with
    // no wizard; with one it runs the mobile FOC wizard and closes when the
    // wizard does.
    void setupMotorWindow()
    {
        QSignalSpy messages(mKelb.get(), &KelbInterface::messageDialog);
        QmlUi motor;
        const QString document = QStringLiteral("qrc:/res/qml/SetupMotorWindow.qml");
        QVERIFY(motor.startFromFile(mKelb.get(), document, -1, -1));
        auto *root = qobject_cast<QQuickWindow *>(motor.engine()->rootObjects().value(0));
        QVERIFY(root);
        QTRY_COMPARE_WITH_TIMEOUT(messages.count(), 1, 20000);
        QCOMPARE(messages.first().value(0).toString(), QStringLiteral("Setup motors FOC"));
        QCOMPARE(messages.first().value(1).toString(),
                 QStringLiteral("Not connected. Please connect in order to run the FOC wizard."));
        QVERIFY(!root->isVisible());
        QVERIFY(!root->findChild<QObject *>(QStringLiteral("setupWizardFoc")));

        SimPeer peer;
        QVERIFY(peer.listenTcp());
        mKelb->setSkipTestNotice(true);
        mKelb->connectTcp(QStringLiteral("127.0.0.1"), peer.tcpPort());
        QTRY_VERIFY_WITH_TIMEOUT(mKelb->isPortConnected() && mKelb->fwRx(), 10000);
        QVERIFY(motor.startFromFile(mKelb.get(), document, -1, -1));
        root = qobject_cast<QQuickWindow *>(motor.engine()->rootObjects().value(0));
        QVERIFY(root && root->isVisible());
        QCOMPARE(root->size(), QSize(500, 800));
        QCOMPARE(root->title(), QStringLiteral("Motor Setup"));
        QObject *wizard = root->findChild<QObject *>(QStringLiteral("setupWizardFoc"));
        QVERIFY(wizard);
        QTRY_VERIFY_WITH_TIMEOUT(wizard->property("opened").toBool(), 20000);
        QObject *question = root->findChild<QObject *>(QStringLiteral("focWizardQuestion"));
        QVERIFY(question);
        QTRY_VERIFY_WITH_TIMEOUT(question->property("opened").toBool(), 20000);
        QCOMPARE(question->property("title").toString(), QStringLiteral("Load Default Parameters"));
        QMetaObject::invokeMethod(question, "reject");
        QTRY_VERIFY_WITH_TIMEOUT(!wizard->property("busy").toBool(), 20000);
        QVERIFY(windowsettle::settledWindow(root).save(QStringLiteral(FW_ARTIFACT_DIR "/qml_setup_motor_window.png")));
        // At its first show each setting of the first page has its editor
        // under its name and above the next one.
        QRectF above;
        for (const char *name : {"bms.limit_mode", "l_duty_start", "m_fault_stop_time_ms"}) {
            QQuickItem *editor = itemNamed(root->contentItem(), QStringLiteral("editorOf_") + QLatin1String(name));
            QVERIFY2(editor, name);
            auto *shown = editor->property("item").value<QQuickItem *>();
            QVERIFY2(shown && shown->isVisible() && shown->height() > 0, name);
            QQuickItem *label = editor->parentItem()->childItems().value(0);
            const QRectF labelRect = label->mapRectToScene(QRectF(0, 0, label->width(), label->height()));
            const QRectF editorRect = shown->mapRectToScene(QRectF(0, 0, shown->width(), shown->height()));
            QVERIFY2(labelRect.bottom() <= editorRect.top() + 0.5, name);
            QVERIFY2(above.isNull() || above.bottom() <= labelRect.top() + 0.5, name);
            above = editorRect;
        }
        // The values carry their units, as the desktop's editors show them.
        const QList<QPair<const char *, QString>> shownTexts{{"l_duty_start", QStringLiteral("100 %")},
                                                             {"m_fault_stop_time_ms", QStringLiteral("500 ms")}};
        for (const auto &[name, text] : shownTexts) {
            QQuickItem *editor = itemNamed(root->contentItem(), QStringLiteral("editorOf_") + QLatin1String(name));
            auto *box = editor->property("item").value<QQuickItem *>();
            auto *field = box ? box->property("contentItem").value<QQuickItem *>() : nullptr;
            QVERIFY2(field, name);
            QCOMPARE(field->property("text").toString(), text);
        }
        QCOMPARE(messages.count(), 1);
        // Cancel on the first page ends the wizard, and the window with it.
        QMetaObject::invokeMethod(wizard, "previous");
        QTRY_VERIFY_WITH_TIMEOUT(!root->isVisible(), 20000);
        mKelb->disconnectPort();
    }

    // The loader window with a small interface in it, in both themes.
    void screenshots()
    {
        loadPage();
        QTRY_VERIFY_WITH_TIMEOUT(container(), 20000);
        emit mUi->reloadQml(QStringLiteral("import QtQuick\nimport QtQuick.Controls\nColumn { objectName: \"shown\"; "
                                           "anchors.centerIn: parent; spacing: 12\n"
                                           "  Label { text: \"Custom interface\"; font.pixelSize: 28 }\n"
                                           "  Button { text: \"Connect\" }\n"
                                           "  Slider { value: 0.4; width: 300 } }\n"));
        QTRY_VERIFY_WITH_TIMEOUT(created(QStringLiteral("shown")), 20000);
        window()->resize(800, 480);
        const QString dir = QStringLiteral(FW_ARTIFACT_DIR);
        QVERIFY(QDir().mkpath(dir));
        for (const auto &theme : {qMakePair(1, QStringLiteral("dark")), qMakePair(0, QStringLiteral("light"))}) {
            QQmlProperty material(window(), QStringLiteral("Material.theme"), qmlContext(window()));
            QVERIFY(material.write(theme.first));
            const QImage image = windowsettle::settledWindow(window());
            QVERIFY(!image.isNull());
            QVERIFY(image.save(QStringLiteral("%1/qml_loader_window_%2.png").arg(dir, theme.second)));
        }
    }
};

QTEST_MAIN(TestQmlLoaders)
#include "tst_qmlloaders.moc"
