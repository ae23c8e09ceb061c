#include "kelbinterface.h"

#include "commands.h"
#include "configparams.h"
#include "fakeboard.h"
#include "friendids.h"
#include "hubboard.h"
#include "hubclient.h"
#include "hubidentity.h"
#include "kelbtestenv.h"
#include "packet.h"
#include "tcprelay.h"

#include <QtCore/QTemporaryDir>
#include <QtCore/QThread>
#include <QtNetwork/QSslSocket>
#include <QtTest/QtTest>

#include <memory>
#include <thread>

#include <sys/ioctl.h>

// The hub services of the connection object: the link rules of pairing and
// invites, pairing a board over a pseudo-terminal, and the relay link to it
// as owner and as friend.
class TestKelbInterfaceHub : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir mHome;
    TcpRelay *mRelay = nullptr;
    int mRelayPort = 0;

    static std::unique_ptr<KelbInterface> makeKelb()
    {
        auto k = std::make_unique<KelbInterface>();
        k->setSkipTestNotice(true);
        return k;
    }

    static QStringList texts(const QSignalSpy &spy, int arg = 0)
    {
        QStringList out;
        for (const auto &args : spy) {
            out.append(args.at(arg).toString());
        }
        return out;
    }

    // Pairs the board over its pseudo-terminal and returns the fingerprint.
    QString pairOverPty(KelbInterface *k, HubBoard &board)
    {
        k->setSerialPortLister([&board]() {
            SerialPortLister::Port p;
            p.portName = QStringLiteral("pty");
            p.systemLocation = board.ptyName();
            return QList<SerialPortLister::Port>{p};
        });
        if (!k->connectSerial(board.ptyName(), 115200)) {
            return {};
        }
        QSignalSpy done(k, &KelbInterface::hubPairingFinished);
        if (!k->hubStartPairing(QStringLiteral("Scooter"), QStringLiteral("127.0.0.1"), mRelayPort)) {
            return {};
        }
        if (!done.wait(15000) || !done.at(0).at(0).toBool()) {
            qWarning() << done;
            return {};
        }
        k->disconnectPort();
        return done.at(0).at(2).toString();
    }

private slots:
    void initTestCase()
    {
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(mHome.filePath(QStringLiteral("config"))));
        qputenv("XDG_DATA_HOME", QFile::encodeName(mHome.filePath(QStringLiteral("data"))));
        QCoreApplication::setOrganizationName(QStringLiteral("Fernwick"));
        QCoreApplication::setApplicationName(QStringLiteral("tst_kelbinterface_hub"));
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, mHome.filePath(QStringLiteral("settings")));
        mRelay = new TcpRelay(this);
        QVERIFY(mRelay->start(QHostAddress::LocalHost, 0));
        mRelayPort = mRelay->serverPort();
    }

    void pairingLinkRules_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("refusal");
        const QString notLocal = QStringLiteral("The board takes this only from a device in hand, not over WiFi, its "
                                                "access point or CAN. Pair over USB or Bluetooth.");
        QTest::newRow("none") << "none"
                              << "Connect to the device first, over USB or Bluetooth.";
        QTest::newRow("simulated") << "virtual"
                                   << "";
        QTest::newRow("tcp") << "tcp" << notLocal;
        QTest::newRow("can forwarding") << "can" << notLocal;
        QTest::newRow("limited without 160")
            << "limited"
            << "This firmware is running in limited mode and did not list the pairing command as "
               "supported, so it cannot be paired.";
    }
    void pairingLinkRules()
    {
        QFETCH(QString, link);
        QFETCH(QString, refusal);
        FakeBoard board;
        auto k = makeKelb();
        if (link == QLatin1String("tcp")) {
            QVERIFY(board.listen());
            k->connectTcp(QStringLiteral("127.0.0.1"), board.port());
            QTRY_VERIFY_WITH_TIMEOUT(k->isPortConnected(), 5000);
        } else if (link != QLatin1String("none")) {
            k->connectVirtual();
        }
        if (link == QLatin1String("can")) {
            QVERIFY(k->commands()->setSendCan(true, 3));
        }
        if (link == QLatin1String("limited")) {
            k->commands()->setLimitedMode(true);
        }
        QSignalSpy dialogs(k.get(), &KelbInterface::messageDialog);
        const bool started = k->hubStartPairing(QStringLiteral("B"), QStringLiteral("relay.example"), 65103);
        QCOMPARE(started, refusal.isEmpty());
        QCOMPARE(k->isHubPairing(), started);
        if (started) {
            QVERIFY(dialogs.isEmpty());
            // A second start while one runs returns false and shows nothing.
            QVERIFY(!k->hubStartPairing(QStringLiteral("B"), QStringLiteral("relay.example"), 65103));
            QVERIFY(dialogs.isEmpty());
            k->hubCancelPairing();
            QVERIFY(!k->isHubPairing());
        } else {
            QCOMPARE(texts(dialogs, 1), QStringList{refusal});
            QCOMPARE(dialogs.at(0).at(0).toString(), QStringLiteral("Pair a device"));
        }
        k->commands()->setSendCan(false);
        k->commands()->setLimitedMode(false);
    }

    void pairThenReachThroughRelay()
    {
        HubBoard board;
        QVERIFY(board.openPty());
        auto k = makeKelb();
        const QString fp = pairOverPty(k.get(), board);
        QCOMPARE(fp, QString::fromLatin1(board.fingerprint().toHex()));
        const QVariantList devices = k->hubPairedDevices();
        QCOMPARE(devices.size(), 1);
        QCOMPARE(devices.at(0).toMap().value(QStringLiteral("name")).toString(), QStringLiteral("Scooter"));
        QCOMPARE(devices.at(0).toMap().value(QStringLiteral("friend")).toBool(), false);

        QSignalSpy status(k.get(), &KelbInterface::statusMessage);
        QSignalSpy friendChanged(k.get(), &KelbInterface::hubFriendChanged);
        QVERIFY(!k->connectHubRelay(QString(64, QLatin1Char('0'))));
        QCOMPARE(texts(status).last(), QStringLiteral("No device is paired with that fingerprint."));
        QVERIFY(board.joinRelay(QStringLiteral("127.0.0.1"), quint16(mRelayPort)));
        // The colon-separated form names the same board.
        QVERIFY(k->connectHubRelay(fingerprintToText(board.fingerprint())));
        QCOMPARE(texts(status).last(), QStringLiteral("Looking for Scooter at 127.0.0.1..."));
        QTRY_VERIFY_WITH_TIMEOUT(k->isHubRelayConnected(), 10000);
        QVERIFY(k->isPortConnected());
        QCOMPARE(k->getConnectionType(), 7);
        QCOMPARE(k->mainLinkKey(), QStringLiteral("hub:Scooter"));
        QTRY_VERIFY_WITH_TIMEOUT(k->fwRx(), 10000);

        // The motor configuration comes through relay and TLS.
        QSignalSpy mc(k->mcConfig(), &ConfigParams::updated);
        k->commands()->getMcconf();
        QVERIFY(mc.wait(10000));
        QCOMPARE(friendChanged.count(), 0);

        // What the relay's socket took and has not passed on waits for the
        // link like what any other link holds.
        const qint64 before = k->linkBytesWaiting();
        QByteArray payload(9990, 'w');
        emit k->commands()->dataToSend(payload);
        QCOMPARE(k->linkBytesWaiting(), before + Packet::frameLength(payload.size()));

        k->disconnectPort();
        QVERIFY(!k->isHubRelayConnected());
        QCOMPARE(QSettings().value(QStringLiteral("connection_type")).toInt(), 7);
    }

    void friendLink()
    {
        HubBoard board;
        auto k = makeKelb();
        // The board knows this installation as a friend; the invite carries it.
        QVERIFY(k->hubFriendId().startsWith(QLatin1String(kFriendIdPrefix)));
        HubIdentity id;
        QVERIFY(id.load());
        board.tools.append({true, id.certPem.chopped(1)});
        HubPairing p;
        p.name = QStringLiteral("Lent");
        p.cert = board.certPem;
        p.secret = board.secret;
        p.relayHost = QStringLiteral("127.0.0.1");
        p.relayPort = mRelayPort;
        const QString invite = inviteFromPairing(p);
        QVERIFY(!k->hubAcceptInvite(invite.left(invite.size() - 20), QString()));
        QVERIFY(k->hubAcceptInvite(invite, QStringLiteral("   ")));
        QCOMPARE(k->hubPairedDevices().last().toMap().value(QStringLiteral("name")).toString(), QStringLiteral("Lent"));

        QSignalSpy status(k.get(), &KelbInterface::statusMessage);
        QSignalSpy friendChanged(k.get(), &KelbInterface::hubFriendChanged);
        QVERIFY(board.joinRelay(QStringLiteral("127.0.0.1"), quint16(mRelayPort)));
        QVERIFY(k->connectHubRelay(QString::fromLatin1(board.fingerprint().toHex())));
        QTRY_VERIFY_WITH_TIMEOUT(k->isHubRelayConnected(), 10000);
        QVERIFY(k->isHubFriend());
        QCOMPARE(friendChanged.count(), 1);
        QVERIFY(texts(status).contains(
            QStringLiteral("Connected as a friend: settings can be changed, firmware, scripts and packages cannot.")));

        // A firmware write is refused, with at most one notice a second.
        const QString notice = QStringLiteral("Not open to friends (packet %1): ask the board's owner to do this.");
        auto notices = [&status]() {
            int n = 0;
            for (const QString &t : texts(status)) {
                n += t.startsWith(QLatin1String("Not open to friends")) ? 1 : 0;
            }
            return n;
        };
        k->commands()->eraseNewApp(false, 1000, HW_TYPE_KELB, QStringLiteral("HW60"));
        QCOMPARE(notices(), 1);
        // Again at once, within the second: no second notice.
        k->commands()->eraseNewApp(false, 1000, HW_TYPE_KELB, QStringLiteral("HW60"));
        QCOMPARE(notices(), 1);
        // The second over, the next one is told.
        QTest::qWait(1100);
        k->commands()->eraseNewApp(false, 1000, HW_TYPE_KELB, QStringLiteral("HW60"));
        QCOMPARE(notices(), 2);
        QVERIFY(texts(status).contains(notice.arg(int(COMM_ERASE_NEW_APP))));

        k->disconnectPort();
        QCOMPARE(friendChanged.count(), 2);
        QVERIFY(!k->isHubFriend());
    }

    // The program held from its event loop for longer than the relay's gap
    // while the rest of a begun frame reached its socket, and the gap's timer
    // given its turn before the socket's (as Qt does after such a hold): the
    // relay is read before the frame is judged stopped, and the frame is
    // received. The relay runs on a thread of its own, so that it carries the
    // bytes while the program's thread is held.
    void relayReadBeforeAFrameIsGivenUp()
    {
        QThread relayThread;
        relayThread.start();
        QObject relayContext;
        relayContext.moveToThread(&relayThread);
        TcpRelay *relay = nullptr;
        quint16 relayPort = 0;
        QMetaObject::invokeMethod(
            &relayContext,
            [&]() {
                relay = new TcpRelay;
                if (relay->start(QHostAddress::LocalHost, 0)) {
                    relayPort = relay->serverPort();
                }
            },
            Qt::BlockingQueuedConnection);
        const auto stopRelay = qScopeGuard([&]() {
            QMetaObject::invokeMethod(
                &relayContext, [&]() { delete relay; }, Qt::BlockingQueuedConnection);
            relayThread.quit();
            relayThread.wait();
        });
        QVERIFY(relayPort != 0);

        HubBoard board;
        auto k = makeKelb();
        QVERIFY(!k->hubFriendId().isEmpty());
        HubIdentity id;
        QVERIFY(id.load());
        board.tools.append({true, id.certPem.chopped(1)});
        HubPairing p;
        p.name = QStringLiteral("Held");
        p.cert = board.certPem;
        p.secret = board.secret;
        p.relayHost = QStringLiteral("127.0.0.1");
        p.relayPort = relayPort;
        QVERIFY(k->hubAcceptInvite(inviteFromPairing(p), QString()));

        // The decoder's clock stands still until the test moves it, so
        // nothing is judged stopped before the hold.
        Packet *packet = k->findChild<Packet *>(QString(), Qt::FindDirectChildrenOnly);
        QVERIFY(packet);
        qint64 clock = 0;
        packet->setClock([&clock]() { return clock; });

        QVERIFY(board.joinRelay(QStringLiteral("127.0.0.1"), relayPort));
        QVERIFY(k->connectHubRelay(QString::fromLatin1(board.fingerprint().toHex())));
        QTRY_VERIFY_WITH_TIMEOUT(k->isHubRelayConnected(), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(k->fwRx(), 10000);
        // From here only the test's bytes come from the board.
        board.feedSimulator = false;

        auto *client = k->findChild<HubClient *>();
        QVERIFY(client);
        QByteArray fromRelay;
        connect(client, &HubClient::dataReceived, this, [&fromRelay](const QByteArray &bytes) { fromRelay += bytes; });
        QList<QByteArray> received;
        connect(k.get(), &KelbInterface::packetReceived, this,
                [&received](const QByteArray &payload) { received.append(payload); });

        QByteArray payload(40, 0);
        payload[0] = char(0xf7);
        for (int i = 1; i < payload.size(); i++) {
            payload[i] = char(i * 7 + 1);
        }
        const QByteArray frame = kelbtest::frameOf(payload);
        board.sendPlain(frame.left(20));
        QTRY_VERIFY_WITH_TIMEOUT(fromRelay.endsWith(frame.left(20)), 10000);
        QCoreApplication::sendPostedEvents(packet, QEvent::MetaCall);

        // Held: the rest goes through the relay to the program's socket.
        auto *boardSocket = board.findChild<QTcpSocket *>();
        QVERIFY(boardSocket);
        QCOMPARE(boardSocket->bytesToWrite(), qint64(0));
        board.sendPlain(frame.mid(20));
        // The whole TLS record, not a part the relay passed on first.
        const qint64 record = boardSocket->bytesToWrite();
        QVERIFY(record > 0);
        QVERIFY(boardSocket->flush());
        auto *socket = client->findChild<QSslSocket *>();
        QVERIFY(socket);
        int waiting = 0;
        QDeadlineTimer deadline(10000);
        while (!(::ioctl(int(socket->socketDescriptor()), FIONREAD, &waiting) == 0 && waiting >= record)
               && !deadline.hasExpired()) {
            std::this_thread::yield();
        }
        QCOMPARE(qint64(waiting), record);
        QVERIFY(received.isEmpty());
        clock += 1001;
        packet->checkGap();
        QTRY_COMPARE_WITH_TIMEOUT(received.count(payload), qsizetype(1), 3000);
        k->disconnectPort();
    }
};

QTEST_MAIN(TestKelbInterfaceHub)
#include "tst_kelbinterface_hub.moc"
