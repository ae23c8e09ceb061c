#include "qmlwarnings.h"
#include "qmlwindowcapture.h"

#include <QtCore/QEventLoop>
#include <QtCore/QTemporaryDir>
#include <QtQml/QQmlApplicationEngine>
#include <QtQuick/QQuickWindow>
#include <QtTest/QtTest>

// The capture of a QML window for --screenshot: what it sets on the window,
// how long it lets the interface settle, and how it ends the loop.
class TestQmlCapture : public QObject
{
    Q_OBJECT

public:
    static void initMain() { qputenv("QT_QUICK_BACKEND", "software"); }

private:
    QTemporaryDir mDir;

    // Pages 0: none; 1: the simple interface's page and switches; 2: a page
    // only, as the mobile interface's tab by title.
    static std::unique_ptr<QQmlApplicationEngine> openWindow(int withPage)
    {
        auto engine = std::make_unique<QQmlApplicationEngine>();
        const QString page = withPage == 1 ? QStringLiteral("property bool showBoot: true\n"
                                                            "property bool showPreviewNotice: true\n"
                                                            "property string page: \"home\"\n")
            : withPage == 2                ? QStringLiteral("property string page: \"\"\n")
                                           : QString();
        engine->loadData(QStringLiteral("import QtQuick\nimport QtQuick.Window\n"
                                        "Window { visible: true; width: 320; height: 200; color: \"steelblue\"\n%1}\n")
                             .arg(page)
                             .toUtf8());
        return engine;
    }

    // Runs the capture as main posts it and returns the exit code it ends
    // the loop with.
    static int runCapture(const QmlCaptureRequest &request)
    {
        // The capture ends the application's loop, as in the program.
        QTimer::singleShot(0, [request]() { captureQmlWindow(request); });
        QTimer guard;
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, []() { QCoreApplication::exit(99); });
        guard.start(10000);
        return QCoreApplication::exec();
    }

private slots:
    void initTestCase() { QVERIFY(mDir.isValid()); }
    void init()
    {
        qmlwarnings::failOnQmlWarnings();
        qputenv("KT_SCREENSHOT_WAIT_MS", "20");
    }

    void waitTime_data()
    {
        QTest::addColumn<QByteArray>("env");
        QTest::addColumn<bool>("host");
        QTest::addColumn<int>("wait");
        QTest::newRow("unset, host") << QByteArray() << true << 6000;
        QTest::newRow("unset, no host") << QByteArray() << false << 1500;
        QTest::newRow("given") << QByteArray("250") << true << 250;
        QTest::newRow("zero") << QByteArray("0") << false << 1500;
        QTest::newRow("negative") << QByteArray("-5") << true << 6000;
        QTest::newRow("not a number") << QByteArray("soon") << false << 1500;
    }
    void waitTime()
    {
        QFETCH(QByteArray, env);
        QFETCH(bool, host);
        QFETCH(int, wait);
        if (env.isNull()) {
            qunsetenv("KT_SCREENSHOT_WAIT_MS");
        } else {
            qputenv("KT_SCREENSHOT_WAIT_MS", env);
        }
        QCOMPARE(qmlCaptureWaitMs(host), wait);
    }

    // The page is chosen only on a window that has one, and the boot screen
    // and notice are out of the way whether a page is asked for or not; the
    // picture is written at the asked size.
    void capturesTheWindow_data()
    {
        QTest::addColumn<int>("withPage");
        QTest::addColumn<QString>("page");
        QTest::newRow("window with pages") << 1 << "riding";
        QTest::newRow("window with pages, none asked") << 1 << "";
        QTest::newRow("window without pages") << 0 << "riding";
        QTest::newRow("window with a page only") << 2 << "riding";
    }
    void capturesTheWindow()
    {
        QFETCH(int, withPage);
        QFETCH(QString, page);
        auto engine = openWindow(withPage);
        auto *window = qobject_cast<QQuickWindow *>(engine->rootObjects().value(0));
        QVERIFY(window);
        QmlCaptureRequest request;
        request.path = mDir.path() + QStringLiteral("/shot.png");
        request.width = 400;
        request.height = 300;
        request.page = page;
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("^Saved")));
        QCOMPARE(runCapture(request), 0);
        const QImage saved(request.path);
        QCOMPARE(saved.size(), QSize(400, 300));
        if (withPage == 1) {
            QCOMPARE(window->property("page").toString(), page.isEmpty() ? QStringLiteral("home") : page);
            QCOMPARE(window->property("showBoot").toBool(), false);
            QCOMPARE(window->property("showPreviewNotice").toBool(), false);
        } else {
            QVERIFY(window->dynamicPropertyNames().isEmpty());
        }
    }

    // What a capture waits for is its own: a second capture in the same
    // process asks the window for a page that comes late, as the first did,
    // instead of taking the picture at once of the page before it.
    void eachCaptureWaitsAfresh()
    {
        QQmlApplicationEngine engine;
        engine.loadData("import QtQuick\nimport QtQuick.Window\n"
                        "Window { visible: true; width: 320; height: 200\n"
                        "  property string page: \"\"\n"
                        "  property bool askedAgain: false\n"
                        "  onPageChanged: if (page === \"\") askedAgain = true\n"
                        "  function pageNameFor(name) { return name }\n"
                        "  function pageTitles() { return [\"riding\"] }\n"
                        "  function shownPageTitle() { return askedAgain ? page : \"\" }\n"
                        "}\n");
        auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().value(0));
        QVERIFY(window);
        for (int round = 0; round < 2; ++round) {
            window->setProperty("askedAgain", false);
            window->setProperty("page", QString());
            window->setProperty("askedAgain", false);
            QmlCaptureRequest request;
            request.path = mDir.path() + QStringLiteral("/again%1.png").arg(round);
            request.page = QStringLiteral("riding");
            QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("^Saved")));
            QCOMPARE(runCapture(request), 0);
            QVERIFY(QFile::exists(request.path));
        }
    }

    void failures()
    {
        {
            auto engine = openWindow(false);
            QmlCaptureRequest request;
            request.path = mDir.path() + QStringLiteral("/shot.xyz");
            QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("^Could not save")));
            QCOMPARE(runCapture(request), 1);
        }
        QmlCaptureRequest request;
        request.path = mDir.path() + QStringLiteral("/none.png");
        QTest::ignoreMessage(QtWarningMsg, "--screenshot: no QML window to capture");
        QCOMPARE(runCapture(request), 1);
        QVERIFY(!QFile::exists(request.path));
    }
};

QTEST_MAIN(TestQmlCapture)
#include "tst_qmlcapture.moc"
