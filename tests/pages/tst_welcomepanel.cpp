#include "boardcodeview.h"
#include "boardqmlgate.h"
#include "kelbinterface.h"
#include "kelbtestenv.h"
#include "packet.h"
#include "pagewelcome.h"
#include "qmltrust.h"
#include "qmlui.h"
#include "qmlwarnings.h"
#include "qmlwindowhost.h"
#include "registerqmltypes.h"
#include "simpeer.h"
#include "softwareeffectinterceptor.h"
#include "utility.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QSettings>
#include <QtCore/QStandardPaths>
#include <QtQml/QQmlContext>
#include <QtQml/QQmlEngine>
#include <QtQml/QQmlProperty>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickWindow>
#include <QtQuickWidgets/QQuickWidget>
#include <QtTest/QtTest>
#include <QtWidgets/QApplication>

#include <cmath>
#include <memory>

// The welcome page's QML panel on a link to the simulated board: the
// board's own interfaces behind the consent question, the connection
// screen, the quick set-up messages and the motor set-up window.
class TestWelcomePanel : public QObject
{
    Q_OBJECT

private:
    // A window host that only records what it was asked to start.
    class RecordingHost : public QmlWindowHost
    {
    public:
        explicit RecordingHost(QStringList *started)
            : mStarted(started)
        {
        }
        bool start(BoardSession *kelb, const QString &document) override
        {
            mStarted->append(QStringLiteral("%1 %2").arg(kelb ? "kelb" : "none", document));
            return true;
        }
        void stop() override { }
        bool isRunning() const override { return false; }
        void clearQmlCache() override { }
        void reloadFile(const QString &) override { }
        void reloadQml(const QString &) override { }
        void toggleFullscreen() override { }

    private:
        QStringList *mStarted;
    };

    std::unique_ptr<QTemporaryDir> mStore;
    std::unique_ptr<SimPeer> mPeer;
    std::unique_ptr<KelbInterface> mKelb;
    std::unique_ptr<PageWelcome> mPage;
    QStringList mDialogs;

    static QString boardStore()
    {
        return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/virtual_kelb");
    }

    // A stored interface image: length, check sum, flags (1 an interface, 2
    // a full-screen one), then the compressed text.
    static bool writeBoardQml(const QString &file, const QByteArray &text, quint8 flags)
    {
        const QByteArray payload = qCompress(text);
        QByteArray flagged;
        flagged.append(char(0));
        flagged.append(char(flags));
        flagged.append(payload);
        const quint16 crc
            = Packet::crc16(reinterpret_cast<const unsigned char *>(flagged.constData()), quint32(flagged.size()));
        QByteArray area;
        const quint32 len = quint32(payload.size());
        area.append(char(len >> 24)).append(char(len >> 16)).append(char(len >> 8)).append(char(len));
        area.append(char(crc >> 8)).append(char(crc & 0xFF));
        QDir().mkpath(boardStore());
        QFile f(boardStore() + QLatin1Char('/') + file);
        return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(area + flagged) > 0;
    }

    // The page on its own connection object; connected when the board runs.
    bool startPage(bool withBoard)
    {
        mKelb = std::make_unique<KelbInterface>();
        mKelb->setSkipTestNotice(true);
        // The definitions the program loads at start.
        Utility::configLoadLatest(mKelb.get());
        connect(mKelb.get(), &KelbInterface::messageDialog, this,
                [this](const QString &title, const QString &msg, bool, bool) { mDialogs << title + '|' + msg; });
        mPage = std::make_unique<PageWelcome>();
        mPage->resize(1400, 800);
        mPage->setKelb(mKelb.get());
        mPage->show();
        if (!QTest::qWaitFor([this]() { return mPage->panelRoot() != nullptr; }, 10000)) {
            return false;
        }
        if (withBoard) {
            mPeer = std::make_unique<SimPeer>();
            if (!mPeer->listenTcp()) {
                return false;
            }
            mKelb->connectTcp(QStringLiteral("127.0.0.1"), mPeer->tcpPort());
        }
        return true;
    }

    // The page, with the board's firmware read when there is a board.
    bool startPageWithFirmware(bool withBoard)
    {
        return startPage(withBoard)
            && (!withBoard || QTest::qWaitFor([this]() { return mKelb->isPortConnected() && mKelb->fwRx(); }, 10000));
    }

    QObject *named(const QString &name) const { return mPage->panelRoot()->findChild<QObject *>(name); }

    QStringList tabTexts() const
    {
        QVariant texts;
        QMetaObject::invokeMethod(mPage->panelRoot(), "tabTexts", Q_RETURN_ARG(QVariant, texts));
        return texts.toStringList();
    }

    void call(const char *function) { QVERIFY(QMetaObject::invokeMethod(mPage->panelRoot(), function)); }

    // The board's views have drawn, and the panel's view has drawn a frame
    // asked for now, so that it shows the state reached.
    void panelDrawn()
    {
        const auto viewsDrawn = [this]() {
            for (BoardCodeView *view : mPage->panelRoot()->findChildren<BoardCodeView *>()) {
                if (view->running() && view->framesShown() == 0) {
                    return false;
                }
            }
            return true;
        };
        QTRY_VERIFY_WITH_TIMEOUT(viewsDrawn(), 15000);
        QQuickWindow *window = mPage->panelView()->quickWindow();
        QSignalSpy drawn(window, &QQuickWindow::afterRendering);
        window->update();
        QTRY_VERIFY_WITH_TIMEOUT(!drawn.isEmpty(), 15000);
    }

    void saveShot(const QString &name)
    {
        panelDrawn();
        const QImage shot = mPage->grab().toImage();
        QVERIFY(!shot.isNull());
        const QString dir = QStringLiteral(FW_ARTIFACT_DIR);
        QVERIFY(QDir().mkpath(dir));
        QVERIFY(shot.save(dir + QLatin1Char('/') + name));
    }

private slots:
    void initTestCase()
    {
        // The program's style, whose raised buttons draw through layers.
        qputenv("QT_QUICK_CONTROLS_STYLE", "Material");
        registerQmlTypes();
        // As in the program: the interfaces' singletons exist, and the
        // panel's mobile components must still reach the page's connection.
        QmlUi::registerInterfaceSingletons();
        PageWelcome::setPanelHostMaker([](BoardSession *session, QObject *parent) -> QObject * {
            if (auto *page = qobject_cast<PageWelcome *>(parent)) {
                SoftwareEffectInterceptor::installWhenSoftware(page->panelEngine());
            }
            auto *host = new QmlUi(parent);
            if (auto *kelb = qobject_cast<KelbInterface *>(session)) {
                host->setBoardGate(new BoardQmlGate(kelb, host));
            }
            return host;
        });
    }

    void init()
    {
        mStore = kelbtest::freshSettings();
        QSettings().setValue(QStringLiteral("intro_done"), true);
        QSettings().setValue(QStringLiteral("scanCanOnConnect"), false);
        QSettings().setValue(QStringLiteral("appUpdateCheck"), false);
        mDialogs.clear();
        // Every QML warning fails, binding loops of the panel's dialogs too.
        qmlwarnings::failOnQmlWarnings();
    }

    void cleanup()
    {
        if (mKelb) {
            // The panel hears of the closed link on the connection object's
            // next tick.
            const bool wasOpen = mKelb->isPortConnected();
            QSignalSpy closed(mKelb.get(), &KelbInterface::portConnectedChanged);
            mKelb->disconnectPort();
            if (wasOpen) {
                QVERIFY(closed.wait(20000) || !closed.isEmpty());
            }
        }
        mPage.reset();
        mKelb.reset();
        mPeer.reset();
        QDir(boardStore()).removeRecursively();
    }

    // Both interfaces wait for the question; yes puts the app's tab first,
    // then the hardware's, then "RT Data" and "Profiles". Their code runs
    // as outside code.
    void boardInterfacesAfterConsent()
    {
        QVERIFY(writeBoardQml(
            "qml.bin",
            "import QtQuick\nimport QtQuick.Controls\nItem { objectName: \"appCode\"; anchors.fill: parent; "
            "property string tabTitle: \"Mine\"\n"
            " Column { anchors.centerIn: parent; spacing: 8\n"
            "  Label { text: \"Board interface\"; font.pointSize: 14 }\n"
            "  Button { text: \"Send Hello\" } } }\n",
            1));
        QVERIFY(writeBoardQml("qml_hw.bin", "import QtQuick\nItem { objectName: \"hwCode\" }\n", 1));
        QVERIFY(startPage(true));
        QCOMPARE(tabTexts(), (QStringList{"RT Data", "Profiles"}));
        QObject *ask = named(QStringLiteral("qmlLoadDialog"));
        QTRY_VERIFY_WITH_TIMEOUT(ask->property("opened").toBool(), 15000);
        QCOMPARE(ask->property("title").toString(), QStringLiteral("Load Custom User Interface"));
        // A firmware reply while asking makes nothing.
        QVERIFY(QMetaObject::invokeMethod(mKelb.get(), "fwRxChanged", Q_ARG(bool, true), Q_ARG(bool, false)));
        // The panel answers the reply within its emission (the question is
        // still open); the short wait only gives what it deferred its turn.
        QVERIFY(ask->property("opened").toBool());
        QTest::qWait(200);
        QCOMPARE(tabTexts(), (QStringList{"RT Data", "Profiles"}));
        QVERIFY(!named(QStringLiteral("appCode")));

        QVERIFY(QMetaObject::invokeMethod(ask, "accept"));
        QTRY_COMPARE(tabTexts(), (QStringList{"Mine", "HwUi", "RT Data", "Profiles"}));
        // Each view takes its code's name once the code has loaded.
        QTRY_VERIFY_WITH_TIMEOUT(named(QStringLiteral("appCode")) && named(QStringLiteral("hwCode")), 10000);
        QObject *app = named(QStringLiteral("appCode"));
        QObject *hw = named(QStringLiteral("hwCode"));
        // Each is a view of code that runs in a process of its own.
        QVERIFY(qobject_cast<BoardCodeView *>(app));
        QVERIFY(qobject_cast<BoardCodeView *>(hw));
        QVERIFY(named(QStringLiteral("tabBar"))->property("visible").toBool());
        saveShot(QStringLiteral("welcome_panel_board.png"));
    }

    // The panel resized as the desktop's splitter does, 20 times: a click
    // and a key in the board's area after each reach the board's scene
    // once, and the tabs still lead to their pages.
    void boardAreaTakesInputAfterResizes()
    {
        QVERIFY(writeBoardQml("qml.bin",
                              "import QtQuick\nItem { objectName: \"appCode\"; anchors.fill: parent;"
                              " property string tabTitle: \"Pad\"; property int n: 0\n"
                              " MouseArea { anchors.fill: parent; onClicked: { n += 1; input.forceActiveFocus();"
                              " KelbIf.emitStatusMessage('pad ' + n, true) } }\n"
                              " TextInput { id: input; width: 100; height: 30;"
                              " onTextChanged: KelbIf.emitStatusMessage('pad typed ' + text, true) } }\n",
                              1));
        QVERIFY(startPage(true));
        QStringList said;
        connect(mKelb.get(), &KelbInterface::statusMessage, this, [&said](const QString &m) { said << m; });
        QObject *ask = named(QStringLiteral("qmlLoadDialog"));
        QTRY_VERIFY_WITH_TIMEOUT(ask->property("opened").toBool(), 15000);
        QVERIFY(QMetaObject::invokeMethod(ask, "accept"));
        QTRY_COMPARE(tabTexts(), (QStringList{"Pad", "RT Data", "Profiles"}));
        auto *pad = qobject_cast<BoardCodeView *>(named(QStringLiteral("appCode")));
        QVERIFY(pad);
        QTRY_VERIFY_WITH_TIMEOUT(pad->framesShown() > 0, 10000);
        // The question's fading overlay still takes clicks until it is gone.
        QTRY_VERIFY_WITH_TIMEOUT(!ask->property("visible").toBool(), 20000);
        QString typed;
        for (int round = 1; round <= 20; ++round) {
            mPage->resize(900 + (round % 5) * 100, 600 + (round % 3) * 60);
            // The board's code has drawn at the area's new size.
            QTRY_VERIFY_WITH_TIMEOUT(
                pad->framesShown() > 0
                    && pad->frame().size()
                        == QSize(int(std::ceil(pad->width() * pad->window()->effectiveDevicePixelRatio())),
                                 int(std::ceil(pad->height() * pad->window()->effectiveDevicePixelRatio()))),
                20000);
            const QPoint at = pad->mapToScene(QPointF(pad->width() / 2, pad->height() / 2)).toPoint();
            QTest::mouseClick(mPage->panelView(), Qt::LeftButton, Qt::NoModifier, at);
            QTRY_VERIFY2_WITH_TIMEOUT(said.contains(QStringLiteral("pad %1").arg(round)), qPrintable(said.join(u',')),
                                      20000);
            QTest::keyClick(mPage->panelView(), Qt::Key_A);
            typed += u'a';
            QTRY_VERIFY2_WITH_TIMEOUT(said.contains(QStringLiteral("pad typed ") + typed), qPrintable(said.join(u',')),
                                      20000);
        }
        QVERIFY(!said.contains(QStringLiteral("pad 21")));
        QCOMPARE(tabTexts(), (QStringList{"Pad", "RT Data", "Profiles"}));
    }

    // Connected to a board that has not yet said what it is, the panel says
    // it is reading the board, not the connection screen; the cover goes
    // once the board answered. In both themes, as pictures.
    void readingTheBoardIsSaid_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    void readingTheBoardIsSaid()
    {
        QFETCH(bool, dark);
        Utility::setDarkMode(dark);
        QVERIFY(startPage(false));
        mPeer = std::make_unique<SimPeer>();
        QVERIFY(mPeer->listenTcp());
        // A slow link: the answer to who the board is comes late.
        mPeer->holdReplies(1000);
        bool seen = false;
        bool covered = false;
        bool screenOpen = true;
        QString said;
        QObject listening;
        // Judged the moment the link is up, in the turn that said so: the
        // board's answer cannot have come yet.
        connect(mKelb.get(), &KelbInterface::portConnectedChanged, &listening, [&]() {
            if (!mKelb->isPortConnected() || mKelb->fwRx() || seen) {
                return;
            }
            seen = true;
            QObject *cover = named(QStringLiteral("readingBoard"));
            covered = cover && cover->property("visible").toBool();
            QObject *text = named(QStringLiteral("readingBoardText"));
            said = text ? text->property("text").toString() : QString();
            screenOpen = named(QStringLiteral("connScreen"))->property("opened").toBool();
        });
        mKelb->connectTcp(QStringLiteral("127.0.0.1"), mPeer->tcpPort());
        QTRY_VERIFY_WITH_TIMEOUT(seen, 10000);
        QVERIFY(covered);
        QVERIFY(!screenOpen);
        QCOMPARE(said, QStringLiteral("Reading the board\u2026"));
        QImage shot;
        if (!mKelb->fwRx()) {
            // Past the connection screen's slide, while the board is read.
            QObject *screen = named(QStringLiteral("connScreen"));
            (void)QTest::qWaitFor(
                [&]() {
                    return mKelb->fwRx() || screen->property("y").toDouble() >= screen->property("height").toDouble();
                },
                5000);
            if (!mKelb->fwRx()) {
                shot = mPage->grab().toImage();
            }
        }
        QTRY_VERIFY_WITH_TIMEOUT(mKelb->fwRx(), 10000);
        QTRY_VERIFY(!named(QStringLiteral("readingBoard"))->property("visible").toBool());
        if (!shot.isNull()) {
            QVERIFY(QDir().mkpath(QStringLiteral(FW_ARTIFACT_DIR)));
            QVERIFY(shot.save(
                QStringLiteral(FW_ARTIFACT_DIR "/welcome-reading-board-%1.png").arg(dark ? "dark" : "light")));
        }
        Utility::setDarkMode(false);
    }

    // Declining disconnects, and nothing of the board's code is made.
    void declinedInterfaceDisconnects()
    {
        QVERIFY(writeBoardQml("qml.bin", "import QtQuick\nItem { objectName: \"appCode\" }\n", 1));
        QVERIFY(startPage(true));
        QObject *ask = named(QStringLiteral("qmlLoadDialog"));
        QTRY_VERIFY_WITH_TIMEOUT(ask->property("opened").toBool(), 15000);
        QSignalSpy status(mKelb.get(), &KelbInterface::statusMessage);
        QVERIFY(QMetaObject::invokeMethod(ask, "reject"));
        QTRY_VERIFY(!mKelb->isPortConnected());
        QVERIFY(!named(QStringLiteral("appCode")));
        QCOMPARE(tabTexts(), (QStringList{"RT Data", "Profiles"}));
        // Why, in one plain line: on the status line (the main window's) and
        // on the connection screen that covers the panel again.
        const QString why = QStringLiteral("Link closed: the board's interface was declined.");
        QTRY_VERIFY(!status.isEmpty());
        QCOMPARE(status.last().at(0).toString(), why);
        QCOMPARE(status.last().at(1).toBool(), false);
        QObject *line = named(QStringLiteral("linkErrorText"));
        QVERIFY(line);
        QCOMPARE(line->property("text").toString(), why);
        QCOMPARE(line->property("textFormat").toInt(), int(Qt::PlainText));
        QTRY_VERIFY(named(QStringLiteral("connScreen"))->property("opened").toBool());
        QObject *screen = named(QStringLiteral("connScreen"));
        QTRY_COMPARE(screen->property("y").toDouble(), 0.0);
        saveShot(QStringLiteral("welcome-declined-interface.png"));
    }

    // The board's further package pages get tabs of their own after the
    // app's, made through the same gate, and the tabs share the bar.
    void packagePagesFollowTheAppTab()
    {
        QVERIFY(writeBoardQml("qml.bin", "import QtQuick\nItem { objectName: \"appCode\" }\n", 1));
        QVERIFY(startPage(true));
        QObject *ask = named(QStringLiteral("qmlLoadDialog"));
        QTRY_VERIFY_WITH_TIMEOUT(ask->property("opened").toBool(), 15000);
        QVERIFY(QMetaObject::invokeMethod(ask, "accept"));
        QTRY_COMPARE(tabTexts(), (QStringList{"AppUi", "RT Data", "Profiles"}));

        // The board reports two packages with pages; the first is the app's.
        KelbInterface::PackageQmlSource source;
        source.decodePkgInfo = [](const QByteArray &) {
            QVariantList packages;
            for (const QString &name : {QStringLiteral("Lights"), QStringLiteral("Horn")}) {
                packages.append(QVariantMap{{"name", name}, {"label", name}, {"hasQml", true}});
            }
            return QVariantMap{{"supported", true}, {"packages", packages}};
        };
        source.readPkgQml = [](const QString &name) { return name.toUtf8(); };
        source.qmlFromPkgData = [](const QByteArray &blob) {
            return QStringLiteral("import QtQuick\nItem { objectName: \"%1Code\" }\n").arg(QString::fromUtf8(blob));
        };
        mKelb->setPackageQmlSource(source);
        mKelb->loadPackageQml(QByteArrayLiteral("report"), QString());
        QCOMPARE(mKelb->qmlAppCount(), 2);
        QVERIFY(QMetaObject::invokeMethod(mKelb.get(), "fwRxChanged", Q_ARG(bool, true), Q_ARG(bool, false)));
        QTRY_COMPARE(tabTexts(), (QStringList{"AppUi", "Horn", "RT Data", "Profiles"}));

        auto *swipe = qobject_cast<QQuickItem *>(named(QStringLiteral("swipeView")));
        QQuickItem *page = nullptr;
        QVERIFY(QMetaObject::invokeMethod(swipe, "itemAt", Q_RETURN_ARG(QQuickItem *, page), Q_ARG(int, 1)));
        QVERIFY(page && !page->childItems().isEmpty());
        QQuickItem *horn = page->childItems().first();
        QTRY_COMPARE(horn->objectName(), QStringLiteral("HornCode"));
        QVERIFY(qobject_cast<BoardCodeView *>(horn));
        auto *bar = qobject_cast<QQuickItem *>(named(QStringLiteral("tabBar")));
        const qreal width = qMax<qreal>(120, bar->parentItem()->width() / 4);
        QCOMPARE(bar->property("buttonWidth").toReal(), width);
        QQuickItem *hornTab = nullptr;
        QVERIFY(QMetaObject::invokeMethod(bar, "itemAt", Q_RETURN_ARG(QQuickItem *, hornTab), Q_ARG(int, 1)));
        QCOMPARE(hornTab->width(), width);

        // The link goes, and the package's tab with it.
        mKelb->disconnectPort();
        QTRY_COMPARE(tabTexts(), (QStringList{"RT Data", "Profiles"}));
    }

    // A full-screen hardware interface hides the tab bar and stops page
    // moves until the next firmware change.
    void fullScreenHardwareInterface()
    {
        QVERIFY(writeBoardQml("qml_hw.bin", "import QtQuick\nItem { objectName: \"hwCode\" }\n", 2));
        QVERIFY(startPage(true));
        QObject *ask = named(QStringLiteral("qmlLoadDialog"));
        QTRY_VERIFY_WITH_TIMEOUT(ask->property("opened").toBool(), 15000);
        QVERIFY(QMetaObject::invokeMethod(ask, "accept"));
        QObject *bar = named(QStringLiteral("tabBar"));
        QObject *swipe = named(QStringLiteral("swipeView"));
        QTRY_VERIFY(named(QStringLiteral("hwCode")));
        QVERIFY(!bar->property("visible").toBool());
        QVERIFY(!bar->property("enabled").toBool());
        QVERIFY(!swipe->property("swipeable").toBool());
        QCOMPARE(swipe->property("currentIndex").toInt(), 0);

        // The link goes, and with it the board's firmware: the frame is back.
        mKelb->disconnectPort();
        QTRY_VERIFY(bar->property("visible").toBool());
        QVERIFY(bar->property("enabled").toBool());
        QVERIFY(swipe->property("swipeable").toBool());
        QCOMPARE(tabTexts(), (QStringList{"RT Data", "Profiles"}));
    }

    // Losing the link opens the connection screen and brings the Connect
    // button back; the button opens the screen again after it is pushed away.
    // The pages under the screen are not drawn while it covers them.
    void lostLinkReopensConnectionScreen()
    {
        QVERIFY(startPage(false));
        QObject *screen = named(QStringLiteral("connScreen"));
        QObject *button = named(QStringLiteral("connectButton"));
        QObject *pages = named(QStringLiteral("swipeView"));
        QVERIFY(screen->property("opened").toBool());
        QVERIFY(button->property("visible").toBool());
        QVERIFY(!pages->property("visible").toBool());
        saveShot(QStringLiteral("welcome_panel_connect.png"));

        mPeer = std::make_unique<SimPeer>();
        QVERIFY(mPeer->listenTcp());
        mKelb->connectTcp(QStringLiteral("127.0.0.1"), mPeer->tcpPort());
        QTRY_VERIFY_WITH_TIMEOUT(mKelb->isPortConnected(), 10000);
        QTRY_VERIFY(!screen->property("opened").toBool());
        QVERIFY(!button->property("visible").toBool());
        QTRY_VERIFY(pages->property("visible").toBool());
        QTRY_VERIFY(mKelb->fwRx());
        saveShot(QStringLiteral("welcome_panel_connected.png"));

        mKelb->disconnectPort();
        QTRY_VERIFY(screen->property("opened").toBool());
        QVERIFY(button->property("visible").toBool());
        QTRY_VERIFY(!pages->property("visible").toBool());

        screen->setProperty("opened", false);
        QVERIFY(QMetaObject::invokeMethod(button, "clicked"));
        QVERIFY(screen->property("opened").toBool());
    }

    // What the page's buttons say without a link, and the BLE set-up of a
    // board without PIN support.
    void messages_data()
    {
        QTest::addColumn<bool>("withBoard");
        QTest::addColumn<QString>("function");
        QTest::addColumn<QString>("shown");
        QTest::newRow("motors, no link")
            << false << "setupMotors"
            << "Setup motors FOC|Not connected. Please connect in order to run the FOC wizard.";
        QTest::newRow("pair, no link") << false << "nrfQuickPair"
                                       << "NRF Quick Pair|You are not connected to the KELB. Please connect in order "
                                          "to quick pair an NRF-based remote.";
        QTest::newRow("directions, no link")
            << false << "dirSetup"
            << "Directions|You are not connected to the KELB. Please connect in order to map directions.";
        QTest::newRow("ble, no link") << false << "openBleSetup"
                                      << "BLE Setup|You are not connected to the KELB.";
        QTest::newRow("ble without PIN support")
            << true << "openBleSetup"
            << "BLE Setup|The BLE module does not support setup. You can try updating the firmware on it from the SWD "
               "programmer page.";
    }
    void messages()
    {
        QFETCH(bool, withBoard);
        QFETCH(QString, function);
        QFETCH(QString, shown);
        QVERIFY(startPageWithFirmware(withBoard));
        mDialogs.clear();
        QVERIFY(QMetaObject::invokeMethod(mPage->panelRoot(), function.toLatin1().constData()));
        QCOMPARE(mDialogs, QStringList{shown});
    }

    // The screens behind the buttons and the second tab are made when first
    // asked for, and open at once then.
    void screensMadeWhenAsked_data()
    {
        QTest::addColumn<bool>("withBoard");
        QTest::addColumn<QString>("function");
        QTest::addColumn<QString>("opened");
        QTest::newRow("motors") << true << "setupMotors"
                                << "focWizard";
        QTest::newRow("imu") << false << "openWizardIMU"
                             << "imuWizardDialog";
        QTest::newRow("multi settings") << true << "openMultiSettings"
                                        << "multiSettingsDialog";
        QTest::newRow("profiles tab") << false << QString() << "profiles";
    }
    void screensMadeWhenAsked()
    {
        QFETCH(bool, withBoard);
        QFETCH(QString, function);
        QFETCH(QString, opened);
        QVERIFY(startPageWithFirmware(withBoard));
        QVERIFY(!named(opened));
        if (function.isEmpty()) {
            named(QStringLiteral("swipeView"))->setProperty("currentIndex", 1);
            QVERIFY(named(opened));
            return;
        }
        mDialogs.clear();
        call(function.toLatin1().constData());
        QVERIFY(mDialogs.isEmpty());
        QObject *screen = named(opened);
        QVERIFY(screen);
        QTRY_VERIFY(screen->property("opened").toBool());
    }

    // The picture the window's capture takes (a grab of the page, as
    // --screenshot does) is the one the panel's view shows, and its raised
    // buttons (the scan and hide buttons) have their faces under the
    // software renderer, as they have on a screen.
    void captureDrawsRaisedButtons_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    void captureDrawsRaisedButtons()
    {
        QFETCH(bool, dark);
        Utility::setDarkMode(dark);
        QVERIFY(startPage(false));
        auto *scan = qobject_cast<QQuickItem *>(named(QStringLiteral("scanButton")));
        QTRY_VERIFY(scan = qobject_cast<QQuickItem *>(named(QStringLiteral("scanButton"))));
        auto *view = mPage->findChild<QQuickWidget *>(QStringLiteral("qmlPanelView"));
        QVERIFY(view);
        QTRY_VERIFY(scan->isVisible() && scan->width() > 0);
        const QPoint origin = view->mapTo(mPage.get(), QPoint(0, 0));
        QQuickItem *row = scan->parentItem();
        QVERIFY(row);
        // The buttons of the row whose faces stand apart from the ground
        // beside them in a picture with the panel at offset.
        const auto flatFaces = [row](const QImage &image, const QPoint &offset) {
            QStringList flat;
            for (QQuickItem *button : row->childItems()) {
                if (!button->isVisible() || button->width() <= 0) {
                    continue;
                }
                const QPoint face = offset + button->mapToScene(QPointF(8, button->height() / 2)).toPoint();
                const QPoint beside = offset + button->mapToScene(QPointF(-3, button->height() / 2)).toPoint();
                const QColor inside = image.pixelColor(face);
                const QColor outside = image.pixelColor(beside);
                const int distance = qAbs(inside.red() - outside.red()) + qAbs(inside.green() - outside.green())
                    + qAbs(inside.blue() - outside.blue());
                if (distance <= 12) {
                    flat << button->property("text").toString() + QStringLiteral(": ") + inside.name()
                            + QStringLiteral(" on ") + outside.name();
                }
            }
            return flat;
        };
        // The panel draws its first frames late on a loaded machine: the
        // capture is looked at until it shows the raised faces and agrees
        // with the window's own frame, which a sound capture does within the
        // wait.
        QImage capture;
        qsizetype differing = -1;
        QStringList flat;
        const auto drawn = [&]() {
            capture = mPage->grab().toImage().convertToFormat(QImage::Format_RGB32);
            const QImage live = view->grabFramebuffer().convertToFormat(QImage::Format_RGB32);
            differing = 0;
            for (int y = 0; y < live.height(); ++y) {
                for (int x = 0; x < live.width(); ++x) {
                    differing += capture.pixel(origin.x() + x, origin.y() + y) != live.pixel(x, y);
                }
            }
            flat = flatFaces(capture, origin);
            return differing < live.width() * live.height() / 100 && flat.isEmpty();
        };
        QVERIFY2(QTest::qWaitFor(drawn, 10000),
                 qPrintable(QStringLiteral("%1 pixels differ; flat: %2").arg(differing).arg(flat.join(", "))));
        const QString dir = QStringLiteral(FW_ARTIFACT_DIR);
        QVERIFY(QDir().mkpath(dir));
        QVERIFY(capture.save(dir + QStringLiteral("/welcome-panel-capture-%1.png").arg(dark ? "dark" : "light")));
        Utility::setDarkMode(false);
    }

    // The motor set-up opens its window through the QML host.
    void motorSetupWindow()
    {
        QStringList started;
        QmlWindowHost::setMaker([&started]() { return std::make_unique<RecordingHost>(&started); });
        QVERIFY(startPage(false));
        mPage->startSetupWizardFocQml();
        QmlWindowHost::setMaker({});
        QCOMPARE(started, QStringList{QStringLiteral("kelb qrc:/res/qml/SetupMotorWindow.qml")});
        QVERIFY(mDialogs.isEmpty());
    }
};

QTEST_MAIN(TestWelcomePanel)
#include "tst_welcomepanel.moc"
