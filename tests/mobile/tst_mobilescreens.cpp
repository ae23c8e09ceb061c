#include "apptheme.h"
#include "bmsrecord.h"
#include "kelbinterface.h"
#include "mobilesuite.h"
#include "qmlwindowcapture.h"
#include "simpeer.h"
#include "utility.h"
#include "windowsettle.h"
#include "windowstyle.h"

#include <QtCore/QDir>
#include <QtCore/QSet>
#include <QtCore/QSettings>
#include <QtGui/QImage>
#include <QtQml/QQmlApplicationEngine>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickWindow>
#include <QtTest/QtTest>

#include <memory>

// The mobile interface's pages, drawers and dialogs as a user sees them on a
// connected board, in both themes: each laid out without a layout loop or
// any other QML warning, drawn with more than a plain panel, and kept as a
// picture.
class TestMobileScreens : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir mHome;
    std::unique_ptr<QTemporaryDir> mStore;
    std::unique_ptr<SimPeer> mPeer;
    std::unique_ptr<QmlUi> mUi;
    QQuickWindow *mWindow = nullptr;

    KelbInterface *kelb() const { return QmlUi::kelbInstance(); }

    QObject *named(const QString &name) const
    {
        QObject *o = mWindow->findChild<QObject *>(name);
        if (!o) {
            // Popups of the window live in its overlay.
            o = mWindow->contentItem()->parent()->findChild<QObject *>(name);
        }
        return o;
    }

    static QObject *itemAt(QObject *container, int i)
    {
        QQuickItem *item = nullptr;
        QMetaObject::invokeMethod(container, "itemAt", Q_RETURN_ARG(QQuickItem *, item), Q_ARG(int, i));
        return item;
    }

    int tabIndex(const QString &title) const
    {
        QObject *bar = named(QStringLiteral("tabBar"));
        for (int i = 0; i < bar->property("count").toInt(); ++i) {
            if (itemAt(bar, i)->property("text").toString() == title) {
                return i;
            }
        }
        return -1;
    }

    static qsizetype colourCount(const QImage &image)
    {
        QSet<QRgb> colours;
        for (int y = 0; y < image.height() && colours.size() <= 16; y += 3) {
            for (int x = 0; x < image.width() && colours.size() <= 16; x += 3) {
                colours.insert(image.pixel(x, y));
            }
        }
        return colours.size();
    }

    // The picture of the window once it is at rest (the page there, its
    // loads ended, the pages no longer sliding), and whether it shows more
    // than a few flat colours.
    bool shoot(const QString &what)
    {
        QImage image;
        (void)QTest::qWaitFor([&]() { return colourCount(image = windowsettle::settledWindow(mWindow)) > 16; }, 20000);
        QDir().mkpath(QStringLiteral(FW_ARTIFACT_DIR));
        const bool saved
            = image.save(QStringLiteral(FW_ARTIFACT_DIR "/mobileshell_%1_%2.png")
                             .arg(what, Utility::isDarkMode() ? QStringLiteral("dark") : QStringLiteral("light")));
        return saved && colourCount(image) > 16;
    }

    // The program's capture of a tab, asked for by its title, against a grab
    // of the window as it stands: the same picture, with the raised
    // controls drawn (the Write button's face differs from the page).
    void captureMatchesTheWindow(const QString &tab)
    {
        QTemporaryDir dir;
        QmlCaptureRequest request;
        request.path = dir.filePath(QStringLiteral("capture.png"));
        request.page = tab;
        qputenv("KT_SCREENSHOT_WAIT_MS", "300");
        QTimer::singleShot(0, [request]() { captureQmlWindow(request); });
        QTimer guard;
        guard.setSingleShot(true);
        connect(&guard, &QTimer::timeout, []() { QCoreApplication::exit(99); });
        guard.start(20000);
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("^Saved")));
        QCOMPARE(QCoreApplication::exec(), 0);
        qunsetenv("KT_SCREENSHOT_WAIT_MS");
        const QImage capture = QImage(request.path).convertToFormat(QImage::Format_RGB32);
        const QImage live = mWindow->grabWindow().convertToFormat(QImage::Format_RGB32);
        QCOMPARE(capture.size(), live.size());
        qsizetype differing = 0;
        for (int y = 0; y < live.height(); ++y) {
            for (int x = 0; x < live.width(); ++x) {
                differing += capture.pixel(x, y) != live.pixel(x, y);
            }
        }
        // The status line and a value may change between the two.
        QVERIFY2(differing < live.width() * live.height() / 100, qPrintable(QString::number(differing)));

        QQuickItem *write = nullptr;
        // The pages beside the shown one keep their buttons, out of sight.
        for (QQuickItem *button : mWindow->findChildren<QQuickItem *>(QStringLiteral("writeButton"))) {
            const QPointF at = button->mapToScene(QPointF(0, 0));
            if (button->isVisible() && button->width() > 0 && at.x() >= 0 && at.x() < mWindow->width()) {
                write = button;
            }
        }
        QVERIFY(write);
        const QPointF face = write->mapToScene(QPointF(6, write->height() / 2));
        const QPointF page = write->mapToScene(QPointF(6, -3));
        const QColor inside = capture.pixelColor(face.toPoint());
        const QColor outside = capture.pixelColor(page.toPoint());
        const int distance = qAbs(inside.red() - outside.red()) + qAbs(inside.green() - outside.green())
            + qAbs(inside.blue() - outside.blue());
        QVERIFY2(distance > 12,
                 qPrintable(tab + QStringLiteral(": ") + inside.name() + QStringLiteral(" on ") + outside.name()));
    }

private slots:
    void initTestCase()
    {
        QVERIFY(mHome.isValid());
        mobilesuite::initProcess(mHome);
        loadAppFonts();
    }

    void init()
    {
        mStore = mobilesuite::freshUserSettings();
        // The CAN list's own scan would read the board again while the
        // pictures are taken.
        QSettings().setValue(QStringLiteral("scanCanOnConnect"), false);
    }

    void cleanup()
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
        mPeer.reset();
        mWindow = nullptr;
    }

    void screens_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    void screens()
    {
        QFETCH(bool, dark);
        applyThemeColors(dark);
        mPeer = std::make_unique<SimPeer>();
        // A battery management board on the same link, for the battery page.
        mPeer->setRequestHook([](const QByteArray &payload, QList<QByteArray> &replies) {
            if (payload.isEmpty() || quint8(payload.at(0)) != COMM_BMS_GET_VALUES) {
                return false;
            }
            replies << bmsrecord::reply({3.0, 3.6, 4.3, 4.05}, {-10.0, 25.0, 60.0, -280.0});
            return true;
        });
        QVERIFY(mPeer->listenTcp());
        const quint16 port = mPeer->tcpPort();
        QmlUi::setKelbPreparer([port](KelbInterface *k) {
            k->setSkipTestNotice(true);
            k->connectTcp(QStringLiteral("127.0.0.1"), port);
        });
        mUi = std::make_unique<QmlUi>();
        QVERIFY(mUi->startMainUi());
        mWindow = qobject_cast<QQuickWindow *>(mUi->engine()->rootObjects().first());
        QVERIFY(mWindow);
        QVERIFY(QTest::qWaitForWindowExposed(mWindow));
        QTRY_VERIFY_WITH_TIMEOUT(kelb()->isPortConnected() && kelb()->fwRx(), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(tabIndex(QStringLiteral("App Cfg")) > 0, 20000);
        QTRY_VERIFY_WITH_TIMEOUT(named(QStringLiteral("logAnalysis"))
                                     && named(QStringLiteral("logAnalysis"))->property("built").toBool(),
                                 20000);
        QObject *connectScreen = named(QStringLiteral("connectScreen"));
        QTRY_VERIFY_WITH_TIMEOUT(connectScreen->property("y").toDouble() >= mWindow->height(), 20000);

        // The tabs' pages load in the background.
        QTRY_VERIFY_WITH_TIMEOUT(named(QStringLiteral("rtPages")) && named(QStringLiteral("rtSwipe")), 20000);
        QObject *swipe = named(QStringLiteral("swipeView"));
        const QStringList rtPages{"gauges", "dashboard", "imu", "statistics", "speed"};
        for (int page = 0; page < rtPages.size(); ++page) {
            swipe->setProperty("currentIndex", tabIndex(QStringLiteral("RT Data")));
            named(QStringLiteral("rtPages"))->setProperty("currentIndex", page);
            QVERIFY2(shoot(QStringLiteral("rt_") + rtPages.at(page)), qPrintable(rtPages.at(page)));
        }
        swipe->setProperty("currentIndex", tabIndex(QStringLiteral("BMS")));
        QTRY_VERIFY_WITH_TIMEOUT(
            named(QStringLiteral("bmsText"))->property("text").toString().endsWith(QLatin1String("OK")), 20000);
        QVERIFY(shoot(QStringLiteral("bms_cells")));
        named(QStringLiteral("bmsDrawings"))->setProperty("currentIndex", 1);
        QVERIFY(shoot(QStringLiteral("bms_temperatures")));
        for (const QString &tab : {QStringLiteral("Motor Cfg"), QStringLiteral("App Cfg"), QStringLiteral("Inputs")}) {
            swipe->setProperty("currentIndex", tabIndex(tab));
            QVERIFY2(shoot(tab.toLower().remove(QLatin1Char(' '))), qPrintable(tab));
            if (tab != QLatin1String("Inputs")) {
                captureMatchesTheWindow(tab);
                if (QTest::currentTestFailed()) {
                    return;
                }
            }
        }

        for (const char *drawer : {"leftDrawer", "canDrawer"}) {
            QObject *d = named(QLatin1String(drawer));
            QVERIFY(QMetaObject::invokeMethod(d, "open"));
            QTRY_COMPARE_WITH_TIMEOUT(d->property("position").toDouble(), 1.0, 20000);
            QVERIFY2(shoot(QString::fromLatin1(drawer).toLower()), drawer);
            QVERIFY(QMetaObject::invokeMethod(d, "close"));
            QTRY_COMPARE_WITH_TIMEOUT(d->property("position").toDouble(), 0.0, 20000);
        }

        QVERIFY(QMetaObject::invokeMethod(mWindow, "openControls"));
        QObject *controls = named(QStringLiteral("controlsDialog"));
        QTRY_VERIFY_WITH_TIMEOUT(controls && controls->property("opened").toBool(), 20000);
        QVERIFY(shoot(QStringLiteral("controls")));
        QVERIFY(QMetaObject::invokeMethod(controls, "close"));
        QTRY_VERIFY_WITH_TIMEOUT(!controls->property("visible").toBool(), 20000);

        kelb()->emitMessageDialog(QStringLiteral("About"), Utility::aboutText(), true, true);
        QObject *message = named(QStringLiteral("messageDialog"));
        QTRY_VERIFY_WITH_TIMEOUT(message->property("opened").toBool(), 20000);
        QVERIFY(shoot(QStringLiteral("message")));
        QVERIFY(QMetaObject::invokeMethod(message, "close"));
        QTRY_VERIFY_WITH_TIMEOUT(!message->property("visible").toBool(), 20000);

        // The question before a board's own code runs, with what that code
        // may and may not do.
        QObject *question = named(QStringLiteral("qmlLoadDialog"));
        QVERIFY(QMetaObject::invokeMethod(question, "open"));
        QTRY_VERIFY_WITH_TIMEOUT(question->property("opened").toBool(), 20000);
        QVERIFY(shoot(QStringLiteral("board_code_question")));
        QVERIFY(QMetaObject::invokeMethod(question, "close"));
        QTRY_VERIFY_WITH_TIMEOUT(!question->property("visible").toBool(), 20000);

        // The connect screen over a connected board, as the drawer's
        // "Connect" would show it once disconnected.
        QVERIFY(QMetaObject::invokeMethod(mWindow, "openConnectScreen", Q_ARG(QVariant, true)));
        QTRY_COMPARE_WITH_TIMEOUT(connectScreen->property("y").toDouble(), 0.0, 20000);
        QVERIFY(shoot(QStringLiteral("connectscreen")));
        // Its scan menu, above it.
        QObject *menu = named(QStringLiteral("scanMenu"));
        QVERIFY(QMetaObject::invokeMethod(menu, "open"));
        QTRY_VERIFY_WITH_TIMEOUT(menu->property("opened").toBool(), 20000);
        QVERIFY(shoot(QStringLiteral("connectscreen_scanmenu")));
        QVERIFY(QMetaObject::invokeMethod(menu, "close"));
    }
};

QTEST_MAIN(TestMobileScreens)
#include "tst_mobilescreens.moc"
