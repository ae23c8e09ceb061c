/*
 * Drives one connection object through each kind of link it can open and checks what it reports
 * back: connection state, status text, stored settings and decoded packets. A test builds its own
 * peer, opens the link, then spins the event loop until the expected state appears, because tool
 * and peer run in the same thread. Signals are collected in spies and bytes are checked as whole
 * frames. Settings are replaced before each test, so what one test stores for reconnecting is not
 * seen by the next, while two objects within one test do share it.
 */
#include "kelbinterface.h"
#include "kelbtestenv.h"

#include "bledevice.h"
#include "configparams.h"
#include "fakeboard.h"
#include "friendids.h"
#include "hubboard.h"
#include "hubclient.h"
#include "hubidentity.h"
#include "link.h"
#include "platformservices.h"
#include "scriptedble.h"
#include "settingssecret.h"
#include "simpeer.h"
#include "tcprelay.h"
#include "testports.h"
#include "udplink.h"
#include "virtualkelb.h"

#include <QtNetwork/QNetworkDatagram>
#include <QtNetwork/QTcpServer>
#include <QtNetwork/QTcpSocket>
#include <QtNetwork/QUdpSocket>
#include <QtTest/QtTest>

#include <fcntl.h>
#include <unistd.h>

#include <memory>

using kelbtest::frameOf;
using kelbtest::fwReply;
using kelbtest::unframe;

// Opening, using and closing every link of the connection manager against
// real peers: a scripted board over loopback TCP, a hub that reads the login
// line, a UDP board, the simulated controller on a pseudo-terminal and inside
// the tool, and clients of the two bridge servers.
class TestKelbInterfaceLinks : public QObject
{
    Q_OBJECT

private:
    // Held as a member so that the directory outlives the init call and stays for the whole test.
    // The next assignment deletes the old directory, after the new one has been made.
    std::unique_ptr<QTemporaryDir> mStore;

    // The caller owns the object, and its links, decoder and simulator go with it as children.
    // Some tests reach for those with findChild instead of through the public calls.
    static std::unique_ptr<KelbInterface> makeKelb()
    {
        auto k = std::make_unique<KelbInterface>();
        k->setSkipTestNotice(true);
        return k;
    }

    // A negative productId means the port reports none: the flag is then false and the number 0.
    // Without the flag, a port with no number could not be told from one whose number is 0.
    static SerialPortLister::Port port(const QString &name, const QString &path,
                                       const QString &manufacturer = QString(), int productId = -1)
    {
        SerialPortLister::Port p;
        p.portName = name;
        p.systemLocation = path;
        p.manufacturer = manufacturer;
        p.hasProductIdentifier = productId >= 0;
        p.productIdentifier = quint16(productId < 0 ? 0 : productId);
        return p;
    }

    // Turns one argument of each recorded emission into a list, in order of emission, so that a
    // comparison checks the text, the order and the number of signals at once. For messageDialog
    // argument 0 is the title and 1 the text.
    static QStringList texts(const QSignalSpy &spy, int arg = 0)
    {
        QStringList out;
        for (const auto &args : spy) {
            out.append(args.at(arg).toString());
        }
        return out;
    }

private slots:
    // Done once, ahead of the tests, so that the type is known to the meta-type system before a
    // queued connection or a spy could have to carry it.
    void initTestCase() { qRegisterMetaType<FW_RX_PARAMS>(); }

    // Qt Test calls this before each test function and again before each data row. Without it
    // hubLogin could find devices remembered earlier, and serialRefusals could reconnect to
    // another test's link.
    void init() { mStore = kelbtest::freshSettings(); }

    // Connect, read the firmware version, close, and reopen the last link.
    void tcpLinkToBoard()
    {
        FakeBoard board;
        QVERIFY(board.listen());
        // Set before connecting, since the connection object asks for the firmware version by
        // itself as soon as the link is up.
        board.setReply(COMM_GET_FW_VERSION, fwReply(7, 1));

        auto k = makeKelb();
        QSignalSpy changed(k.get(), &KelbInterface::portConnectedChanged);
        QSignalSpy fw(k.get(), &KelbInterface::fwRxChanged);

        k->connectTcp(QStringLiteral("127.0.0.1"), board.port());
        QTRY_VERIFY_WITH_TIMEOUT(k->isPortConnected(), 5000);
        // The state is true as soon as the socket connects, but the signal follows from a periodic
        // check, so its count is waited for and not compared at once.
        QTRY_COMPARE_WITH_TIMEOUT(changed.count(), 1, 5000);
        QTRY_VERIFY_WITH_TIMEOUT(k->fwRx(), 5000);
        QCOMPARE(fw.last().at(0).toBool(), true);
        // Just the first request is compared: a plain one-byte packet holding the command. The
        // question may be repeated until an answer arrives, so the number of requests is not
        // fixed.
        QCOMPARE(board.received(COMM_GET_FW_VERSION).first(), QByteArray(1, char(COMM_GET_FW_VERSION)));

        QCOMPARE(k->getConnectionType(), 3);
        QCOMPARE(k->getConnectedPortName(), QStringLiteral("Connected (TCP) to 127.0.0.1:%1").arg(board.port()));
        QCOMPARE(k->getConnectedUuid(), QStringLiteral("0102030405060708090A0B0C"));
        QCOMPARE(k->getFirmwareNow(), QStringLiteral("Fw: 7.1, Hw: HW60\n01 02 03 04 05 06 07 08 09 0A 0B 0C"));
        QCOMPARE(k->getLastFwRxParams().hw, QStringLiteral("HW60"));
        QCOMPARE(k->mainLinkKey(), QStringLiteral("tcp:127.0.0.1:%1").arg(board.port()));
        // What reconnectLastPort relies on further down: the kind of link and its port are stored
        // as soon as the link is made.
        QSettings s;
        QCOMPARE(s.value(QStringLiteral("connection_type")).toInt(), 3);
        QCOMPARE(s.value(QStringLiteral("tcp_port")).toInt(), int(board.port()));

        k->disconnectPort();
        QVERIFY(!k->isPortConnected());
        QVERIFY(!k->fwRx());
        // Closing the link drops the firmware state within the call, so the last recorded value is
        // already false here, while the change of the port state is signalled later.
        QCOMPARE(fw.last().at(0).toBool(), false);
        QTRY_COMPARE_WITH_TIMEOUT(changed.count(), 2, 5000);
        QVERIFY(k->getConnectedUuid().isEmpty());
        // The firmware text outlives the link, whereas the controller's id is cleared with it.
        // Code that needs to know whether a controller is present has to ask fwRx, not this text.
        QVERIFY(k->getFirmwareNow().startsWith(QStringLiteral("Fw: 7.1")));
        QCOMPARE(k->getConnectedPortName(), QStringLiteral("Not connected"));

        // Emptied so that the count at the end can only come from the reopened link.
        board.clearReceived();
        QVERIFY(k->reconnectLastPort());
        QTRY_VERIFY_WITH_TIMEOUT(k->fwRx(), 5000);
        QVERIFY(board.receivedCount(COMM_GET_FW_VERSION) >= 1);
    }

    // The peer closing the connection ends the link within a tick.
    void tcpPeerCloses()
    {
        QTcpServer server;
        QVERIFY(server.listen(QHostAddress::LocalHost, 0));
        auto k = makeKelb();
        k->connectTcp(QStringLiteral("127.0.0.1"), server.serverPort());
        // The spy can be made after connectTcp because the signal needs the event loop, which
        // first runs in the waits below.
        QSignalSpy changed(k.get(), &KelbInterface::portConnectedChanged);
        QTRY_VERIFY_WITH_TIMEOUT(server.hasPendingConnections(), 5000);
        // The rise has to be signalled before the peer closes. If opening and closing both fell
        // between two checks, there might be no change to signal and the count would not reach 2.
        QTRY_COMPARE_WITH_TIMEOUT(changed.count(), 1, 5000);
        QVERIFY(k->isPortConnected());
        // The socket stays owned by the server, so it is closed here but not deleted.
        QTcpSocket *peer = server.nextPendingConnection();
        peer->close();
        QTRY_VERIFY_WITH_TIMEOUT(!k->isPortConnected(), 5000);
        QTRY_COMPARE_WITH_TIMEOUT(changed.count(), 2, 5000);
    }

    void tcpErrorIsReported()
    {
        auto k = makeKelb();
        QSignalSpy status(k.get(), &KelbInterface::statusMessage);
        // Kept alive until the end of the test, as the port it gives must stay without a listener
        // while the connection is attempted.
        const testports::ClosedTcpPort nobody;
        k->connectTcp(QStringLiteral("127.0.0.1"), nobody.port());
        QTRY_VERIFY_WITH_TIMEOUT(!status.isEmpty(), 5000);
        QVERIFY(status.first().at(0).toString().startsWith(QStringLiteral("TCP Error: ")));
        // The second argument of statusMessage tells good news from bad; an error carries false.
        QCOMPARE(status.first().at(1).toBool(), false);
        QVERIFY(!k->isPortConnected());
    }

    // The login line goes first, the device is remembered once per hub,
    // port and id, and its password is kept sealed.
    void hubLogin()
    {
        QTcpServer hub;
        QVERIFY(hub.listen(QHostAddress::LocalHost, 0));
        QTcpServer otherHub;
        QVERIFY(otherHub.listen(QHostAddress::LocalHost, 0));
        auto k = makeKelb();

        // Takes the next connection of the given server and returns its first line, newline
        // included. A timeout gives an empty array, so the comparison at the call fails and shows
        // what was expected. qWaitFor keeps the event loop running, which the tool's own socket
        // needs in order to send.
        auto loginLine = [&](QTcpServer &server) {
            if (!QTest::qWaitFor([&]() { return server.hasPendingConnections(); }, 5000)) {
                return QByteArray();
            }
            QTcpSocket *peer = server.nextPendingConnection();
            if (!QTest::qWaitFor([&]() { return peer->canReadLine(); }, 5000)) {
                return QByteArray();
            }
            return peer->readLine();
        };

        k->connectTcpHub(QStringLiteral("127.0.0.1"), hub.serverPort(), QStringLiteral("dev1"),
                         QStringLiteral("pw-one"));
        QCOMPARE(loginLine(hub), QByteArray("KELBTOOL:dev1:pw-one\n"));
        // The line can arrive before the connection object has finished its own reaction to the
        // connection, so the link kind is waited for.
        QTRY_COMPARE_WITH_TIMEOUT(k->getConnectionType(), 6, 5000);
        QCOMPARE(k->getConnectedPortName(), QStringLiteral("Connected (TCP) to 127.0.0.1:%1").arg(hub.serverPort()));
        QCOMPARE(k->getTcpHubDevs().size(), 1);
        QSettings s;
        // The stored text has to be in the protected form, while getTcpHubDevs further down hands
        // the password back in clear.
        QVERIFY(SettingsSecret::isProtected(s.value(QStringLiteral("tcp_hub_kelb_pass")).toString()));
        QCOMPARE(s.value(QStringLiteral("connection_type")).toInt(), 6);
        // A hub link has no key, unlike a direct TCP link, which is named by its address and port.
        QVERIFY(k->mainLinkKey().isEmpty());

        // Same address, port and id with another password: the entry is replaced, so the list
        // stays at one and holds pw-two.
        k->connectTcpHub(QStringLiteral("127.0.0.1"), hub.serverPort(), QStringLiteral("dev1"),
                         QStringLiteral("pw-two"));
        QCOMPARE(loginLine(hub), QByteArray("KELBTOOL:dev1:pw-two\n"));
        QTRY_VERIFY_WITH_TIMEOUT(k->isPortConnected(), 5000);
        QCOMPARE(k->getTcpHubDevs().size(), 1);
        QCOMPARE(k->getTcpHubDevs().first().value<TCP_HUB_DEVICE>().password, QStringLiteral("pw-two"));

        // Only the port differs from the call before, and that is enough to make a second entry.
        k->connectTcpHub(QStringLiteral("127.0.0.1"), otherHub.serverPort(), QStringLiteral("dev1"),
                         QStringLiteral("pw-two"));
        QCOMPARE(loginLine(otherHub), QByteArray("KELBTOOL:dev1:pw-two\n"));
        QTRY_COMPARE_WITH_TIMEOUT(k->getTcpHubDevs().size(), 2, 5000);

        // An id that matches no remembered device changes nothing and returns false.
        QVERIFY(!k->updateTcpHubPassword(QStringLiteral("nowhere:1:dev1"), QStringLiteral("x")));
        const QString uuid = k->getTcpHubDevs().first().value<TCP_HUB_DEVICE>().uuid();
        QVERIFY(k->updateTcpHubPassword(uuid, QStringLiteral("pw-three")));
        QCOMPARE(k->getTcpHubDevs().first().value<TCP_HUB_DEVICE>().password, QStringLiteral("pw-three"));

        // After a hub link a plain TCP link logs in plainly.
        k->connectTcp(QStringLiteral("127.0.0.1"), hub.serverPort());
        // The two earlier connections to this server were taken by loginLine, so the one pending
        // now is the plain link.
        QVERIFY(QTest::qWaitFor([&]() { return hub.hasPendingConnections(); }, 5000));
        QTcpSocket *peer = hub.nextPendingConnection();
        QTRY_COMPARE_WITH_TIMEOUT(k->getConnectionType(), 3, 10000);
        // A while for a hub login that must not come.
        QTest::qWait(100);
        QVERIFY(!peer->readAll().contains("KELBTOOL"));
        // Opening a plain link also clears the last hub id, so nothing of the hub login is left
        // for later links.
        QVERIFY(k->getLastTcpHubKelbID().isEmpty());
    }

    // Datagrams from the board feed the decoder; a stranger's are ignored.
    void udpLink()
    {
        QUdpSocket board;
        QVERIFY(board.bind(QHostAddress::LocalHost, 0));
        QUdpSocket stranger;
        QVERIFY(stranger.bind(QHostAddress::LocalHost, 0));

        auto k = makeKelb();
        k->connectUdp(QStringLiteral("127.0.0.1"), board.localPort());
        // UDP has no handshake, so the link counts as connected as soon as the call returns,
        // before any board has answered.
        QVERIFY(k->isPortConnected());

        QVERIFY(QTest::qWaitFor([&]() { return board.hasPendingDatagrams(); }, 5000));
        // The tool's port is picked by the system, so the board learns where to answer from the
        // sender of this first datagram.
        const QNetworkDatagram request = board.receiveDatagram();
        QCOMPARE(unframe(request.data()), QList<QByteArray>{QByteArray(1, char(COMM_GET_FW_VERSION))});

        // A valid frame sent to the right port, so only the sender's address and port can make the
        // tool drop it. The versions differ, 9.9 here and 6.6 from the board, so the major number
        // checked at the end tells whose reply was taken.
        stranger.writeDatagram(frameOf(fwReply(9, 9)), request.senderAddress(), quint16(request.senderPort()));
        // A while for a reply that must not be taken.
        QTest::qWait(200);
        QVERIFY(!k->fwRx());

        board.writeDatagram(frameOf(fwReply(6, 6)), request.senderAddress(), quint16(request.senderPort()));
        QTRY_VERIFY_WITH_TIMEOUT(k->fwRx(), 5000);
        QCOMPARE(k->getLastFwRxParams().major, 6);
    }

    // How long each kind of link lets the bytes of a begun frame stop, as
    // written here and not asked of the link: a pause inside a frame of the
    // gap less 100 ms keeps it, the gap plus 100 ms gives it up. The board's
    // bytes come through the connection object, which sets its decoder's
    // gap for the link it opens.
    void linkGaps_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("pauseMs");
        QTest::addColumn<bool>("kept");
        const QList<QPair<const char *, int>> gaps{{"serial", 400}, {"tcp", 800},    {"udp", 400},
                                                   {"ble", 800},    {"relay", 1000}, {"simulated", 400}};
        // Two rows for each kind, 100 ms either side of its gap: serial with 400 gives a pause of
        // 300 that is kept and one of 500 that is given up, the relay with 1000 gives 900 and
        // 1100.
        for (const auto &[kind, gap] : gaps) {
            QTest::addRow("%s, %d ms kept", kind, gap - 100) << QString::fromLatin1(kind) << gap - 100 << true;
            QTest::addRow("%s, %d ms given up", kind, gap + 100) << QString::fromLatin1(kind) << gap + 100 << false;
        }
    }
    // Sends a frame in two parts over the chosen link and moves the decoder's clock by the row's
    // pause between them. Each branch builds a peer and fills in send; what follows the branches
    // is the same for all kinds, so a new kind needs a branch and an entry in the table.
    void linkGaps()
    {
        QFETCH(QString, kind);
        QFETCH(int, pauseMs);
        QFETCH(bool, kept);
        auto k = makeKelb();
        // The boards here answer nothing: no firmware asking, no give-up.
        k->ignoreCanChange(true);
        // Direct children only, so that the decoder found is the connection object's own and not
        // one held deeper inside a link or simulator.
        auto *packet = k->findChild<Packet *>(QString(), Qt::FindDirectChildrenOnly);
        QVERIFY(packet);
        // Time passes for the decoder only when the test adds to this value. A slow machine
        // therefore cannot turn a pause of 300 ms into one beyond the gap.
        qint64 clock = 0;
        packet->setClock([&clock]() { return clock; });
        // What has reached the decoder.
        qint64 fed = 0;
        // Counts bytes on the links that exist already, before one is opened. The relay's client
        // is hooked up in its own branch, once it is connected.
        for (Link *link : k->findChildren<Link *>()) {
            connect(link, &Link::dataReceived, this, [&fed](const QByteArray &bytes) { fed += bytes.size(); });
        }
        QList<QByteArray> received;
        connect(k.get(), &KelbInterface::packetReceived, this,
                [&received](const QByteArray &payload) { received.append(payload); });

        // Hands bytes to the tool as the board would, and returns false if they could not be
        // passed on whole.
        std::function<bool(const QByteArray &)> send;
        int ptyMaster = -1;
        // Captures the descriptor by reference since it is opened later, and only in the serial
        // case. A failing QVERIFY returns from the function, so closing at the end of the body
        // would be skipped.
        const auto closePty = qScopeGuard([&ptyMaster]() {
            if (ptyMaster >= 0) {
                ::close(ptyMaster);
            }
        });
        QTcpServer server;
        // Declared after the server, so it is destroyed first. The socket is a child of the
        // server, and a server that went first would delete it and leave this pointer to delete it
        // again.
        std::unique_ptr<QTcpSocket> tcpBoard;
        QUdpSocket udpBoard;
        QNetworkDatagram udpRequest;
        ScriptedBle *ble = nullptr;
        // The backend maker is static and outlives the test, while the one set below refers to a
        // local variable. Resetting it on every way out keeps later tests from calling it,
        // bluetoothLink among them, which counts on the default backend.
        const auto noBleMaker = qScopeGuard([]() { BleDevice::setBackendMaker({}); });
        TcpRelay relay;
        HubBoard hubBoard;
        if (kind == QLatin1String("serial")) {
            // Without O_NOCTTY the terminal could become the controlling one of the test process.
            // With O_NONBLOCK a full buffer makes the write fail, and so send, instead of hanging
            // the test.
            ptyMaster = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
            QVERIFY(ptyMaster >= 0 && grantpt(ptyMaster) == 0 && unlockpt(ptyMaster) == 0);
            // Copied at once, as ptsname returns a buffer that its next call overwrites. The slave
            // side can be opened only after grantpt and unlockpt have succeeded.
            const QString path = QString::fromLocal8Bit(ptsname(ptyMaster));
            k->setSerialPortLister(
                [path]() { return QList<SerialPortLister::Port>{port(QStringLiteral("pty"), path)}; });
            QVERIFY(k->connectSerial(path, 115200));
            send = [&ptyMaster](const QByteArray &bytes) {
                return ::write(ptyMaster, bytes.constData(), size_t(bytes.size())) == ssize_t(bytes.size());
            };
        } else if (kind == QLatin1String("tcp")) {
            QVERIFY(server.listen(QHostAddress::LocalHost, 0));
            k->connectTcp(QStringLiteral("127.0.0.1"), server.serverPort());
            QVERIFY(server.waitForNewConnection(5000));
            tcpBoard.reset(server.nextPendingConnection());
            // The flush pushes the bytes out now, so they do not wait in the socket's buffer for
            // the event loop.
            send = [&tcpBoard](const QByteArray &bytes) {
                return tcpBoard->write(bytes) == bytes.size() && tcpBoard->flush();
            };
        } else if (kind == QLatin1String("udp")) {
            QVERIFY(udpBoard.bind(QHostAddress::LocalHost, 0));
            k->connectUdp(QStringLiteral("127.0.0.1"), udpBoard.localPort());
            // The board answers where the tool's first datagram came from.
            k->commands()->getFwVersion();
            QVERIFY(QTest::qWaitFor([&]() { return udpBoard.hasPendingDatagrams(); }, 5000));
            // Kept outside this branch because send reads the tool's address and port from it at
            // each call.
            udpRequest = udpBoard.receiveDatagram();
            send = [&](const QByteArray &bytes) {
                return udpBoard.writeDatagram(bytes, udpRequest.senderAddress(), quint16(udpRequest.senderPort()))
                    == bytes.size();
            };
        } else if (kind == QLatin1String("ble")) {
            // Has to be in place before connectBle, which is what asks for a backend. The parent
            // passed in owns the object; the test keeps only a pointer to it.
            BleDevice::setBackendMaker([&ble](QObject *parent, QString *) -> BleBackend * {
                ble = new ScriptedBle(parent);
                return ble;
            });
            k->connectBle(QStringLiteral("AA:BB:CC:DD:EE:FF"));
            QVERIFY(ble);
            send = [&ble](const QByteArray &bytes) {
                ble->notify(bytes);
                return true;
            };
        } else if (kind == QLatin1String("relay")) {
            QVERIFY(relay.start(QHostAddress::LocalHost, 0));
            // An invite carries the board's certificate, its secret and the relay's address, and
            // the board in turn lists this installation's certificate among its tools. Both sides
            // must know each other before the link is tried, and the board must have joined the
            // relay.
            QVERIFY(!k->hubFriendId().isEmpty());
            HubIdentity id;
            QVERIFY(id.load());
            hubBoard.tools.append({true, id.certPem.chopped(1)});
            HubPairing pairing;
            pairing.name = QStringLiteral("Far");
            pairing.cert = hubBoard.certPem;
            pairing.secret = hubBoard.secret;
            pairing.relayHost = QStringLiteral("127.0.0.1");
            pairing.relayPort = relay.serverPort();
            QVERIFY(k->hubAcceptInvite(inviteFromPairing(pairing), QString()));
            QVERIFY(hubBoard.joinRelay(QStringLiteral("127.0.0.1"), relay.serverPort()));
            QVERIFY(k->connectHubRelay(QString::fromLatin1(hubBoard.fingerprint().toHex())));
            QTRY_VERIFY_WITH_TIMEOUT(k->isHubRelayConnected(), 10000);
            // Switched off once the link is up. Answers of the simulated controller would
            // otherwise mix with the test's bytes, raise the count and land inside the half-sent
            // frame.
            hubBoard.feedSimulator = false;
            auto *client = k->findChild<HubClient *>();
            QVERIFY(client);
            connect(client, &HubClient::dataReceived, this, [&fed](const QByteArray &bytes) { fed += bytes.size(); });
            send = [&hubBoard](const QByteArray &bytes) {
                hubBoard.sendPlain(bytes);
                return true;
            };
        } else {
            // No outside peer here: the simulator is found inside the connection object, and
            // emitting its outgoing signal makes it speak.
            k->connectVirtual();
            auto *simulator = k->findChild<VirtualKelb *>();
            QVERIFY(simulator);
            send = [simulator](const QByteArray &bytes) {
                emit simulator->dataToSend(bytes);
                return true;
            };
        }
        QTRY_VERIFY_WITH_TIMEOUT(k->isPortConnected(), 5000);

        // Every byte sent reaches the decoder, through the event queue where
        // the link's bytes take it.
        auto sendAll = [&](const QByteArray &bytes) {
            // Counted from the present total, so bytes that came while the link was opened do not
            // stand in for those sent now.
            const qint64 want = fed + bytes.size();
            if (!send(bytes)) {
                return false;
            }
            const bool came = QTest::qWaitFor([&]() { return fed >= want; }, 10000);
            // Delivers calls still queued for the decoder. A part left in the queue would be
            // decoded after the clock had moved and be taken for bytes that came after the pause.
            QCoreApplication::sendPostedEvents(packet, QEvent::MetaCall);
            return came;
        };
        QByteArray payload(40, 0);
        payload[0] = char(0xf7);
        // Gives neighbouring bytes different values: 8 at index 1, 15 at index 2, and at index 39
        // the 274 wraps to 18. A lost, doubled or shifted byte thus makes the payload differ from
        // the expected one.
        for (int i = 1; i < payload.size(); i++) {
            payload[i] = char(i * 7 + 1);
        }
        const QByteArray frame = frameOf(payload);
        QVERIFY(sendAll(frame.left(20)));
        // For serial the clock goes from 0 to 300 or to 500. checkGap is called directly, so the
        // judgement falls exactly here: at 300 the first 20 bytes stay and the rest completes the
        // frame, at 500 they are dropped and the rest alone is no frame.
        clock += pauseMs;
        packet->checkGap();
        QVERIFY(sendAll(frame.mid(20)));
        QCOMPARE(received.count(payload), kept ? 1 : 0);
        k->disconnectPort();
    }

    // A link opened again at once (no tick of the supervision in between)
    // starts with an empty decoder: the half frame the board sent on the
    // earlier link does not swallow the reply on the new one.
    void reopenedLinkForgetsHalfFrame()
    {
        QUdpSocket board;
        QVERIFY(board.bind(QHostAddress::LocalHost, 0));
        auto k = makeKelb();
        k->connectUdp(QStringLiteral("127.0.0.1"), board.localPort());
        QVERIFY(QTest::qWaitFor([&]() { return board.hasPendingDatagrams(); }, 5000));
        QNetworkDatagram request = board.receiveDatagram();
        auto *link = k->findChild<UdpLink *>();
        QVERIFY(link);
        QSignalSpy halfFrame(link, &Link::dataReceived);
        board.writeDatagram(QByteArray::fromHex("03271000"), request.senderAddress(), quint16(request.senderPort()));
        // The second condition covers the case where the signal has been recorded although the
        // wait itself did not report it.
        QVERIFY(halfFrame.wait(10000) || !halfFrame.isEmpty());

        // Nothing runs the event loop between these two calls, so only the calls themselves can
        // empty the decoder.
        k->disconnectPort();
        k->connectUdp(QStringLiteral("127.0.0.1"), board.localPort());
        // Throws away requests left from the first link. The new socket may have another port, and
        // a reply to the old address would not reach it.
        while (board.hasPendingDatagrams()) {
            board.receiveDatagram();
        }
        QVERIFY(QTest::qWaitFor([&]() { return board.hasPendingDatagrams(); }, 5000));
        request = board.receiveDatagram();
        board.writeDatagram(frameOf(fwReply(6, 6)), request.senderAddress(), quint16(request.senderPort()));
        // With the old bytes still in the decoder this reply would be taken as their continuation,
        // and no firmware version would be seen.
        QTRY_VERIFY_WITH_TIMEOUT(k->fwRx(), 5000);
    }

    // The bridge server logs in to a hub as the device behind it.
    void bridgeServerToHub()
    {
        QTcpServer hub;
        QVERIFY(hub.listen(QHostAddress::LocalHost, 0));
        auto k = makeKelb();
        QVERIFY(k->tcpServerConnectToHub(QStringLiteral("127.0.0.1"), hub.serverPort(), QStringLiteral("dev9"),
                                         QStringLiteral("pw9")));
        // Looks first for a connection already taken in during the call above, and blocks for one
        // only if there is none.
        QVERIFY(hub.hasPendingConnections() || hub.waitForNewConnection(5000));
        QTcpSocket *peer = hub.nextPendingConnection();
        QVERIFY(QTest::qWaitFor([&]() { return peer->canReadLine(); }, 5000));
        // The login starts with KELB, where hubLogin sees KELBTOOL from the tool's side; this is
        // how a hub can tell the two ends apart.
        QCOMPARE(peer->readLine(), QByteArray("KELB:dev9:pw9\n"));
        QCOMPARE(k->getLastTcpHubKelbID(), QStringLiteral("dev9"));
        QCOMPARE(k->getLastTcpHubPort(), int(hub.serverPort()));
        // The hub's end of the connection counts as the bridge server's client, although it was
        // the server that dialled.
        QVERIFY(k->tcpServerIsClientConnected());
    }

    // Without an adapter the attempt fails on the BLE object and no link
    // opens; the connected reaction records the link kind and the address.
    void bluetoothLink()
    {
        auto k = makeKelb();
        QSignalSpy unintended(k.get(), &KelbInterface::unintentionalBleDisconnect);
        const QString addr = QStringLiteral("11:22:33:44:55:66");
        k->connectBle(addr);
        // The address is remembered when the attempt starts, not when it succeeds.
        QCOMPARE(k->getLastBleAddr(), addr);
        QVERIFY(!k->isPortConnected());
        // A while for a link that must not open.
        QTest::qWait(100);
        QVERIFY(!k->isPortConnected());
        QCOMPARE(k->getConnectionType(), 0);

        QVERIFY(k->bleDevice());
        // Emitted by hand, as there is no adapter to do it. The comparison straight after it shows
        // that the reaction runs within the emission.
        emit k->bleDevice()->connected();
        QCOMPARE(k->getConnectionType(), 4);
        QSettings s;
        QCOMPARE(s.value(QStringLiteral("connection_type")).toInt(), 4);
        QCOMPARE(s.value(QStringLiteral("ble_addr")).toString(), addr);

        emit k->bleDevice()->unintentionalDisconnect();
        QCOMPARE(unintended.count(), 1);
    }

    void serialPortsAreOrderedAndLabelled()
    {
        auto k = makeKelb();
        // B is known by its manufacturer alone, whatever the letter case and with more text after
        // the name, and C by its product number alone. A has neither and keeps its bare name at
        // the end. The known ports come out with the last listed first: D, C, B.
        k->setSerialPortLister([]() {
            return QList<SerialPortLister::Port>{
                port(QStringLiteral("A"), QStringLiteral("/dev/A")),
                port(QStringLiteral("B"), QStringLiteral("/dev/B"), QStringLiteral("STMicroelectronics Inc")),
                port(QStringLiteral("C"), QStringLiteral("/dev/C"), QString(), 0x1001),
                port(QStringLiteral("D"), QStringLiteral("/dev/D"), QStringLiteral("stmicroelectronics"), 0x5740),
            };
        });
        const QVariantList ports = k->listSerialPorts();
        QStringList names;
        for (const QVariant &v : ports) {
            names.append(v.value<KSerialInfo_t>().name);
        }
        QCOMPARE(names,
                 (QStringList{QStringLiteral("KELB - D"), QStringLiteral("ESP32 - C"), QStringLiteral("KELB - B"),
                              QStringLiteral("A")}));
        QVERIFY(ports.at(0).value<KSerialInfo_t>().isKelb);
        QVERIFY(ports.at(1).value<KSerialInfo_t>().isEsp);
        QVERIFY(!ports.at(3).value<KSerialInfo_t>().isKelb);
    }

    void serialRefusals()
    {
        auto k = makeKelb();
        QSignalSpy status(k.get(), &KelbInterface::statusMessage);
        QSignalSpy dialogs(k.get(), &KelbInterface::messageDialog);
        QSignalSpy fw(k.get(), &KelbInterface::fwRxChanged);
        k->setSerialPortLister([]() { return QList<SerialPortLister::Port>(); });

        // The name is looked up in the lister's answer, which is empty here, so the call is
        // refused before any port is opened.
        QVERIFY(!k->connectSerial(QStringLiteral("ttyUSB0"), 115200));
        QCOMPARE(texts(status), QStringList{QStringLiteral("Invalid serial port: ttyUSB0")});

        // Nothing has been stored by a working link, so the attempt ends in a dialog and not in a
        // status message.
        QVERIFY(!k->reconnectLastPort());
        QCOMPARE(texts(dialogs), QStringList{QStringLiteral("Reconnect")});
        QCOMPARE(dialogs.first().at(1).toString(), QStringLiteral("No ports found"));

        QSignalSpy progress(k.get(), &KelbInterface::autoConnectProgressUpdated);
        QSignalSpy finished(k.get(), &KelbInterface::autoConnectFinished);
        // With no port to try the whole run ends inside the call: one progress report at 1.0
        // marked as done, one finished signal, and the ongoing flag already down.
        QVERIFY(!k->autoconnect());
        QCOMPARE(progress.count(), 1);
        QCOMPARE(progress.first().at(0).toDouble(), 1.0);
        QCOMPARE(progress.first().at(1).toBool(), true);
        QCOMPARE(finished.count(), 1);
        QVERIFY(!k->isAutoconnectOngoing());

        // A listed port that cannot be opened is reported by the error slot.
        status.clear();
        k->setSerialPortLister([]() {
            return QList<SerialPortLister::Port>{port(QStringLiteral("gone"), QStringLiteral("/nonexistent/ttyGone"))};
        });
        // The name matches the listed port despite the letter case, so the failure comes from
        // opening its path and not from the lookup.
        QVERIFY(!k->connectSerial(QStringLiteral("GONE"), 115200));
        QVERIFY(!status.isEmpty());
        QVERIFY(status.first().at(0).toString().startsWith(QStringLiteral("Serial port error: ")));
        // A link that never opened must not announce a change of firmware state either.
        QCOMPARE(fw.count(), 0);
        QVERIFY(!k->isPortConnected());
        QVERIFY(!k->lastPortAvailable());
    }

    // An empty name names no port: it is refused on every path that opens a
    // serial port by name, and a name that is a whole path or port name wins
    // over a longer path it is part of.
    void serialPortNameMustName()
    {
        SimPeer peer;
        QVERIFY(peer.openPty());
        const QString path = peer.ptyName();
        auto k = makeKelb();
        QSignalSpy status(k.get(), &KelbInterface::statusMessage);
        // The order matters: for a path such as /dev/pts/5 the longer /dev/pts/50 is listed first
        // and contains it, so a search that took the first partial match would open the wrong one.
        // The second entry has no path at all.
        k->setSerialPortLister([path]() {
            return QList<SerialPortLister::Port>{port(QStringLiteral("longer"), path + QStringLiteral("0")),
                                                 port(QStringLiteral("nameless"), QString()),
                                                 port(QStringLiteral("pty"), path)};
        });

        // Every string contains the empty one, so a partial match alone would accept the first
        // port listed.
        QVERIFY(!k->connectSerial(QString(), 115200));
        QVERIFY(!k->isPortConnected());
        QCOMPARE(texts(status), QStringList{QStringLiteral("No serial port given")});

        // A stored empty port is no licence to open the first one listed.
        QSettings().setValue(QStringLiteral("connection_type"), 1);
        QSettings().setValue(QStringLiteral("serial_port"), QString());
        auto fromStore = makeKelb();
        // Lists one port that would open, so only the refusal of the empty name can keep the link
        // closed.
        fromStore->setSerialPortLister(
            [path]() { return QList<SerialPortLister::Port>{port(QStringLiteral("pty"), path)}; });
        QSignalSpy storeStatus(fromStore.get(), &KelbInterface::statusMessage);
        QVERIFY(!fromStore->reconnectLastPort());
        QVERIFY(!fromStore->isPortConnected());
        QCOMPARE(texts(storeStatus), QStringList{QStringLiteral("No serial port given")});

        status.clear();
        QVERIFY(k->connectSerial(path, 115200));
        QCOMPARE(k->getLastSerialPort(), path);
        // A full path leaves no doubt about which port is meant, so no message is shown.
        QCOMPARE(texts(status), QStringList());
        k->disconnectPort();

        // A name that only matches part of a path, or a port's short name,
        // opens that port and says which one it opened.
        const QString part = path.mid(2);
        for (const QString &given : {part, QStringLiteral("PTY")}) {
            // A new object for each name, listing only this port, so that the partial match has a
            // single candidate and the status holds a single message.
            auto single = makeKelb();
            single->setSerialPortLister(
                [path]() { return QList<SerialPortLister::Port>{port(QStringLiteral("pty"), path)}; });
            QSignalSpy partStatus(single.get(), &KelbInterface::statusMessage);
            QVERIFY(single->connectSerial(given, 115200));
            QCOMPARE(single->getLastSerialPort(), path);
            QCOMPARE(texts(partStatus),
                     QStringList{QStringLiteral("Opened %1, the port that matches \"%2\"").arg(path, given)});
            // Marked as good news: the port was opened, and the text only tells which one.
            QVERIFY(partStatus.first().at(1).toBool());
            single->disconnectPort();
        }

        // Autoconnect tries only listed ports that have a path.
        status.clear();
        // The list still holds the longer path and the entry without a path. Trying the latter
        // would leave the refusal text among the messages, which the check below rules out.
        QVERIFY(k->autoconnect());
        QCOMPARE(k->getLastSerialPort(), path);
        QVERIFY(!texts(status).contains(QStringLiteral("No serial port given")));
        k->disconnectPort();
    }

    // The platform's connection notice follows the link.
    void connectionNoticeFollowsLink()
    {
        // The notice is kept for the whole process and not per object, so it is put into a known
        // state in case an earlier test left it on.
        PlatformServices::updateConnectionNotice(false, QString());
        auto k = makeKelb();
        k->connectVirtual();
        QTRY_VERIFY_WITH_TIMEOUT(PlatformServices::connectionNotice().first, 5000);
        QCOMPARE(PlatformServices::connectionNotice().second, QStringLiteral("Connected to Virtual VOR"));
        k->disconnectPort();
        QTRY_VERIFY_WITH_TIMEOUT(!PlatformServices::connectionNotice().first, 5000);
        QCOMPARE(PlatformServices::connectionNotice().second, QStringLiteral("Not connected"));
    }

    // The simulated controller on a pseudo-terminal, found through the
    // replaceable lister, opened by a part of its path and by autoconnect.
    void serialLinkOverPseudoTerminal()
    {
        SimPeer peer;
        QVERIFY(peer.openPty());
        const QString path = peer.ptyName();
        auto k = makeKelb();
        k->setSerialPortLister([path]() { return QList<SerialPortLister::Port>{port(QStringLiteral("pty"), path)}; });

        // Gives only the end of the path from its last slash, in upper case: for /dev/pts/5 that
        // is /5. The full path is what gets remembered.
        QVERIFY(k->connectSerial(path.mid(path.lastIndexOf(QLatin1Char('/'))).toUpper(), 115200));
        QCOMPARE(k->getLastSerialPort(), path);
        QCOMPARE(k->getConnectionType(), 1);
        QVERIFY(k->lastPortAvailable());
        QTRY_VERIFY_WITH_TIMEOUT(k->fwRx(), 10000);
        QVERIFY(k->getConnectedPortName().startsWith(QStringLiteral("Connected (serial) to ")));

        // A second call only changes the rate of the open port.
        QVERIFY(k->connectSerial(path, 921600));
        QCOMPARE(k->getLastSerialBaud(), 921600);
        // The firmware state is still there right after the call, so the port was not closed and
        // opened again to change the rate.
        QVERIFY(k->fwRx());
        QSettings s;
        QCOMPARE(s.value(QStringLiteral("serial_baud")).toInt(), 921600);

        k->disconnectPort();
        QVERIFY(!k->isPortConnected());

        QSignalSpy progress(k.get(), &KelbInterface::autoConnectProgressUpdated);
        QSignalSpy fw(k.get(), &KelbInterface::fwRxChanged);
        // Returns only when the search is over, so link and progress can be checked without
        // waiting. The firmware state is waited for all the same, since it may come later.
        QVERIFY(k->autoconnect());
        QVERIFY(k->isPortConnected());
        QCOMPARE(progress.last().at(1).toBool(), true);
        QTRY_VERIFY_WITH_TIMEOUT(k->fwRx(), 10000);
    }

    void simulatedController()
    {
        auto k = makeKelb();
        k->connectVirtual();
        // No wait is needed: the simulated link is open when the call returns.
        QVERIFY(k->isPortConnected());
        QCOMPARE(k->getConnectionType(), 8);
        QCOMPARE(k->getConnectedPortName(), QStringLiteral("Connected to Virtual VOR"));
        QTRY_VERIFY_WITH_TIMEOUT(k->fwRx(), 5000);

        k->commands()->setLimitedMode(true);
        QCOMPARE(k->getConnectedPortName(), QStringLiteral("Connected to Virtual VOR, limited mode"));
        k->disconnectPort();
        // Limited mode is still on at this point, but without a link the text does not mention it.
        QCOMPARE(k->getConnectedPortName(), QStringLiteral("Not connected"));
        k->commands()->setLimitedMode(false);

        // The simulated controller is stored as the last link like any other and can be opened
        // again the same way.
        QVERIFY(k->reconnectLastPort());
        QTRY_VERIFY_WITH_TIMEOUT(k->fwRx(), 5000);
    }

    // A TCP link opened beside the simulated controller carries every frame
    // too, so the status names both, in the road's order.
    void everyOpenLinkIsNamed()
    {
        FakeBoard board;
        QVERIFY(board.listen());
        board.setReply(COMM_GET_FW_VERSION, fwReply(7, 1));
        auto k = makeKelb();
        k->connectVirtual();
        k->connectTcp(QStringLiteral("127.0.0.1"), board.port());
        const QString both
            = QStringLiteral("Connected (TCP) to 127.0.0.1:%1; Connected to Virtual VOR").arg(board.port());
        // TCP comes first although it was opened second. The text has to be waited for, as a link
        // is named only once its socket has connected.
        QTRY_COMPARE_WITH_TIMEOUT(k->getConnectedPortName(), both, 5000);
        k->commands()->setLimitedMode(true);
        // The suffix belongs to the whole text and appears once at the end, not after each link.
        QCOMPARE(k->getConnectedPortName(), both + QStringLiteral(", limited mode"));
        k->commands()->setLimitedMode(false);
        // One call closes both links.
        k->disconnectPort();
        QCOMPARE(k->getConnectedPortName(), QStringLiteral("Not connected"));
    }

    // Bridge clients reach the controller byte for byte, past the limited
    // mode of Commands, and get its replies.
    void bridgeServersRelay()
    {
        auto k = makeKelb();
        k->connectVirtual();
        // The tool's own start has to be over before the mode is switched, so that the mode then
        // affects nothing but the client's request.
        QTRY_VERIFY_WITH_TIMEOUT(k->fwRx(), 5000);
        k->commands()->setLimitedMode(true);

        // The helper tries ports through the callback until one can be opened and returns its
        // number, so the test does not depend on a fixed port being free.
        const int tcpPort = testports::listenOnSomePort([&](int port) { return k->tcpServerStart(port); });
        QVERIFY(tcpPort > 0);
        QVERIFY(k->tcpServerIsRunning());
        QTcpSocket client;
        client.connectToHost(QHostAddress::LocalHost, quint16(tcpPort));
        QVERIFY(client.waitForConnected(5000));
        QTRY_VERIFY_WITH_TIMEOUT(k->tcpServerIsClientConnected(), 5000);
        // Compared by its end, because a server listening for IPv6 as well reports an IPv4 client
        // as ::ffff:127.0.0.1.
        QVERIFY(k->tcpServerClientIp().endsWith(QStringLiteral("127.0.0.1")));

        client.write(frameOf(QByteArray(1, char(COMM_GET_VALUES))));
        QByteArray got;
        QVERIFY(QTest::qWaitFor(
            [&]() {
                // TCP may deliver the reply in pieces, so the bytes are gathered and the whole of
                // them is unframed at each turn. Other packets from the controller may come in
                // between, hence the search for the command byte.
                got += client.readAll();
                for (const QByteArray &p : unframe(got)) {
                    if (p.startsWith(char(COMM_GET_VALUES))) {
                        return true;
                    }
                }
                return false;
            },
            5000));

        const int udpPort = testports::listenOnSomePort([&](int port) { return k->udpServerStart(port); });
        QVERIFY(udpPort > 0);
        QVERIFY(k->udpServerIsRunning());
        QUdpSocket udpClient;
        QVERIFY(udpClient.bind(QHostAddress::LocalHost, 0));
        udpClient.writeDatagram(frameOf(QByteArray(1, char(COMM_GET_FW_VERSION))), QHostAddress::LocalHost,
                                quint16(udpPort));
        bool answered = false;
        QVERIFY(QTest::qWaitFor(
            [&]() {
                while (udpClient.hasPendingDatagrams()) {
                    // Unlike the TCP stream, each datagram is unframed on its own.
                    for (const QByteArray &p : unframe(udpClient.receiveDatagram().data())) {
                        answered = answered || p.startsWith(char(COMM_GET_FW_VERSION));
                    }
                }
                return answered;
            },
            5000));
        QVERIFY(k->udpServerIsClientConnected());

        k->tcpServerStop();
        k->udpServerStop();
        QVERIFY(!k->tcpServerIsRunning());
        QVERIFY(!k->udpServerIsRunning());
    }

    void bridgeServerStartFailure()
    {
        QTcpServer taken;
        // Listens on all addresses, so the server started below meets a port that is taken
        // whichever address it asks for.
        QVERIFY(taken.listen(QHostAddress::Any, 0));
        auto k = makeKelb();
        QSignalSpy dialogs(k.get(), &KelbInterface::messageDialog);
        QVERIFY(!k->tcpServerStart(taken.serverPort()));
        QVERIFY(!k->tcpServerIsRunning());
        QCOMPARE(texts(dialogs), QStringList{QStringLiteral("Start TCP Server")});
        QVERIFY(dialogs.first().at(1).toString().startsWith(QStringLiteral("Could not start TCP server: ")));
    }

    void canBusAdapterIsNotBuilt()
    {
        auto k = makeKelb();
        QSignalSpy dialogs(k.get(), &KelbInterface::messageDialog);
        QVERIFY(!k->connectCANbus(QStringLiteral("socketcan"), QStringLiteral("can0"), 500000));
        QCOMPARE(texts(dialogs), QStringList{QStringLiteral("Connect serial")});
        QCOMPARE(dialogs.first().at(1).toString(),
                 QStringLiteral("CAN bus support is not enabled in this build of Fernwick Tool."));
        // Without CAN support these calls have to return quietly: the checks after them find no
        // bus connected, no interfaces listed and no link open.
        k->setCANbusReceiverID(3);
        k->scanCANbus();
        QVERIFY(!k->isCANbusConnected());
        QVERIFY(k->listCANbusInterfaces().isEmpty());
        QVERIFY(!k->isPortConnected());
    }

    void supportedFirmwares_data()
    {
        QTest::addColumn<QStringList>("enumNames");
        QTest::addColumn<QStringList>("texts");
        QTest::newRow("plain") << QStringList{QStringLiteral("6.02"), QStringLiteral("5.10")}
                               << QStringList{QStringLiteral("6.02"), QStringLiteral("5.10")};
        // A part that is not a number counts as 0, and the minor is written with two digits, so
        // 6.0x becomes 6.00 and 7 becomes 7.00. In the next row the major does not fit an int and
        // becomes 0, while the minor 3 is kept, giving 0.03.
        QTest::newRow("letter in minor") << QStringList{QStringLiteral("6.0x")} << QStringList{QStringLiteral("6.00")};
        QTest::newRow("no minor") << QStringList{QStringLiteral("7")} << QStringList{QStringLiteral("7.00")};
        QTest::newRow("too large") << QStringList{QStringLiteral("99999999999.3")}
                                   << QStringList{QStringLiteral("0.03")};
        QTest::newRow("none") << QStringList() << QStringList();
    }

    void supportedFirmwares()
    {
        QFETCH(QStringList, enumNames);
        // The name has to match the data column. Inside this function it hides the static helper
        // texts.
        QFETCH(QStringList, texts);
        auto k = makeKelb();
        // The empty row leaves the parameter out altogether, so it checks that a missing
        // fw_version gives an empty list.
        if (!enumNames.isEmpty()) {
            ConfigParam p;
            p.type = ConfigParam::TypeEnum;
            p.enumNames = enumNames;
            k->infoConfig()->addParam(QStringLiteral("fw_version"), p);
        }
        QCOMPARE(k->getSupportedFirmwares(), texts);
    }
};

// The class is declared in a source file and not in a header, so the code generated for its
// Q_OBJECT has to be included after it, at the end of the file.
QTEST_MAIN(TestKelbInterfaceLinks)
#include "tst_kelbinterface_links.moc"
