/*
 * Runs the built program's hub commands as child processes while the board and the relay they talk
 * to live in this process. Waiting therefore has to spin the event loop, which runTool does, or
 * neither side could answer. Pairings are kept in a config folder shared by all child runs, so
 * pairing with Scooter must come before the runs that reach it by that name. The longest test
 * pairs over a pseudo-terminal, joins the board to the relay and then hands it to three helpers:
 * the bridge, the desktop and the TCP server.
 */
#include "fakeboard.h"
#include "friendids.h"
#include "hubboard.h"
#include "kelbtestenv.h"
#include "mosquittorig.h"
#include "tcprelay.h"
#include "testports.h"

#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QProcess>
#include <QtCore/QSettings>
#include <QtCore/QTemporaryDir>
#include <QtTest/QtTest>

// The built program's hub jobs run as a process against the scripted hub
// board (in this process, on a pseudo-terminal and at a relay of this
// process): the friend tools, pairing, invites and reaching the board
// through the relay.
class TestCliHub : public QObject
{
    Q_OBJECT

private:
    struct RunResult
    {
        // Stays at -1000, with both texts empty, when the program did not start or was killed at
        // the limit. A real exit code cannot have this value.
        int code = -1000;
        QString out;
        QString err;
    };

    // Holds the children's config, data, cache and home folders, so what one run stores, such as a
    // pairing, is there for the next.
    QTemporaryDir mDir;
    // Owned by this object through its QObject parent, so it is not deleted by hand.
    TcpRelay *mRelay = nullptr;
    int mRelayPort = 0;

    // Built afresh for each child from this process's environment, so a variable set with qputenv
    // before a run reaches that run. The folders point into mDir to keep the user's own settings
    // out of the tests, and the offscreen platform needs no display.
    QProcessEnvironment childEnv() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), mDir.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_DATA_HOME"), mDir.filePath(QStringLiteral("data")));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), mDir.filePath(QStringLiteral("cache")));
        env.insert(QStringLiteral("HOME"), mDir.filePath(QStringLiteral("home")));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        return env;
    }

    // Runs the program while this process's event loop keeps the board and
    // the relay answering.
    RunResult runTool(const QStringList &args, int timeoutMs = 60000)
    {
        QProcess p;
        p.setProcessEnvironment(childEnv());
        p.start(QStringLiteral(FW_TOOL_PATH), args);
        RunResult r;
        if (!p.waitForStarted(10000)) {
            return r;
        }
        // Polling the state keeps events flowing. A plain waitForFinished would block this thread,
        // and with it the board and relay the child waits for.
        if (!QTest::qWaitFor([&p] { return p.state() == QProcess::NotRunning; }, timeoutMs)) {
            p.kill();
            // Reaps the killed process before its QProcess object goes out of scope.
            p.waitForFinished(5000);
            return r;
        }
        // On Unix only the low eight bits of an exit status arrive, so a program ending with -31
        // would be seen as 225. This is why the tests below compare with numbers above 200.
        r.code = p.exitCode();
        r.out = QString::fromUtf8(p.readAllStandardOutput());
        r.err = QString::fromUtf8(p.readAllStandardError());
        return r;
    }

    QString relayArg() const { return QStringLiteral("127.0.0.1:%1").arg(mRelayPort); }

    // The home-automation bridge reaches the paired board through the relay
    // and publishes the simulator's state to a broker of the test's own.
    void haBridgeThroughRelay(HubBoard &board)
    {
        // Returning here leaves the calling test running, so the remaining helpers are tried even
        // without a broker.
        if (!MosquittoRig::available()) {
            qInfo("mosquitto is not installed: the bridge through the relay is not tried");
            return;
        }
        MosquittoRig broker;
        QVERIFY(broker.start());
        QVERIFY(board.joinRelay(QStringLiteral("127.0.0.1"), quint16(mRelayPort)));

        // The middle part must equal the id given with --haId below, or the subscriber waits on a
        // topic that nobody uses.
        const QString stateTopic = QStringLiteral("fernwick/0123456789ab/state");
        QProcess sub;
        // Started before the bridge so that the first message is not missed. With -C 1 the
        // subscriber exits after one message, and with -W 60 it gives up after 60 seconds with a
        // nonzero code.
        sub.start(QStringLiteral("mosquitto_sub"),
                  {QStringLiteral("-h"), QStringLiteral("127.0.0.1"), QStringLiteral("-p"),
                   QString::number(broker.port()), QStringLiteral("-t"), stateTopic, QStringLiteral("-C"),
                   QStringLiteral("1"), QStringLiteral("-W"), QStringLiteral("60")});
        QVERIFY(sub.waitForStarted(5000));

        QProcess bridge;
        bridge.setProcessEnvironment(childEnv());
        bridge.start(QStringLiteral(FW_TOOL_PATH),
                     {QStringLiteral("--haBridge"), QStringLiteral("--kelbHub"), QStringLiteral("Scooter"),
                      QStringLiteral("--mqttHost"), QStringLiteral("127.0.0.1"), QStringLiteral("--mqttPort"),
                      QString::number(broker.port()), QStringLiteral("--haId"), QStringLiteral("0123456789ab")});
        QVERIFY(bridge.waitForStarted(10000));
        // Waits for the subscriber, since the bridge is meant to keep running. The limit of 65 s
        // lies above the subscriber's own 60, so normally that one ends the wait.
        const bool got = QTest::qWaitFor([&sub] { return sub.state() == QProcess::NotRunning; }, 65000);
        // The bridge is stopped before the result is checked, because a failed QVERIFY returns at
        // once and would skip this.
        bridge.terminate();
        if (!bridge.waitForFinished(10000)) {
            bridge.kill();
            bridge.waitForFinished(5000);
        }
        QVERIFY2(got && sub.exitCode() == 0, qPrintable(QString::fromUtf8(bridge.readAllStandardError())));
        const QJsonObject state = QJsonDocument::fromJson(sub.readAllStandardOutput().trimmed()).object();
        // Only the presence of the two keys is checked, as their values depend on the simulator.
        QVERIFY2(state.contains(QStringLiteral("soc")) && state.contains(QStringLiteral("fault")),
                 qPrintable(QString::fromUtf8(QJsonDocument(state).toJson())));
        QVERIFY(board.isSecure());
    }

    // The desktop's scripted run reaches the paired board through the relay
    // by name or by a fingerprint's start in capitals, and a name that
    // matches nothing is reported while the run goes on to its capture.
    void desktopThroughRelay(HubBoard &board)
    {
        // The path lies under the folder childEnv passes as XDG_CONFIG_HOME, so the desktop run
        // reads these values as its own settings and finds the introduction already done.
        QSettings seed(mDir.filePath(QStringLiteral("config/Fernwick/Fernwick Tool.conf")), QSettings::IniFormat);
        seed.setValue(QStringLiteral("intro_done"), true);
        seed.setValue(QStringLiteral("introVersion"), 1);
        // The values must be on disk before the child starts, and seed itself stays open until the
        // function ends.
        seed.sync();
        // Set in this process and picked up by childEnv at each run. It is removed again after the
        // last desktop run so that later children do not inherit it.
        qputenv("KT_SCREENSHOT_WAIT_MS", "1");
        const QString png = mDir.filePath(QStringLiteral("relay.png"));
        // Ten hex digits stand for the first 5 bytes of the fingerprint. Upper case differs from
        // what toHex gives, so the match has to ignore case.
        const QString prefix = QString::fromLatin1(board.fingerprint().toHex().left(10)).toUpper();
        for (const QString &device : {QStringLiteral("SCOOTER"), prefix}) {
            // Without this, the picture from the first pass would satisfy the check of the second.
            QFile::remove(png);
            QVERIFY(board.joinRelay(QStringLiteral("127.0.0.1"), quint16(mRelayPort)));
            const RunResult r = runTool({QStringLiteral("--kelbHub"), device, QStringLiteral("--screenshot"), png});
            QVERIFY2(r.code == 0, qPrintable(r.err));
            const int reaching = r.err.indexOf(QLatin1String("stage: reaching \"Scooter\" through its relay"));
            const int connected = r.err.indexOf(QLatin1String("stage: hub connect in "));
            const int capture = r.err.indexOf(QLatin1String("stage: at capture, connected to "));
            // The stages must appear in this order. A missing text has index -1, and the
            // comparisons fail on that as well.
            QVERIFY2(reaching >= 0 && connected > reaching && capture > connected, qPrintable(r.err));
            QVERIFY(QFile::exists(png));
        }
        const RunResult unknown
            = runTool({QStringLiteral("--kelbHub"), QStringLiteral("x"), QStringLiteral("--screenshot"), png});
        qunsetenv("KT_SCREENSHOT_WAIT_MS");
        QCOMPARE(unknown.code, 0);
        // Other one-word names may stand before Scooter, because friendTools runs earlier and
        // accepts an invite to Lent in the same config folder.
        static const QRegularExpression notFound(QStringLiteral("no paired device matches \"x\". Paired:( \"\\w+\")*"
                                                                " \"Scooter\""));
        QVERIFY2(notFound.match(unknown.err).hasMatch(), qPrintable(unknown.err));
        QVERIFY2(unknown.err.contains(QLatin1String("stage: at capture, not connected")), qPrintable(unknown.err));
    }

    // --tcpServer serves the paired board it reaches through the relay.
    void tcpServerThroughRelay(HubBoard &board)
    {
        QVERIFY(board.joinRelay(QStringLiteral("127.0.0.1"), quint16(mRelayPort)));
        testports::ChildServer server;
        QVERIFY2(server.start(
                     childEnv(), QStringLiteral(FW_TOOL_PATH),
                     [](int port) {
                         // The arguments are built by a function of the port, so the port need not
                         // be known here; it is asked for after the start.
                         return QStringList{QStringLiteral("--tcpServer"), QString::number(port),
                                            QStringLiteral("--kelbHub"), QStringLiteral("scooter")};
                     },
                     QStringLiteral("Connected")),
                 qPrintable(server.errors()));
        const int port = server.port();
        // A second process connects to the first over plain TCP, and the first passes the request
        // on through the relay. Seeing the board's version proves the whole chain.
        const RunResult reach = runTool({QStringLiteral("--kelbTcp"), QStringLiteral("127.0.0.1:%1").arg(port),
                                         QStringLiteral("--queryDeviceFwParams")});
        // Stops the server before the check, which would otherwise leave the function first on a
        // failure.
        server.stop();
        QVERIFY2((reach.out + reach.err).contains(QLatin1String("FW: V7.01 (VIRTUAL)")),
                 qPrintable(reach.out + reach.err));
    }

private slots:
    void initTestCase()
    {
        QVERIFY(mDir.isValid());
        mRelay = new TcpRelay(this);
        // The system picks the port while the relay listens, so parallel
        // suites cannot take it in between.
        QVERIFY(mRelay->start(QHostAddress(QHostAddress::LocalHost), 0));
        mRelayPort = mRelay->serverPort();
    }

    void friendTools()
    {
        const RunResult id = runTool({QStringLiteral("--hubFriendId")});
        QCOMPARE(id.code, 0);
        QVERIFY2(id.err.contains(QLatin1String(kFriendIdPrefix)), qPrintable(id.err));
        QVERIFY(id.err.contains(QLatin1String("check code:")));

        // Only lends its certificate, secret and fingerprint. This test neither opens it nor joins
        // it to the relay, so accepting an invite has to work without reaching the board.
        HubBoard board;
        HubPairing p;
        p.name = QStringLiteral("Lent");
        p.cert = board.certPem;
        p.secret = board.secret;
        p.relayHost = QStringLiteral("127.0.0.1");
        p.relayPort = mRelayPort;
        const QString invite = inviteFromPairing(p);
        // Losing the last 30 characters must be noticed as a damaged invite, not stored as a
        // pairing.
        const RunResult truncated = runTool({QStringLiteral("--hubAcceptInvite"), invite.left(invite.size() - 30)});
        QCOMPARE(truncated.code, 225);
        const RunResult accepted = runTool({QStringLiteral("--hubAcceptInvite"), invite});
        QCOMPARE(accepted.code, 0);
        // The code printed by the program has to equal the one computed here from the board's own
        // fingerprint, so that two people can compare them.
        QVERIFY2(accepted.err.contains(QStringLiteral("Accepted an invite to Lent at 127.0.0.1 -- the board's check "
                                                      "code is %1")
                                           .arg(checkCodeText(board.fingerprint()))),
                 qPrintable(accepted.err));
    }

    // The order matters: pairing stores the name and relay that each later --kelbHub run looks up.
    void pairInviteAndReach()
    {
        HubBoard board;
        QVERIFY(board.openPty());
        const RunResult pair = runTool({QStringLiteral("--kelbPort"), board.ptyName(), QStringLiteral("--hubPair"),
                                        QStringLiteral("Scooter"), QStringLiteral("--hubRelay"), relayArg()});
        QVERIFY2(pair.code == 0, qPrintable(pair.err));
        QVERIFY2(pair.err.contains(QStringLiteral("Paired: Paired with Scooter. (%1)")
                                       .arg(QString::fromLatin1(board.fingerprint().toHex()))),
                 qPrintable(pair.err));
        QCOMPARE(board.tools.size(), 1);

        // An invite for something that is not a friend ID.
        const RunResult invite = runTool({QStringLiteral("--kelbPort"), board.ptyName(), QStringLiteral("--hubInvite"),
                                          QStringLiteral("not-a-friend-id"), QStringLiteral("--hubRelay"), relayArg()});
        QCOMPARE(invite.code, 224);
        QVERIFY2(invite.err.contains(QLatin1String("Invite failed: no answer")), qPrintable(invite.err));

        // Through the relay and TLS to the board's simulator.
        QVERIFY(board.joinRelay(QStringLiteral("127.0.0.1"), quint16(mRelayPort)));
        // The name is given in lower case although it was paired as Scooter.
        const RunResult reach = runTool(
            {QStringLiteral("--kelbHub"), QStringLiteral("scooter"), QStringLiteral("--queryDeviceFwParams")});
        QVERIFY2(reach.code == 0, qPrintable(reach.err));
        QVERIFY2((reach.out + reach.err).contains(QLatin1String("FW: V7.01 (VIRTUAL)")),
                 qPrintable(reach.out + reach.err));
        QVERIFY(board.isSecure());

        // A failed check inside a helper ends only that helper. The failure is recorded, and the
        // next helper still runs.
        haBridgeThroughRelay(board);
        desktopThroughRelay(board);
        tcpServerThroughRelay(board);

        const RunResult unknown
            = runTool({QStringLiteral("--kelbHub"), QStringLiteral("nobody"), QStringLiteral("--queryDeviceFwParams")});
        // Here an unknown name ends the run with an error, unlike the desktop run, which goes on
        // and exits with 0.
        QCOMPARE(unknown.code, 231);
        QVERIFY2(unknown.err.contains(QLatin1String("no paired device matches \"nobody\". Paired: \"")),
                 qPrintable(unknown.err));
    }

    // The relay is given as in a proper pairing, so the connection by TCP is what the program
    // refuses.
    void pairingRefusedOverTcp()
    {
        FakeBoard board;
        QVERIFY(board.listen());
        board.setReply(COMM_GET_FW_VERSION, kelbtest::fwReply(7, 1));
        const RunResult r
            = runTool({QStringLiteral("--kelbTcp"), QStringLiteral("127.0.0.1:%1").arg(board.port()),
                       QStringLiteral("--hubPair"), QStringLiteral("X"), QStringLiteral("--hubRelay"), relayArg()});
        QCOMPARE(r.code, 233);
        QVERIFY2(r.err.contains(QLatin1String("Pairing did not finish.")), qPrintable(r.err));
        QVERIFY(r.err.contains(QLatin1String("Pair over USB or Bluetooth.")));
    }
};

QTEST_GUILESS_MAIN(TestCliHub)
#include "tst_cli_hub.moc"
