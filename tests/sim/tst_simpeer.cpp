/*
 * Launches the simulator program as a child process and talks to it over its real transports. Peer
 * blocks until the child prints READY, so the port and the terminal path are known before a test
 * connects. Client joins Commands, Packet and a socket in both directions, so a typed call leaves
 * as a frame and its answer comes back both as a signal and as a raw payload. The pseudo-terminal
 * test does without Client and polls the descriptor by hand. The tests take their common options
 * from one helper, which points every child at the same temporary data folder.
 */
#include "commands.h"
#include "configparams.h"
#include "definitionsets.h"
#include "packet.h"

#include <QtNetwork/QHostAddress>
#include <QtNetwork/QTcpSocket>
#include <QtTest/QtTest>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <memory>

// The fw_sim_peer program as later end-to-end tests use it: started as a
// process, reached over loopback TCP with the tool's own Commands and Packet,
// and over its pseudo-terminal with plain reads and writes.
class TestSimPeer : public QObject
{
    Q_OBJECT

private:
    // One running fw_sim_peer and what it printed when it came up.
    struct Peer
    {
        QProcess process;
        // Stays 0 when the child prints no PORT line, as with --no-tcp; pty stays empty in the
        // same way with --no-pty.
        quint16 port = 0;
        QString pty;

        // True only after READY has been read. The PORT and PTY lines have to come before it,
        // because reading stops there; lines of another form are skipped.
        bool start(const QStringList &args)
        {
            process.start(QStringLiteral(FW_SIM_PEER_PATH), args);
            if (!process.waitForStarted(10000)) {
                return false;
            }
            // One budget of 20 seconds for the whole start, not for each line.
            QDeadlineTimer deadline(20000);
            for (;;) {
                // Output can arrive in pieces, so this waits for a complete line. A child that
                // exits early makes waitForReadyRead fail, which ends the start without using up
                // the deadline.
                while (!process.canReadLine()) {
                    if (deadline.hasExpired() || !process.waitForReadyRead(int(deadline.remainingTime()))) {
                        return false;
                    }
                }
                const QString line = QString::fromUtf8(process.readLine()).trimmed();
                if (line.startsWith(QLatin1String("PORT "))) {
                    // "PORT 40123" gives 40123. Text that is no number gives 0, which a test that
                    // needs the port rejects.
                    port = quint16(line.mid(5).toUInt());
                } else if (line.startsWith(QLatin1String("PTY "))) {
                    pty = line.mid(4);
                } else if (line == QLatin1String("READY")) {
                    return true;
                }
            }
        }

        // Runs too when a failed QVERIFY leaves the test early, so the child is still stopped. It
        // gets ten seconds to end by itself, then is killed and waited for before QProcess is
        // destroyed.
        ~Peer()
        {
            if (process.state() != QProcess::NotRunning) {
                process.terminate();
                if (!process.waitForFinished(10000)) {
                    process.kill();
                    process.waitForFinished();
                }
            }
        }
    };

    // The tool's side of a TCP link: Commands and Packet over a socket.
    struct Client
    {
        Commands commands;
        Packet packet;
        QTcpSocket socket;
        QList<QByteArray> payloads;

        // A request goes from Commands through Packet to the socket, and a reply from the socket
        // through Packet to Commands. The lambdas hold this object's address, so a Client has to
        // stay where it was built.
        Client()
        {
            QObject::connect(&commands, &Commands::dataToSend, &packet,
                             [this](QByteArray &data) { packet.sendPacket(data); });
            QObject::connect(&packet, &Packet::dataToSend, &socket, [this](QByteArray &frame) { socket.write(frame); });
            // TCP keeps no frame boundaries: a read may hold part of a frame or several. Finding
            // the payloads is left to Packet.
            QObject::connect(&socket, &QTcpSocket::readyRead, &packet,
                             [this]() { packet.processData(socket.readAll()); });
            QObject::connect(&packet, &Packet::packetReceived, &commands, [this](QByteArray &payload) {
                // Kept raw as well as decoded, so that waitFor can hand out bytes that Commands
                // would only report as typed signals.
                payloads.append(payload);
                commands.processPacket(payload);
            });
        }

        bool connectTo(quint16 port)
        {
            socket.connectToHost(QHostAddress::LocalHost, port);
            return socket.waitForConnected(10000);
        }

        // Runs the event loop until a payload starts with this id. The search begins at the oldest
        // payload and the list is not emptied, so a second wait for the same id returns the first
        // reply again.
        QByteArray waitFor(quint8 id)
        {
            QByteArray found;
            // An empty result tells the caller the wait ran out.
            [[maybe_unused]] const bool arrived = QTest::qWaitFor(
                [&]() {
                    for (const QByteArray &p : std::as_const(payloads)) {
                        if (!p.isEmpty() && quint8(p.at(0)) == id) {
                            found = p;
                            return true;
                        }
                    }
                    return false;
                },
                10000);
            return found;
        }
    };

    QTemporaryDir mData;

    QStringList baseArgs() const { return {QStringLiteral("--data-dir"), mData.path()}; }

    // The expected reply, field by field. The length 3 for "60" and 8 for "VIRTUAL" takes in each
    // literal's terminating zero, while the twelve identity bytes have a fixed width and no
    // terminator.
    static QByteArray firmwareReply()
    {
        QByteArray expected = QByteArray::fromHex("000701");
        expected += QByteArray("60", 3);
        expected += "VIRTUALKELB1";
        expected += QByteArray(8, '\0');
        expected += QByteArray("VIRTUAL", 8);
        return expected;
    }

private slots:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        QVERIFY(mData.isValid());
        qRegisterMetaType<FW_RX_PARAMS>();
    }

    void tcpClientReadsFirmwareAndConfigurations()
    {
        Peer peer;
        QVERIFY(peer.start(baseArgs()));
        QVERIFY(peer.port != 0);
        QVERIFY(peer.pty.startsWith(QLatin1String("/dev/")));

        Client client;
        QVERIFY(client.connectTo(peer.port));
        // The spy has to exist before the request goes out, or it could miss the signal.
        QSignalSpy fw(&client.commands, &Commands::fwVersionReceived);
        client.commands.getFwVersion();
        QVERIFY(fw.wait(10000));
        const auto params = fw.first().first().value<FW_RX_PARAMS>();
        QCOMPARE(params.major, 7);
        QCOMPARE(params.minor, 1);
        QCOMPARE(params.hw, QStringLiteral("60"));
        QCOMPARE(params.fwName, QStringLiteral("VIRTUAL"));

        struct Case
        {
            quint8 id;
            const char *file;
        };
        for (const Case c : {Case{COMM_GET_MCCONF, "fernwick/parameters_mcconf.xml"},
                             Case{COMM_GET_APP_CONF, "fernwick/parameters_appconf.xml"}}) {
            // Sent through the Packet directly, because the check is on the raw reply and not on
            // what Commands makes of it.
            client.packet.sendPacket(QByteArray(1, char(c.id)));
            const QByteArray reply = client.waitFor(c.id);
            QVERIFY(!reply.isEmpty());

            ConfigParams config;
            QVERIFY(config.loadParamsXml(DefinitionSets::configPath(QString::fromLatin1(c.file))));
            KByteArray vb(reply.mid(1));
            QVERIFY(config.deSerialize(vb));
            // deSerialize takes what it reads off the front, so bytes left over would mean that
            // the simulator and the definitions disagree about the length.
            QVERIFY(vb.isEmpty());
        }
    }

    void scriptedAnswers()
    {
        Peer peer;
        // A script pairs a request with the reply to give. "x2205" matches leading bytes, the
        // forward command and CAN id 5, and "20:" has an empty reply, which swallows the request.
        // The "$1-5" copies part of the request into the reply: the offset 384 checked below is
        // not in the script text, so it can only come from there.
        QVERIFY(peer.start(baseArgs()
                           + QStringList{QStringLiteral("--no-pty"), QStringLiteral("--script"),
                                         QStringLiteral("2:0201"), QStringLiteral("--script"),
                                         QStringLiteral("3:0301$1-5"), QStringLiteral("--script"),
                                         QStringLiteral("x2205:") + QString::fromLatin1(firmwareReply().toHex()),
                                         QStringLiteral("--script"), QStringLiteral("20:")}));
        QVERIFY(peer.pty.isEmpty());

        Client client;
        QVERIFY(client.connectTo(peer.port));

        // The simulator refuses uploads; the script accepts them.
        QSignalSpy erased(&client.commands, &Commands::eraseNewAppResReceived);
        client.commands.eraseNewApp(false, 4096, HW_TYPE_KELB, QString());
        QVERIFY(erased.wait(10000));
        QCOMPARE(erased.first().first().toBool(), true);

        QSignalSpy written(&client.commands, &Commands::writeNewAppDataResReceived);
        client.commands.writeNewAppData(QByteArray(100, 'f'), 384, false, HW_TYPE_KELB, QString());
        QVERIFY(written.wait(10000));
        QCOMPARE(written.first().at(0).toBool(), true);
        QCOMPARE(written.first().at(1).toBool(), true);
        QCOMPARE(written.first().at(2).toUInt(), 384u);

        // A request forwarded to CAN id 5 is answered by its script; the
        // terminal is swallowed, so its answer never comes before the next one.
        QSignalSpy printed(&client.commands, &Commands::printReceived);
        QSignalSpy fw(&client.commands, &Commands::fwVersionReceived);
        // Sent before setSendCan, so it goes out as a plain request and meets the "20:" script,
        // not the one for CAN id 5.
        client.commands.sendTerminalCmd(QStringLiteral("faults"));
        QVERIFY(client.commands.setSendCan(true, 5));
        client.commands.getFwVersion();
        QVERIFY(fw.wait(10000));
        QCOMPARE(fw.first().first().value<FW_RX_PARAMS>().uuid, QByteArray("VIRTUALKELB1"));
        QCOMPARE(printed.size(), 0);
    }

    void ptyServesTheSimulator()
    {
        Peer peer;
        QVERIFY(peer.start(baseArgs() + QStringList{QStringLiteral("--no-tcp")}));
        QCOMPARE(peer.port, quint16(0));
        QVERIFY(!peer.pty.isEmpty());

        // O_NOCTTY keeps the opened terminal from becoming the controlling terminal of the test
        // process.
        const int fd = ::open(peer.pty.toLocal8Bit().constData(), O_RDWR | O_NOCTTY);
        QVERIFY(fd >= 0);
        // The checks below return from the function when they fail; the guard closes the
        // descriptor on those paths too.
        auto closeFd = qScopeGuard([fd]() { ::close(fd); });

        Packet framer;
        QByteArray request;
        connect(&framer, &Packet::dataToSend, &framer, [&request](QByteArray &data) { request = data; });
        // The lambda runs inside sendPacket, so request holds the complete frame when the call
        // returns.
        framer.sendPacket(QByteArray(1, COMM_GET_FW_VERSION));
        QCOMPARE(::write(fd, request.constData(), size_t(request.size())), ssize_t(request.size()));

        Packet decoder;
        QList<QByteArray> replies;
        connect(&decoder, &Packet::packetReceived, &decoder, [&replies](QByteArray &p) { replies.append(p); });
        QDeadlineTimer deadline(10000);
        while (replies.isEmpty() && !deadline.hasExpired()) {
            pollfd pfd{fd, POLLIN, 0};
            // Polls in steps of 100 ms so that the deadline is looked at even when nothing
            // arrives. No event loop is needed, since the decoder reports payloads from within
            // processData.
            if (::poll(&pfd, 1, 100) > 0) {
                char buf[256];
                const ssize_t n = ::read(fd, buf, sizeof(buf));
                if (n > 0) {
                    decoder.processData(QByteArray(buf, qsizetype(n)));
                }
            }
        }
        QCOMPARE(replies.size(), 1);
        QCOMPARE(replies.first().toHex(), firmwareReply().toHex());
    }

    void badOptions_data()
    {
        // Each row breaks one rule: 300 does not fit in a byte, "030" is one and a half bytes, the
        // range 5-2 ends before it starts, and 70000 is above the highest port, 65535.
        QTest::addColumn<QStringList>("args");
        QTest::newRow("script without colon") << QStringList{QStringLiteral("--script"), QStringLiteral("20")};
        QTest::newRow("script bad id") << QStringList{QStringLiteral("--script"), QStringLiteral("300:00")};
        QTest::newRow("script bad hex") << QStringList{QStringLiteral("--script"), QStringLiteral("3:0g")};
        QTest::newRow("script odd hex") << QStringList{QStringLiteral("--script"), QStringLiteral("3:030")};
        QTest::newRow("script bad range") << QStringList{QStringLiteral("--script"), QStringLiteral("3:03$5-2")};
        QTest::newRow("port") << QStringList{QStringLiteral("--port"), QStringLiteral("70000")};
    }

    void badOptions()
    {
        QFETCH(QStringList, args);
        QProcess process;
        process.start(QStringLiteral(FW_SIM_PEER_PATH), baseArgs() + args);
        QVERIFY(process.waitForFinished(20000));
        // A crash also gives an exit code, so the normal exit is checked first. Empty standard
        // output means that no PORT or READY line was printed before the refusal.
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), 1);
        QVERIFY(process.readAllStandardOutput().isEmpty());
    }
};

QTEST_MAIN(TestSimPeer)
#include "tst_simpeer.moc"
