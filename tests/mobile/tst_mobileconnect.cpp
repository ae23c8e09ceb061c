#include "announceddevices.h"
#include "commands.h"
#include "hubboard.h"
#include "hubpairing.h"
#include "hubpairings.h"
#include "kelbinterface.h"
#include "kelbtestenv.h"
#include "linkbarrier.h"
#include "mobilesuite.h"
#include "qmlui.h"
#include "qmlwarnings.h"
#include "qmlwindowcapture.h"
#include "registerqmltypes.h"
#include "simcanbus.h"
#include "simpeer.h"
#include "tcphub.h"
#include "testports.h"
#include "utility.h"

#include <QtCore/QAbstractItemModel>
#include <QtCore/QSettings>
#include <QtNetwork/QUdpSocket>
#include <QtQml/QQmlApplicationEngine>
#include <QtQml/QQmlComponent>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickWindow>
#include <QtTest/QtTest>

#include <algorithm>
#include <memory>

// The connect screen of the mobile interface, in its window: connecting by
// hand, the bridges announced on the local network, the order of the list.
class TestMobileConnect : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir mHome;
    std::unique_ptr<QTemporaryDir> mStore;
    std::unique_ptr<QmlUi> mUi;
    QQuickWindow *mWindow = nullptr;

    QObject *named(const QString &name) const { return mWindow->findChild<QObject *>(name); }

    QObject *screen() const { return named(QStringLiteral("connectScreen")); }

    QAbstractItemModel *devices() const
    {
        return qobject_cast<QAbstractItemModel *>(named(QStringLiteral("deviceModel")));
    }

    QVariantMap rowOf(int i) const
    {
        QAbstractItemModel *m = devices();
        QVariantMap row;
        const QHash<int, QByteArray> roles = m->roleNames();
        for (auto it = roles.cbegin(); it != roles.cend(); ++it) {
            row.insert(QString::fromLatin1(it.value()), m->data(m->index(i, 0), it.key()));
        }
        return row;
    }

    // One of the interface's components, made in its engine on its window.
    QObject *make(const QString &body)
    {
        QQmlComponent c(mUi->engine());
        c.setData(QStringLiteral("import QtQuick\nimport \"qrc:/mobile\"\n%1\n").arg(body).toUtf8(),
                  QUrl(QStringLiteral("qrc:/mobile/made_in_test.qml")));
        QObject *o = c.beginCreate(qmlContext(mWindow->contentItem()));
        if (!o) {
            qWarning().noquote() << c.errorString();
            return nullptr;
        }
        o->setParent(mWindow->contentItem());
        if (auto *item = qobject_cast<QQuickItem *>(o)) {
            item->setParentItem(mWindow->contentItem());
        }
        c.completeCreate();
        return o;
    }

    // The item that a press at a point of the window reaches first: among
    // the visible items under it, the last painted one that takes presses.
    static QQuickItem *topItemAt(QQuickItem *item, const QPointF &scenePos)
    {
        if (!item->isVisible() || qFuzzyIsNull(item->opacity())) {
            return nullptr;
        }
        const QPointF local = item->mapFromScene(scenePos);
        if (item->clip() && !item->contains(local)) {
            return nullptr;
        }
        QList<QQuickItem *> kids = item->childItems();
        std::stable_sort(kids.begin(), kids.end(), [](QQuickItem *a, QQuickItem *b) { return a->z() < b->z(); });
        for (auto it = kids.crbegin(); it != kids.crend(); ++it) {
            if (QQuickItem *hit = topItemAt(*it, scenePos)) {
                return hit;
            }
        }
        const bool takesPresses = item->isEnabled() && (item->acceptedMouseButtons() & Qt::LeftButton);
        return takesPresses && item->contains(local) ? item : nullptr;
    }

    // Whether a press at the centre of the item reaches it (or what it holds).
    QByteArray reachable(QQuickItem *item) const
    {
        const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        if (!QRectF(0, 0, mWindow->width(), mWindow->height()).contains(centre)) {
            return "outside the window";
        }
        QQuickItem *hit = topItemAt(mWindow->contentItem(), centre);
        if (hit == item || (hit && item->isAncestorOf(hit))) {
            return {};
        }
        return QByteArray("covered by ") + (hit ? hit->metaObject()->className() : "nothing") + " "
            + (hit ? hit->objectName().toUtf8() : QByteArray());
    }

    void press(QQuickItem *item)
    {
        const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        QTest::mouseClick(mWindow, Qt::LeftButton, Qt::NoModifier, centre.toPoint());
    }

    // The scan menu of the connect screen, opened by a press on its button.
    QObject *openScanMenu()
    {
        auto *button = qobject_cast<QQuickItem *>(named(QStringLiteral("scanButton")));
        QObject *menu = named(QStringLiteral("scanMenu"));
        if (!button || !menu) {
            return nullptr;
        }
        press(button);
        if (!QTest::qWaitFor([menu]() { return menu->property("opened").toBool(); }, 5000)) {
            return nullptr;
        }
        return menu;
    }

    static QQuickItem *menuEntry(QObject *menu, int i)
    {
        QQuickItem *entry = nullptr;
        QMetaObject::invokeMethod(menu, "itemAt", Q_RETURN_ARG(QQuickItem *, entry), Q_ARG(int, i));
        return entry;
    }

    static bool hasPicture(QQuickItem *item, const QString &path)
    {
        if (item->property("source").toUrl().toString().endsWith(path)) {
            return true;
        }
        const QList<QQuickItem *> children = item->childItems();
        for (QQuickItem *child : children) {
            if (hasPicture(child, path)) {
                return true;
            }
        }
        return false;
    }

    bool connectToPeer(SimPeer &peer)
    {
        KelbInterface *kelb = QmlUi::kelbInstance();
        kelb->connectTcp(QStringLiteral("127.0.0.1"), peer.tcpPort());
        return QTest::qWaitFor([kelb]() { return kelb->isPortConnected() && kelb->fwRx(); }, 10000);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(mHome.isValid());
        mobilesuite::initProcess(mHome);
    }

    void init()
    {
        mStore = mobilesuite::freshUserSettings();
        mUi = std::make_unique<QmlUi>();
        QVERIFY(mUi->startMainUi());
        mWindow = qobject_cast<QQuickWindow *>(mUi->engine()->rootObjects().first());
        QVERIFY(mWindow);
        QTRY_VERIFY_WITH_TIMEOUT(screen(), 20000);
        QVERIFY(screen()->property("opened").toBool());
    }

    void cleanup()
    {
        if (QmlUi::kelbInstance()) {
            QmlUi::kelbInstance()->disconnectPort();
        }
        mUi.reset();
        mWindow = nullptr;
    }

    // Connect TCP by hand: what is refused says why and sends nothing; the
    // board's own port opens the link and the panel goes.
    void connectTcpByHand_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("port");
        QTest::addColumn<QString>("message");
        QTest::newRow("no host") << "  "
                                 << "65102"
                                 << "Enter a host name or address.";
        QTest::newRow("port 0") << "127.0.0.1"
                                << "0"
                                << "Port must be between 1 and 65535.";
        QTest::newRow("port 65536") << "127.0.0.1"
                                    << "65536"
                                    << "Port must be between 1 and 65535.";
        QTest::newRow("port not a number") << "127.0.0.1"
                                           << "12a"
                                           << "Port must be between 1 and 65535.";
        QTest::newRow("the board") << " 127.0.0.1 "
                                   << ""
                                   << "";
    }
    void connectTcpByHand()
    {
        QFETCH(QString, host);
        QFETCH(QString, port);
        QFETCH(QString, message);
        SimPeer peer;
        QVERIFY(peer.listenTcp());
        KelbInterface *kelb = QmlUi::kelbInstance();
        QVERIFY(kelb);
        QSignalSpy dialogs(kelb, &KelbInterface::messageDialog);
        const QString givenPort = port.isEmpty() ? QString::number(peer.tcpPort()) : port;
        QVariant ok;
        QVERIFY(QMetaObject::invokeMethod(screen(), "connectTcpManual", Q_RETURN_ARG(QVariant, ok),
                                          Q_ARG(QVariant, host), Q_ARG(QVariant, givenPort)));
        if (!message.isEmpty()) {
            QVERIFY(!ok.toBool());
            QCOMPARE(dialogs.size(), 1);
            QCOMPARE(dialogs.at(0).at(0).toString(), QStringLiteral("Connect TCP"));
            QCOMPARE(dialogs.at(0).at(1).toString(), message);
            // The refusal is told inside the call, before any link would be
            // made: there is no later sign to wait for, so the board is
            // given the time a loopback connection takes to show one.
            QTest::qWait(200);
            QVERIFY(!kelb->isPortConnected());
            QVERIFY(peer.received().isEmpty());
            return;
        }
        QVERIFY(ok.toBool());
        QTRY_VERIFY_WITH_TIMEOUT(kelb->isPortConnected(), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(!screen()->property("opened").toBool(), 20000);
    }

    // A link that gives up says why on the screen itself, drawn in red in
    // the window's picture, until a link opens.
    void failedLinkSaysWhy_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("shown");
        QTest::newRow("refused") << "127.0.0.1"
                                 << "Could not connect: Connection refused";
        QTest::newRow("unknown host") << "nosuch.invalid"
                                      << "Could not connect: Host not found";
    }
    void failedLinkSaysWhy()
    {
        QFETCH(QString, host);
        QFETCH(QString, shown);
        // Bound, never listening: a connection to it is refused.
        const testports::ClosedTcpPort closed;
        QVERIFY(closed.port() > 0);
        const int closedPort = closed.port();
        auto *reason = qobject_cast<QQuickItem *>(named(QStringLiteral("linkErrorText")));
        QVERIFY(reason);
        QVERIFY(!reason->isVisible());
        const QImage before = mWindow->grabWindow();
        QVariant ok;
        QVERIFY(QMetaObject::invokeMethod(screen(), "connectTcpManual", Q_RETURN_ARG(QVariant, ok),
                                          Q_ARG(QVariant, host), Q_ARG(QVariant, QString::number(closedPort))));
        QTRY_COMPARE_WITH_TIMEOUT(reason->property("text").toString(), shown, 20000);
        QTRY_VERIFY_WITH_TIMEOUT(reason->isVisible() && reason->height() > 0, 20000);
        // The line is drawn: red where the screen had none.
        const QRect area = reason->mapRectToScene(QRectF(0, 0, reason->width(), reason->height())).toRect();
        const auto reddish = [](const QImage &img, const QRect &r) {
            int n = 0;
            for (int y = r.top(); y <= r.bottom(); ++y) {
                for (int x = r.left(); x <= r.right(); ++x) {
                    const QColor c = img.pixelColor(x, y);
                    n += c.red() > 150 && c.green() < 90 && c.blue() < 90;
                }
            }
            return n;
        };
        QImage after;
        QTRY_VERIFY2_WITH_TIMEOUT(reddish(after = mWindow->grabWindow(), area) > 20,
                                  qPrintable(QString::number(reddish(after, area))), 20000);
        QCOMPARE(reddish(before, area), 0);
        after.save(QDir(mHome.path()).filePath(QStringLiteral("reason-%1.png").arg(host)));

        SimPeer peer;
        QVERIFY(peer.listenTcp());
        QVERIFY(connectToPeer(peer));
        QCOMPARE(reason->property("text").toString(), QString());
        QVERIFY(!reason->isVisible());
    }

    // A start the command line connects shows no connect screen in any
    // frame while the link is made; a link that cannot be made brings the
    // screen back with its reason.
    void steeredStartHidesTheConnectScreen_data()
    {
        QTest::addColumn<bool>("board");
        QTest::newRow("the board") << true;
        QTest::newRow("refused") << false;
    }
    void steeredStartHidesTheConnectScreen()
    {
        QFETCH(bool, board);
        SimPeer peer;
        QVERIFY(peer.listenTcp());
        const testports::ClosedTcpPort closed;
        QVERIFY(closed.port() > 0);
        mUi.reset();
        mUi = std::make_unique<QmlUi>();
        QVERIFY(mUi->startMainUi());
        mWindow = qobject_cast<QQuickWindow *>(mUi->engine()->rootObjects().first());
        QVERIFY(mWindow);
        int frames = 0;
        int withScreen = 0;
        const QMetaObject::Connection perFrame = connect(mWindow, &QQuickWindow::frameSwapped, this, [&]() {
            ++frames;
            const auto *shown = qobject_cast<QQuickItem *>(screen());
            withScreen += shown && shown->isVisible() && shown->y() < mWindow->height() - 1;
        });
        // As the program's start does, before the first frame.
        QmlCaptureRequest request;
        request.tcpHost = QStringLiteral("127.0.0.1");
        request.tcpPort = board ? peer.tcpPort() : closed.port();
        passQmlStartScreens(request);
        QTimer::singleShot(300, [request]() { captureQmlWindow(request); });
        KelbInterface *kelb = QmlUi::kelbInstance();
        QVERIFY(kelb);
        if (board) {
            QTRY_VERIFY_WITH_TIMEOUT(kelb->isPortConnected() && kelb->fwRx(), 20000);
            QTRY_VERIFY_WITH_TIMEOUT(frames > 2, 20000);
            QVERIFY2(withScreen == 0,
                     qPrintable(QStringLiteral("connect screen in %1 of %2 frames").arg(withScreen).arg(frames)));
        } else {
            auto *reason = qobject_cast<QQuickItem *>(named(QStringLiteral("linkErrorText")));
            QVERIFY(reason);
            QTRY_COMPARE_WITH_TIMEOUT(reason->property("text").toString(),
                                      QStringLiteral("Could not connect: Connection refused"), 20000);
            QTRY_VERIFY_WITH_TIMEOUT(screen()->property("opened").toBool() && withScreen > 0, 20000);
        }
        disconnect(perFrame);
    }

    // A bridge announced on the network is listed with its address and the
    // network picture, stays while it speaks, and goes some 5 s after its
    // last word; the list is not rebuilt while nothing changes.
    void announcedBridge()
    {
        // The screen is told the port it listens on.
        const int port = testports::candidatePort();
        screen()->setProperty("announcePort", port);
        auto *announced = qobject_cast<AnnouncedDevices *>(named(QStringLiteral("announced")));
        QVERIFY(announced);
        qint64 now = 0;
        announced->setClock([&now]() { return now; });

        QUdpSocket sender;
        QVERIFY(sender.bind(QHostAddress(QStringLiteral("127.0.0.1")), 0));
        const QByteArray word = QByteArray("Bench::127.0.0.1::") + QByteArray::number(4242);
        sender.writeDatagram(word, QHostAddress::LocalHost, quint16(port));
        QTRY_COMPARE_WITH_TIMEOUT(devices()->rowCount(), 1, 20000);
        const QVariantMap row = rowOf(0);
        QCOMPARE(row.value("name").toString(), QStringLiteral("Bench (TCP)\n127.0.0.1:4242"));
        QCOMPARE(row.value("connectionType").toInt(), 2);
        QCOMPARE(row.value("tcpPort").toInt(), 4242);
        auto *list = qobject_cast<QQuickItem *>(named(QStringLiteral("deviceList")));
        QVERIFY(list);
        QTRY_VERIFY_WITH_TIMEOUT(hasPicture(list, QStringLiteral("icons/LAN-96.png")), 20000);

        QSignalSpy inserted(devices(), &QAbstractItemModel::rowsInserted);
        QSignalSpy removed(devices(), &QAbstractItemModel::rowsRemoved);
        // What the screen heard, and its ticks that forget the silent: the
        // clock moves only once the word was taken, and each look is after
        // a tick, however late a loaded machine runs them.
        QObject *listener = nullptr;
        for (QObject *o : screen()->findChildren<QObject *>()) {
            if (qstrcmp(o->metaObject()->className(), "UdpServerSimple") == 0) {
                listener = o;
            }
        }
        QVERIFY(listener);
        QSignalSpy heard(listener, SIGNAL(dataRx(QByteArray)));
        QObject *bridgeTimer = named(QStringLiteral("bridgeTimer"));
        QVERIFY(bridgeTimer);
        QSignalSpy ticks(bridgeTimer, SIGNAL(triggered()));
        const auto tickPassed = [&ticks]() {
            const qsizetype at = ticks.size();
            return QTest::qWaitFor([&ticks, at]() { return ticks.size() > at; }, 10000);
        };
        now += 4000;
        sender.writeDatagram(word, QHostAddress::LocalHost, quint16(port));
        QTRY_VERIFY_WITH_TIMEOUT(!heard.isEmpty(), 10000);
        QVERIFY(tickPassed());
        QCOMPARE(devices()->rowCount(), 1);
        QCOMPARE(inserted.size() + removed.size(), 0);
        now += 5000;
        QVERIFY(tickPassed());
        QCOMPARE(devices()->rowCount(), 1);
        now += 1;
        QTRY_COMPARE_WITH_TIMEOUT(devices()->rowCount(), 0, 10000);
    }

    // The boards on the simulated bus, the choice of where commands go, and
    // the list's end with the link.
    void canDevices()
    {
        SimCanBus bus;
        bus.addNode(5);
        bus.addNode(17);
        QVERIFY(bus.listen());
        KelbInterface *kelb = QmlUi::kelbInstance();
        int pings = 0;
        connect(kelb->commands(), &Commands::dataToSend, this, [&pings](QByteArray &data) {
            pings += !data.isEmpty() && quint8(data.at(0)) == COMM_PING_CAN ? 1 : 0;
        });
        kelb->connectTcp(QStringLiteral("127.0.0.1"), bus.port());
        QTRY_VERIFY_WITH_TIMEOUT(kelb->isPortConnected() && kelb->fwRx(), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(named(QStringLiteral("canScreen")), 20000);
        QObject *can = named(QStringLiteral("canScreen"));
        auto *rows = qobject_cast<QAbstractItemModel *>(named(QStringLiteral("canModel")));
        QVERIFY(rows);
        QVERIFY(QMetaObject::invokeMethod(can, "scanIfEmpty"));
        QTRY_COMPARE_WITH_TIMEOUT(rows->rowCount(), 3, 15000);
        QTRY_VERIFY_WITH_TIMEOUT(named(QStringLiteral("canScanButton"))->property("enabled").toBool(), 20000);
        QStringList ids;
        for (int i = 0; i < rows->rowCount(); ++i) {
            ids << rows->data(rows->index(i, 0), rows->roleNames().key("ID")).toString();
        }
        QCOMPARE(ids, (QStringList{"LOCAL", "5", "17"}));
        // The scan timer ticked inside the firmware queries, and ticks again
        // after the scan: still one ping.
        QSignalSpy scanTicks(named(QStringLiteral("canTimer")), SIGNAL(triggered()));
        QTRY_VERIFY_WITH_TIMEOUT(scanTicks.size() >= 1, 20000);
        QCOMPARE(pings, 1);

        QVERIFY(QMetaObject::invokeMethod(can, "select", Q_ARG(QVariant, 1)));
        QVERIFY(kelb->commands()->getSendCan());
        QCOMPARE(kelb->commands()->getCanSendId(), 5);
        // Other requests may reach the node too, and a values read still
        // under way holds the next one back: ask until one goes out.
        bus.node(5).received.clear();
        QTRY_VERIFY_WITH_TIMEOUT((kelb->commands()->getValues(), bus.node(5).receivedCount(COMM_GET_VALUES) > 0),
                                 20000);
        QVERIFY(QMetaObject::invokeMethod(can, "select", Q_ARG(QVariant, 0)));
        QVERIFY(!kelb->commands()->getSendCan());

        QVERIFY(QMetaObject::invokeMethod(can, "select", Q_ARG(QVariant, 2)));
        kelb->disconnectPort();
        QTRY_COMPARE_WITH_TIMEOUT(rows->rowCount(), 0, 20000);
        QVERIFY(!kelb->commands()->getSendCan());
    }

    // The BLE module's name and PIN: what is sent and what is reported.
    void bleSetup_data()
    {
        QTest::addColumn<bool>("linked");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("pin");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("report");
        QTest::addColumn<QString>("pinSent");
        QTest::newRow("short pin") << true << "Board"
                                   << "123"
                                   << "BLE Setup"
                                   << "New Name: Board\nNew Pin : 000123\n"
                                   << "000123";
        QTest::newRow("no pin") << true << "Board"
                                << ""
                                << "BLE Setup"
                                << "New Name: Board\nPin code disabled.\n"
                                << "";
        QTest::newRow("one letter") << true << "a"
                                    << "654321"
                                    << "BLE Setup"
                                    << "Name reset to default value.\nNew Pin : 654321\n"
                                    << "654321";
        QTest::newRow("no link") << false << "Board"
                                 << "1"
                                 << "BLE Setup"
                                 << "Not Connected"
                                 << "-";
    }
    void bleSetup()
    {
        QFETCH(bool, linked);
        QFETCH(QString, name);
        QFETCH(QString, pin);
        QFETCH(QString, title);
        QFETCH(QString, report);
        QFETCH(QString, pinSent);
        SimPeer peer;
        QVERIFY(peer.listenTcp());
        if (linked) {
            QVERIFY(connectToPeer(peer));
        }
        QObject *dialog = make(QStringLiteral("BleSetupDialog {}"));
        QVERIFY(dialog);
        dialog->setProperty("name", name);
        dialog->setProperty("pin", pin);
        QSignalSpy dialogs(QmlUi::kelbInstance(), &KelbInterface::messageDialog);
        QVariant summary;
        QVERIFY(QMetaObject::invokeMethod(dialog, "apply", Q_RETURN_ARG(QVariant, summary)));
        QCOMPARE(dialogs.size(), 1);
        QCOMPARE(dialogs.at(0).at(0).toString(), title);
        QCOMPARE(dialogs.at(0).at(1).toString(), report);
        if (linked) {
            QTRY_VERIFY_WITH_TIMEOUT(QTest::qWaitFor(
                                         [&]() {
                                             bool nameSeen = false;
                                             bool pinSeen = false;
                                             for (const QByteArray &p : peer.received()) {
                                                 nameSeen = nameSeen || p.mid(1) == name.toUtf8() + '\0';
                                                 pinSeen = pinSeen || p.mid(1) == pinSent.toUtf8() + '\0';
                                             }
                                             return nameSeen && pinSeen;
                                         },
                                         3000),
                                     20000);
        }
        delete dialog;
    }

    // The bridge: another tool reads the board through it and is shown.
    void tcpBridge()
    {
        SimPeer peer;
        QVERIFY(peer.listenTcp());
        QVERIFY(connectToPeer(peer));
        QObject *box = make(QStringLiteral("TcpBox {}"));
        QVERIFY(box);
        const int port = testports::candidatePort();
        // The user sets the port, as the spin box reports an edit of its own.
        QObject *portBox = box->findChild<QObject *>(QStringLiteral("bridgePort"));
        portBox->setProperty("value", port);
        QVERIFY(QMetaObject::invokeMethod(portBox, "valueModified"));
        QObject *activate = box->findChild<QObject *>(QStringLiteral("activateBridge"));
        // The server, which asks for no password, starts only once the user
        // has been told so and goes on.
        for (const char *answer : {"reject", "accept"}) {
            activate->setProperty("checked", true);
            QVERIFY(QMetaObject::invokeMethod(activate, "toggled"));
            QObject *confirm = box->findChild<QObject *>(QStringLiteral("bridgeConfirm"));
            QVERIFY(confirm);
            QTRY_VERIFY_WITH_TIMEOUT(confirm->property("opened").toBool(), 20000);
            QVERIFY(!QmlUi::kelbInstance()->tcpServerIsRunning());
            QVERIFY(!activate->property("checked").toBool());
            QVERIFY(QMetaObject::invokeMethod(confirm, answer));
            QTRY_VERIFY_WITH_TIMEOUT(!confirm->property("visible").toBool(), 20000);
        }
        QTRY_VERIFY_WITH_TIMEOUT(QmlUi::kelbInstance()->tcpServerIsRunning(), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(activate->property("checked").toBool(), 20000);

        KelbInterface other;
        other.setSkipTestNotice(true);
        other.connectTcp(QStringLiteral("127.0.0.1"), port);
        QTRY_VERIFY_WITH_TIMEOUT(other.isPortConnected() && other.fwRx(), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(box->property("clientText").toString().contains(QLatin1String("127.0.0.1")), 20000);
        QVERIFY(box->property("clientText").toString().startsWith(QLatin1String("Connected Client")));
        other.disconnectPort();
        QmlUi::kelbInstance()->tcpServerStop();
        delete box;
    }

    // The hub: the board offered as a server, another tool logged in as a
    // client reads it; the defaults come back on request.
    void tcpHub()
    {
        SimPeer peer;
        QVERIFY(peer.listenTcp());
        QVERIFY(connectToPeer(peer));
        TcpHub hub;
        QVERIFY(hub.start(QHostAddress::LocalHost, 0));
        const int port = hub.serverPort();
        QObject *box = make(QStringLiteral("TcpHubBox {}"));
        QVERIFY(box);
        box->setProperty("server", QStringLiteral("127.0.0.1"));
        box->setProperty("port", port);
        box->setProperty("kelbId", QStringLiteral("bench"));
        box->setProperty("password", QStringLiteral("s3cret-pass"));
        QObject *asServer = box->findChild<QObject *>(QStringLiteral("connectAsServer"));
        asServer->setProperty("checked", true);
        QVERIFY(QMetaObject::invokeMethod(asServer, "toggled"));
        QTRY_VERIFY_WITH_TIMEOUT(QmlUi::kelbInstance()->tcpServerIsClientConnected(), 20000);

        KelbInterface other;
        other.setSkipTestNotice(true);
        other.connectTcpHub(QStringLiteral("127.0.0.1"), port, QStringLiteral("bench"), QStringLiteral("s3cret-pass"));
        QTRY_VERIFY_WITH_TIMEOUT(other.isPortConnected() && other.fwRx(), 10000);
        other.disconnectPort();

        QVERIFY(QMetaObject::invokeMethod(box, "resetDefaults"));
        QCOMPARE(box->property("port").toInt(), 65101);
        QCOMPARE(box->property("kelbId").toString(), Utility::strCrc32(QmlUi::kelbInstance()->getConnectedUuid()));
        QCOMPARE(box->property("server").toString(), QmlUi::kelbInstance()->defaultTcpHubServer());
        QCOMPARE(box->findChild<QObject *>(QStringLiteral("hubPassword"))->property("echoMode").toInt(), 2);
        QmlUi::kelbInstance()->tcpServerStop();
        delete box;
        // The password never reaches the settings file in clear text.
        QSettings().sync();
        QFile file(QSettings().fileName());
        if (file.open(QIODevice::ReadOnly)) {
            QVERIFY(!file.readAll().contains("s3cret-pass"));
        }
    }

    // The relay box without pairings or a board: the notice alone; half an
    // invite cannot be accepted; a quiet ask that gets no answer stays
    // quiet, a loud one says the board did not answer.
    void hubRelayBox()
    {
        QObject *box = make(QStringLiteral("HubRelayBox {}"));
        QVERIFY(box);
        auto *paired = qobject_cast<QAbstractItemModel *>(box->property("pairedModel").value<QObject *>());
        auto *tools = qobject_cast<QAbstractItemModel *>(box->property("toolModel").value<QObject *>());
        QCOMPARE(paired->rowCount(), 0);
        QVERIFY(box->findChild<QObject *>(QStringLiteral("emptyNotice"))->property("visible").toBool());
        QVERIFY(!box->findChild<QObject *>(QStringLiteral("pairedHint"))->property("visible").toBool());
        QVERIFY(!box->findChild<QObject *>(QStringLiteral("pairedList"))->property("visible").toBool());

        box->setProperty("inviteText", QStringLiteral("fwinvite:1:abc"));
        QVERIFY(!box->property("acceptEnabled").toBool());
        QCOMPARE(box->property("inviteLine").toString(), QStringLiteral("That is not a whole invite yet."));
        box->setProperty("inviteText", QString());
        QCOMPARE(box->property("inviteLine").toString(), QString());

        QVERIFY(QMetaObject::invokeMethod(box, "askTools", Q_ARG(QVariant, true)));
        QCOMPARE(tools->rowCount(), 0);
        QVERIFY(QMetaObject::invokeMethod(box, "askTools", Q_ARG(QVariant, false)));
        QCOMPARE(tools->rowCount(), 1);
        QCOMPARE(tools->data(tools->index(0, 0), tools->roleNames().key("label")).toString(),
                 QStringLiteral("The board did not answer. Firmware older than friend invites will not."));
        delete box;
    }

    // Pairing by UUID: an empty UUID adds nothing; pairing the connected
    // board is told as done once the board acknowledges it.
    void pairingByUuid()
    {
        QObject *dialog = make(QStringLiteral("PairingDialog {}"));
        QVERIFY(dialog);
        KelbInterface *kelb = QmlUi::kelbInstance();
        const QStringList before = kelb->getPairedUuids();
        QVERIFY(QMetaObject::invokeMethod(dialog, "addUuid", Q_ARG(QVariant, QString())));
        QCOMPARE(kelb->getPairedUuids(), before);

        QSignalSpy dialogs(kelb, &KelbInterface::messageDialog);
        QVERIFY(QMetaObject::invokeMethod(dialog, "askPair"));
        QCOMPARE(dialogs.size(), 1);
        QCOMPARE(dialogs.at(0).at(1).toString(),
                 QStringLiteral("You are not connected to the KELB. Connect in order to pair it."));

        SimPeer peer;
        QVERIFY(peer.listenTcp());
        QVERIFY(connectToPeer(peer));
        QVERIFY(QMetaObject::invokeMethod(dialog, "pairConnected"));
        QTRY_VERIFY_WITH_TIMEOUT(dialogs.size() == 2, 20000);
        QCOMPARE(dialogs.at(1).at(0).toString(), QStringLiteral("Pairing Successful!"));
        QVERIFY(dialogs.at(1).at(1).toString().endsWith(kelb->getConnectedUuid()));
        QVERIFY(dialogs.at(1).at(1).toString().contains(QLatin1String("the UUID of this KELB")));
        QVERIFY(kelb->getPairedUuids().contains(kelb->getConnectedUuid()));
        delete dialog;
    }

    // The pairing flag goes only into a configuration the board has just
    // sent: a board that does not send it is not written to, and its UUID
    // is not kept.
    void pairingNeedsTheBoardsConfiguration()
    {
        QObject *dialog = make(QStringLiteral("PairingDialog { confTimeoutMs: 300 }"));
        QVERIFY(dialog);
        KelbInterface *kelb = QmlUi::kelbInstance();
        SimPeer peer;
        bool silent = false;
        peer.setRequestHook([&silent](const QByteArray &payload, QList<QByteArray> &) {
            return silent && !payload.isEmpty() && quint8(payload.at(0)) == COMM_GET_APP_CONF;
        });
        QVERIFY(peer.listenTcp());
        QVERIFY(connectToPeer(peer));
        const QString uuid = kelb->getConnectedUuid();
        kelb->deletePairedUuid(uuid);
        silent = true;
        QSignalSpy dialogs(kelb, &KelbInterface::messageDialog);
        const int sent = peer.received().size();
        // The refusal comes once the configuration's wait has passed; taking
        // the pairing back from a board that is not paired says nothing.
        QVERIFY(QMetaObject::invokeMethod(dialog, "pairConnected"));
        QTRY_COMPARE_WITH_TIMEOUT(dialogs.size(), 1, 10000);
        QVERIFY(QMetaObject::invokeMethod(dialog, "unpairConnected"));
        // The configuration's wait that taking the pairing back started has
        // run out, and with it anything it would have said.
        const QList<QObject *> parts = dialog->findChildren<QObject *>();
        const auto wait = std::find_if(parts.cbegin(), parts.cend(), [](const QObject *o) {
            return o->inherits("QQmlTimer") && o->metaObject()->indexOfProperty("job") >= 0;
        });
        QVERIFY(wait != parts.cend());
        QVERIFY((*wait)->property("running").toBool());
        QTRY_VERIFY_WITH_TIMEOUT(!(*wait)->property("running").toBool(), 20000);
        QCOMPARE(dialogs.size(), 1);
        QCOMPARE(dialogs.at(0).mid(0, 2),
                 (QVariantList{"Pair KELB",
                               "The KELB did not send its configuration, so it "
                               "was not paired."}));
        QVERIFY(!kelb->getPairedUuids().contains(uuid));
        for (const QByteArray &p : peer.received().mid(sent)) {
            QVERIFY(quint8(p.at(0)) != COMM_SET_APP_CONF);
        }
        delete dialog;
    }

    // A friend's pairing is listed as such and renamed from its bare name;
    // a removal the board does not make says why and asks for the list
    // again.
    void friendPairingAndRefusedRemoval()
    {
        HubBoard board;
        HubPairing record;
        record.name = QStringLiteral("Trike");
        record.cert = board.certPem;
        record.secret = board.secret;
        record.relayHost = QStringLiteral("127.0.0.1");
        record.isFriend = true;
        {
            HubPairings store;
            store.load();
            QVERIFY(store.addOrReplace(record));
            QVERIFY(store.save());
        }
        // The connection object reads the store when it is made.
        mUi.reset();
        mUi = std::make_unique<QmlUi>();
        QVERIFY(mUi->startMainUi());
        mWindow = qobject_cast<QQuickWindow *>(mUi->engine()->rootObjects().first());
        QObject *box = make(QStringLiteral("HubRelayBox {}"));
        QVERIFY(box);
        auto *paired = qobject_cast<QAbstractItemModel *>(box->property("pairedModel").value<QObject *>());
        auto role = [paired](const char *name) { return paired->roleNames().key(name); };
        QCOMPARE(paired->rowCount(), 1);
        QCOMPARE(paired->data(paired->index(0, 0), role("name")).toString(), QStringLiteral("Trike (as a friend)"));
        QVERIFY(box->findChild<QObject *>(QStringLiteral("pairedHint"))->property("visible").toBool());

        // Holding the row offers the bare name.
        auto *list = box->findChild<QQuickItem *>(QStringLiteral("pairedList"));
        QQuickItem *row = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((row = list->property("contentItem").value<QQuickItem *>()->childItems().value(0)),
                                 20000);
        QVERIFY(QMetaObject::invokeMethod(row, "pressAndHold"));
        QObject *deviceName = box->findChild<QObject *>(QStringLiteral("deviceName"));
        QCOMPARE(deviceName->property("text").toString(), QStringLiteral("Trike"));
        deviceName->setProperty("text", QStringLiteral("  Quad "));
        QVERIFY(QMetaObject::invokeMethod(box->findChild<QObject *>(QStringLiteral("renameButton")), "clicked"));
        QCOMPARE(paired->data(paired->index(0, 0), role("name")).toString(), QStringLiteral("Quad (as a friend)"));
        QCOMPARE(paired->data(paired->index(0, 0), role("rawName")).toString(), QStringLiteral("Quad"));

        auto *tools = qobject_cast<QAbstractItemModel *>(box->property("toolModel").value<QObject *>());
        KelbInterface *kelb = QmlUi::kelbInstance();
        QSignalSpy dialogs(kelb, &KelbInterface::messageDialog);
        QSignalSpy asked(kelb, &KelbInterface::hubToolListRx);
        kelb->hubRemoveTool(QString::fromLatin1(record.fingerprint().toHex()));
        // Each relay box says it (the connect screen holds one too) and asks
        // again.
        QVERIFY(!dialogs.isEmpty());
        for (const QList<QVariant> &d : std::as_const(dialogs)) {
            QCOMPARE(d.mid(0, 3),
                     (QVariantList{"Remove",
                                   "The board did not remove it. The last owner cannot be removed, and a friend "
                                   "cannot remove anyone.",
                                   false}));
        }
        QCOMPARE(asked.size(), dialogs.size());
        QCOMPARE(tools->rowCount(), 1);
        QCOMPARE(tools->data(tools->index(0, 0), tools->roleNames().key("label")).toString(),
                 QStringLiteral("The board did not answer. Firmware older than friend invites will not."));
        delete box;
    }

    // A board in limited mode is not paired: the firmware must be updated
    // first, and nothing is stored or written.
    void pairingInLimitedMode()
    {
        QObject *dialog = make(QStringLiteral("PairingDialog {}"));
        QVERIFY(dialog);
        SimPeer peer;
        QVERIFY(peer.listenTcp());
        QVERIFY(connectToPeer(peer));
        KelbInterface *kelb = QmlUi::kelbInstance();
        kelb->commands()->setLimitedMode(true);
        const QStringList before = kelb->getPairedUuids();
        QSignalSpy dialogs(kelb, &KelbInterface::messageDialog);
        const int sent = peer.received().size();
        for (const char *ask : {"askPair", "askUnpair"}) {
            QVERIFY(QMetaObject::invokeMethod(dialog, ask));
        }
        QCOMPARE(dialogs.size(), 2);
        QCOMPARE(dialogs.at(0).mid(0, 2),
                 (QVariantList{"Pair KELB", "The firmware must be updated to pair this KELB."}));
        QCOMPARE(dialogs.at(1).mid(0, 2),
                 (QVariantList{"Unpair KELB", "The firmware must be updated to unpair this KELB."}));
        QVERIFY(linkbarrier::peerHeardAllSent(kelb, peer, true));
        QCOMPARE(kelb->getPairedUuids(), before);
        for (const QByteArray &p : peer.received().mid(sent)) {
            QVERIFY(quint8(p.at(0)) != COMM_SET_APP_CONF);
        }
        kelb->commands()->setLimitedMode(false);
        delete dialog;
    }

    // The scan menu and what it opens come above the screen that covers the
    // window, so every way to a board is there without Bluetooth: each entry
    // is shown and takes the press at its place, and the dialogs it opens and
    // the demo controller are reached by pressing.
    void scanMenuAboveTheScreen()
    {
        QObject *menu = openScanMenu();
        QVERIFY(menu);
        const QStringList entries{"Scan BLE",           "Ping TCP hub",         "Connect TCP...",
                                  "Connect TCP Hub...", "Hub (paired devices)", "Clear TCP hub devs",
                                  "Connect Virtual VOR"};
        QCOMPARE(menu->property("count").toInt(), entries.size());
        for (int i = 0; i < entries.size(); ++i) {
            QQuickItem *entry = menuEntry(menu, i);
            QVERIFY(entry);
            QCOMPARE(entry->property("text").toString(), entries.at(i));
            QVERIFY2(entry->isVisible(), qPrintable(entries.at(i)));
            const QByteArray why = reachable(entry);
            QVERIFY2(why.isEmpty(), qPrintable(entries.at(i) + QStringLiteral(": ") + QString::fromUtf8(why)));
        }

        press(menuEntry(menu, entries.indexOf("Connect TCP...")));
        QObject *tcpDialog = named(QStringLiteral("tcpDialog"));
        QTRY_VERIFY_WITH_TIMEOUT(tcpDialog->property("opened").toBool(), 20000);
        auto *host = qobject_cast<QQuickItem *>(named(QStringLiteral("tcpHost")));
        QVERIFY(host);
        QByteArray why = reachable(host);
        QVERIFY2(why.isEmpty(), why.constData());
        // Both fields carry a label that stays when they are filled in.
        for (const char *name : {"tcpHostLabel", "tcpPortLabel"}) {
            auto *label = qobject_cast<QQuickItem *>(named(QString::fromLatin1(name)));
            QVERIFY2(label && label->isVisible() && label->height() > 0, name);
        }
        QCOMPARE(named(QStringLiteral("tcpPortLabel"))->property("text").toString(), QStringLiteral("Port"));
        if (!qEnvironmentVariableIsEmpty("FW_SHOT_DIR")) {
            mWindow->grabWindow().save(qEnvironmentVariable("FW_SHOT_DIR") + QStringLiteral("/mobile-connect-tcp.png"));
        }
        QMetaObject::invokeMethod(tcpDialog, "reject");
        QTRY_VERIFY_WITH_TIMEOUT(!tcpDialog->property("visible").toBool(), 20000);

        // A message of the window shows above the screen as well.
        QmlUi::kelbInstance()->emitMessageDialog(QStringLiteral("Connect"), QStringLiteral("Connection timed out"),
                                                 false, false);
        QObject *message = named(QStringLiteral("messageDialog"));
        QTRY_VERIFY_WITH_TIMEOUT(message->property("opened").toBool(), 20000);
        auto *text = qobject_cast<QQuickItem *>(named(QStringLiteral("messageText")));
        QVERIFY(text);
        const QPointF centre = text->mapToScene(QPointF(text->width() / 2, text->height() / 2));
        QQuickItem *hit = topItemAt(mWindow->contentItem(), centre);
        QVERIFY(hit);
        QVERIFY2(!qobject_cast<QQuickItem *>(screen())->isAncestorOf(hit), hit->metaObject()->className());
        QMetaObject::invokeMethod(message, "accept");
        QTRY_VERIFY_WITH_TIMEOUT(!message->property("visible").toBool(), 20000);

        menu = openScanMenu();
        QVERIFY(menu);
        press(menuEntry(menu, entries.indexOf("Connect Virtual VOR")));
        QTRY_VERIFY_WITH_TIMEOUT(QmlUi::kelbInstance()->isPortConnected(), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(!screen()->property("opened").toBool(), 20000);
    }

    // Preferred rows first, then by kind, then by name.
    void listOrder()
    {
        auto row = [](const QString &name, bool preferred, int type) {
            return QVariantMap{{"name", name}, {"preferred", preferred}, {"connectionType", type}};
        };
        const QVariantList rows{row("b", true, 2), row("z", false, 0), row("a", true, 2), row("c", true, 1),
                                row("y", true, 0)};
        QVariant sorted;
        QVERIFY(QMetaObject::invokeMethod(screen(), "sortedRows", Q_RETURN_ARG(QVariant, sorted),
                                          Q_ARG(QVariant, QVariant(rows))));
        QStringList names;
        for (const QVariant &r : sorted.toList()) {
            names << r.toMap().value("name").toString();
        }
        QCOMPARE(names, (QStringList{"y", "c", "a", "b", "z"}));
    }
};

QTEST_MAIN(TestMobileConnect)
#include "tst_mobileconnect.moc"
