/*
 * Runs whole pairings and invites against a scripted board and checks what the caller is told,
 * what the board was sent and what is stored. A Run joins the board, a Link that carries bytes
 * between its terminal and the Commands object, and the session under test, whose signals it
 * records. A test scripts the board first, then starts the session, then calls waitFinished(),
 * which runs the event loop that the serial traffic depends on. The client identity is shared by
 * the tests, while the pairings file is removed before each one.
 */
#include "commands.h"
#include "friendids.h"
#include "hubboard.h"
#include "hubidentity.h"
#include "hubpairings.h"
#include "hubpairingsession.h"
#include "packet.h"
#include "simpeer.h"

#include <QtCore/QTemporaryDir>
#include <QtSerialPort/QSerialPort>
#include <QtTest/QtTest>

#include <memory>

// The pairing and invite dialogue with the scripted hub board over a
// pseudo-terminal, through the protocol object as the program uses it.
class TestHubPairingSession : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir mHome;
    // Created once in initTestCase() and owned by this object through its QObject parent.
    HubIdentity *mIdentity = nullptr;

    // The protocol object on a serial port opened on the board's terminal.
    struct Link
    {
        QSerialPort port;
        Packet packet;
        Commands commands;

        // Received bytes go from port to packet to commands, and requests take the same way back.
        // A read may bring part of a packet or several, so only packetReceived marks a whole
        // message.
        explicit Link(const QString &path)
        {
            port.setPortName(path);
            port.open(QIODevice::ReadWrite);
            QObject::connect(&port, &QSerialPort::readyRead, &port, [this] { packet.processData(port.readAll()); });
            QObject::connect(&packet, &Packet::packetReceived, &commands,
                             [this](QByteArray &p) { commands.processPacket(p); });
            QObject::connect(&commands, &Commands::dataToSend, &packet,
                             [this](QByteArray &d) { packet.sendPacket(d); });
            QObject::connect(&packet, &Packet::dataToSend, &port, [this](QByteArray &d) { port.write(d); });
        }
    };

    // Members are destroyed in reverse order, so the session and the link go before the board
    // whose terminal they use.
    struct Run
    {
        HubBoard board;
        std::unique_ptr<Link> link;
        HubPairings pairings;
        HubPairingSession session;
        QStringList events;
        bool ok = false;
        QString message;
        QString fingerprint;
        QString invite;

        // The terminal must be open before the link can open it by name, which is why the link is
        // created here. The slots are connected before a test calls start(), so a signal emitted
        // from inside start() is recorded too.
        Run()
        {
            board.openPty();
            link = std::make_unique<Link>(board.ptyName());
            pairings.load();
            // Kept well below the 10 seconds of waitFinished(), so that a silent step is reported
            // by the session and not by the wait.
            session.stepTimeoutMs = 2000;
            QObject::connect(&session, &HubPairingSession::progress, &session,
                             [this](const QString &m) { events.append(QStringLiteral("progress: ") + m); });
            QObject::connect(&session, &HubPairingSession::paired, &session, [this](const QString &h, int p) {
                events.append(QStringLiteral("paired %1:%2").arg(h).arg(p));
            });
            QObject::connect(&session, &HubPairingSession::finished, &session,
                             [this](bool o, const QString &m, const QString &f) {
                                 events.append(QStringLiteral("finished"));
                                 ok = o;
                                 message = m;
                                 fingerprint = f;
                             });
            QObject::connect(&session, &HubPairingSession::inviteReady, &session,
                             [this](const QString &text, const QString &) { invite = text; });
        }
        // Processes events until finished has been recorded, and returns at once if it already
        // has. Gives false after 10 seconds.
        bool waitFinished()
        {
            return QTest::qWaitFor([this] { return events.contains(QStringLiteral("finished")); }, 10000);
        }
    };

private slots:
    // The environment is set before anything is loaded, so paths derived from these variables fall
    // in the temporary directory and not in the user's own.
    void initTestCase()
    {
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(mHome.filePath(QStringLiteral("config"))));
        qputenv("XDG_DATA_HOME", QFile::encodeName(mHome.filePath(QStringLiteral("data"))));
        QCoreApplication::setApplicationName(QStringLiteral("tst_hubpairingsession"));
        mIdentity = new HubIdentity(this);
        QVERIFY(mIdentity->load());
    }

    // Qt Test calls this before each test function and each data row, so no row sees pairings
    // stored by an earlier one.
    void init() { QFile::remove(HubPairings::filePath()); }

    void pairsAndStores()
    {
        Run r;
        r.board.hasIdentity = false;
        QVERIFY(r.session.start(&r.link->commands, mIdentity, &r.pairings, QStringLiteral("Scooter"),
                                QStringLiteral("relay.example"), 65103, false));
        // A second start() during a run is refused and must leave the first undisturbed: the
        // results below still name Scooter.
        QVERIFY(!r.session.start(&r.link->commands, mIdentity, &r.pairings, QStringLiteral("Other"),
                                 QStringLiteral("relay.example"), 65103, false));
        QVERIFY(r.waitFinished());
        QVERIFY2(r.ok, qPrintable(r.message));
        QCOMPARE(r.message, QStringLiteral("Paired with Scooter."));
        QCOMPARE(r.fingerprint, QString::fromLatin1(r.board.fingerprint().toHex()));
        // The paired signal has to come before finished, with no progress between or after them.
        QCOMPARE(r.events.mid(r.events.size() - 2),
                 (QStringList{QStringLiteral("paired relay.example:65103"), QStringLiteral("finished")}));
        QVERIFY(r.events.contains(QStringLiteral("progress: The device has no identity yet. Generating one...")));

        // The board lists this installation; the store has the board.
        QCOMPARE(r.board.tools.size(), 1);
        QCOMPARE(hubCertFingerprint(r.board.tools.at(0).certPem), hubCertFingerprint(mIdentity->certPem));
        // A separate object reads the file, which proves that the pairing was saved and not just
        // held in r.pairings.
        HubPairings reread;
        QVERIFY(reread.load());
        const HubPairing stored = reread.find(r.board.fingerprint());
        QVERIFY(stored.isValid());
        QCOMPARE(stored.secret, r.board.secret);
        QCOMPARE(stored.name, QStringLiteral("Scooter"));
        QVERIFY(!stored.isFriend);
    }

    // The certificate from the board in chunks, and the certificate given
    // to it acknowledged in parts.
    void chunks_data()
    {
        QTest::addColumn<int>("offsetOverride");
        QTest::addColumn<QList<int>>("acks");
        QTest::addColumn<QString>("message");
        QTest::newRow("in order") << -1 << QList<int>{} << "Paired with Board.";
        QTest::newRow("out of order") << 400 << QList<int>{} << "The device's certificate arrived out of order.";
        // The count is still 20 after the second part, so the session must give up instead of
        // sending the same bytes for ever.
        QTest::newRow("acks stall") << -1 << QList<int>{20, 20}
                                    << "The device stopped accepting the certificate part way.";
        QTest::newRow("short acks resume") << -1 << QList<int>{100, 300} << "Paired with Board.";
    }
    void chunks()
    {
        QFETCH(int, offsetOverride);
        QFETCH(QList<int>, acks);
        QFETCH(QString, message);
        Run r;
        // A 1200-byte certificate: the PEM preceded by explanatory text.
        QByteArray padded = QByteArray(1200 - r.board.certPem.size() - 1, 'x') + '\n' + r.board.certPem;
        // For a PEM of P bytes this is 1200 - P - 1 filler bytes, a newline and the P bytes. The
        // newline keeps the PEM header at the start of a line.
        QCOMPARE(padded.size(), 1200);
        r.board.certOverride = padded;
        r.board.certOffsetOverride = offsetOverride;
        r.board.ackScript = acks;
        QVERIFY(r.session.start(&r.link->commands, mIdentity, &r.pairings, QStringLiteral("Board"),
                                QStringLiteral("relay.example"), 65103, false));
        QVERIFY(r.waitFinished());
        QCOMPARE(r.message, message);
        // 1200 bytes are asked for in steps of 500, leaving 200 for the last. The stalled row must
        // pass this too, as its failure comes after the board's certificate has been read.
        if (offsetOverride < 0) {
            QCOMPARE(r.board.certOffsetsAsked, (QList<int>{0, 500, 1000}));
        }
        if (acks == QList<int>{100, 300}) {
            // Each chunk starts where the board's count says.
            QList<int> offsets;
            for (const QByteArray &p : std::as_const(r.board.provisionRequests)) {
                // Byte 1 is the request number and bytes 2 and 3 the offset, high byte first: 01
                // 2c gives 256 + 44 = 300. The casts keep a byte above 127 from turning negative
                // where char is signed.
                if (quint8(p.at(1)) == 3) {
                    offsets.append((quint8(p.at(2)) << 8) | quint8(p.at(3)));
                }
            }
            QCOMPARE(offsets.mid(0, 3), (QList<int>{0, 100, 300}));
        }
    }

    void refusals_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("message");
        // The session has a text for code 2 but none for code 9, which must still end in a
        // readable message.
        QTest::newRow("crash key 2") << "crash2"
                                     << "The device would not accept the crash-report key: its owner list is full.";
        QTest::newRow("crash key 9") << "crash9"
                                     << "The device would not accept the crash-report key: it gave no reason.";
        QTest::newRow("no identity after generating") << "nogen"
                                                      << "The device could not generate an identity.";
        QTest::newRow("list full")
            << "full"
            << "The device would not accept this computer's certificate. Its list of paired tools may be full.";
        QTest::newRow("cancelled") << "cancel"
                                   << "Pairing cancelled.";
    }
    // Whatever the cause, start() accepts the job, and the failure arrives through finished with
    // an empty fingerprint and nothing stored.
    void refusals()
    {
        QFETCH(QString, setup);
        QFETCH(QString, message);
        Run r;
        if (setup.startsWith(QLatin1String("crash"))) {
            // The last character of the row's setup is the refusal code, so crash9 gives 9. This
            // works for single digits only.
            r.board.crashKeyRefusal = setup.right(1).toInt();
        } else if (setup == QLatin1String("nogen")) {
            r.board.hasIdentity = false;
            r.board.generateWorks = false;
        } else if (setup == QLatin1String("full")) {
            // A limit of zero makes the list full before the first certificate arrives.
            r.board.maxTools = 0;
        }
        QVERIFY(r.session.start(&r.link->commands, mIdentity, &r.pairings, QStringLiteral("Board"),
                                QStringLiteral("relay.example"), 65103, false));
        if (setup == QLatin1String("cancel")) {
            r.session.cancel();
        }
        QVERIFY(r.waitFinished());
        QVERIFY(!r.ok);
        QCOMPARE(r.message, message);
        QVERIFY(r.fingerprint.isEmpty());
        QVERIFY(!r.session.isRunning());
        // init() removed the file before this row, so a record found here would come from the
        // failed run.
        HubPairings reread;
        QVERIFY(reread.load());
        QVERIFY(reread.records().isEmpty());
        // Cancelling a session that has ended must not emit finished a second time.
        r.session.cancel();
        QCOMPARE(r.events.count(QStringLiteral("finished")), 1);
    }

    void silentBoardTimesOut()
    {
        Run r;
        // The hook returns true for requests whose first byte is 160 and adds nothing to the list
        // it is given, so the step timeout has to end the run.
        r.board.peer()->setRequestHook([](const QByteArray &p, QList<QByteArray> &) { return quint8(p.at(0)) == 160; });
        QVERIFY(r.session.start(&r.link->commands, mIdentity, &r.pairings, QStringLiteral("Board"),
                                QStringLiteral("relay.example"), 65103, false));
        QVERIFY(r.waitFinished());
        QCOMPARE(r.message,
                 QStringLiteral("The device did not answer. Firmware older than this feature will not, and "
                                "that is the likeliest reason."));
    }

    // startInvite() gets neither an identity nor a pairing store, so the secret and certificate in
    // the invite have to come from the board.
    void invite()
    {
        Run r;
        // The board needs an owner before it takes an invite. chopped(1) drops the last byte of
        // the PEM, so this entry is not byte for byte the text in mIdentity.
        r.board.tools.append({false, mIdentity->certPem.chopped(1)});
        QByteArray friendCert, friendKey;
        QVERIFY(HubIdentity::makeKeyAndCert(QStringLiteral("friend"), &friendCert, &friendKey));
        QVERIFY(r.session.startInvite(&r.link->commands, friendCert, QStringLiteral("Shared"),
                                      QStringLiteral("relay.example"), 65103));
        QVERIFY(r.waitFinished());
        QVERIFY2(r.ok, qPrintable(r.message));
        QCOMPARE(r.message, QStringLiteral("Your friend can now connect to Shared."));
        const HubPairing read = parseInvite(r.invite);
        QVERIFY(read.isComplete());
        QCOMPARE(read.name, QStringLiteral("Shared"));
        QCOMPARE(read.secret, r.board.secret);
        QCOMPARE(read.fingerprint(), r.board.fingerprint());
        // The new certificate is listed after the owner's and must be marked as a friend, not as a
        // second owner.
        QVERIFY(r.board.tools.last().isFriend);

        // A board that nobody owns yet takes no invite.
        Run lonely;
        QVERIFY(lonely.session.startInvite(&lonely.link->commands, friendCert, QStringLiteral("Shared"),
                                           QStringLiteral("relay.example"), 65103));
        QVERIFY(lonely.waitFinished());
        QCOMPARE(lonely.message,
                 QStringLiteral("This device is not paired with anyone yet. Pair it with your own "
                                "computer or phone first, then invite friends."));
    }
};

// The class is declared in a .cpp with Q_OBJECT, so its moc output has to be included after it.
QTEST_GUILESS_MAIN(TestHubPairingSession)
#include "tst_hubpairingsession.moc"
