/*
 * Runs the tool as a child process against a simulated board, with a proxy in between that adds
 * junk to the board's replies. Each data row pairs one job with one kind of junk. The test first
 * puts a script on the board over a direct connection, then runs the job through the proxy, then
 * reads the board back directly, so that only the job under test meets the junk. The proxy records
 * which reply kinds it spoiled, and the test checks that record, so a run that met no junk cannot
 * pass.
 */
#include "commands.h"
#include "packagefiles.h"
#include "packet.h"
#include "simpeer.h"
#include "toolrun.h"

#include <QtCore/QRandomGenerator>
#include <QtCore/QSet>
#include <QtCore/QTemporaryDir>
#include <QtNetwork/QTcpServer>
#include <QtNetwork/QTcpSocket>
#include <QtTest/QtTest>

using toolrun::readFile;
using toolrun::writeFile;

namespace {

// Loopback TCP between the tool and the board that spoils the board's side:
// what the tool sends passes as it is, each reply of the board passes whole,
// and the first reply of each kind (command id) is followed by junk.
class SpoilingProxy : public QObject
{
public:
    SpoilingProxy(quint16 boardPort, const QByteArray &junk)
        : mBoardPort(boardPort)
        , mJunk(junk)
    {
        connect(&mServer, &QTcpServer::newConnection, this, [this]() {
            QTcpSocket *tool = mServer.nextPendingConnection();
            // The board socket and the packet parser are children of the tool's socket, so its
            // deleteLater below takes the whole connection with it. The set is no QObject and is
            // freed by the destroyed handler.
            auto *board = new QTcpSocket(tool);
            auto *replies = new Packet(tool);
            auto *spoiled = new QSet<int>();
            connect(tool, &QObject::destroyed, [spoiled]() { delete spoiled; });
            connect(tool, &QTcpSocket::readyRead, board, [tool, board]() { board->write(tool->readAll()); });
            // TCP may split or join replies, so the bytes go through a Packet, which hands on one
            // payload at a time. Junk written between raw chunks could land inside a reply.
            connect(board, &QTcpSocket::readyRead, replies,
                    [board, replies]() { replies->processData(board->readAll()); });
            connect(replies, &Packet::packetReceived, tool, [this, tool, spoiled](QByteArray &payload) {
                QByteArray frame;
                Packet framer;
                // The signal is delivered directly, during sendPacket, so the frame is filled by
                // the time it is written to the tool.
                connect(&framer, &Packet::dataToSend, [&frame](QByteArray &f) { frame = f; });
                framer.sendPacket(payload);
                tool->write(frame);
                const int id = quint8(payload.at(0));
                // The set belongs to one connection, so a tool that reconnects meets the junk
                // again, while spoiledKinds gathers the ids of all connections.
                if (!spoiled->contains(id)) {
                    spoiled->insert(id);
                    spoiledKinds.insert(id);
                    tool->write(mJunk);
                }
            });
            connect(tool, &QTcpSocket::disconnected, board, &QTcpSocket::disconnectFromHost);
            connect(board, &QTcpSocket::disconnected, tool, &QTcpSocket::disconnectFromHost);
            connect(tool, &QTcpSocket::disconnected, tool, &QObject::deleteLater);
            // What the tool sends before the board's side is up waits in the
            // socket's buffer.
            board->connectToHost(QHostAddress::LocalHost, mBoardPort);
            // Bytes that came before readyRead was connected raise no signal of their own, so they
            // are passed on here. This has to follow connectToHost: an unconnected socket refuses
            // writes.
            board->write(tool->readAll());
        });
    }

    // Port 0 lets the system pick a free port, so address() is meaningful only after this has
    // succeeded.
    bool listen() { return mServer.listen(QHostAddress::LocalHost, 0); }
    QString address() const { return QStringLiteral("127.0.0.1:%1").arg(mServer.serverPort()); }

    // The kinds of reply that junk followed, over every connection.
    QSet<int> spoiledKinds;

private:
    QTcpServer mServer;
    quint16 mBoardPort;
    QByteArray mJunk;
};

}

// Junk from the board after a reply (a start byte announcing a frame that
// never comes, or random bytes) costs the tool that one reply's wait, not
// the job: every writing and reading job still finishes, and the board ends
// up holding what the job said.
class TestCliStrayReplies : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir mDir;

    // The proxy works on this thread's event loop, so it forwards only while the run lets events
    // be processed.
    toolrun::Result tool(const QStringList &args) { return toolrun::run(toolrun::environment(mDir), args, 90000); }

    static QString direct(const SimPeer &peer) { return QStringLiteral("127.0.0.1:%1").arg(peer.tcpPort()); }

private slots:
    void initTestCase()
    {
        QVERIFY(mDir.isValid());
        // This process's own data directory moves under mDir too, and has to do so before the
        // first SimPeer is made in it.
        qputenv("XDG_DATA_HOME", mDir.filePath(QStringLiteral("sim")).toLocal8Bit());
    }

    void jobsOutlastJunk_data()
    {
        QTest::addColumn<QString>("job");
        QTest::addColumn<QByteArray>("junk");
        // A start byte and a two-byte length: 0x2710 is 10000, so a reader that believes it waits
        // for 10000 bytes.
        const QByteArray header = QByteArray::fromHex("032710");
        for (const char *job : {"--uploadLisp", "--installPkg", "--getMcConf", "--setMcConf"}) {
            // The seed comes from the job's name and not from the clock, so each job has its own
            // noise and a failing row can be run again with the same bytes.
            QRandomGenerator random{quint32(qHash(QByteArray(job)))};
            QByteArray noise(4096, '\0');
            for (char &c : noise) {
                c = char(random.bounded(256));
            }
            QTest::addRow("%s, a header of 10000 bytes", job) << QString::fromLatin1(job) << header;
            QTest::addRow("%s, 4 KiB of random bytes", job) << QString::fromLatin1(job) << noise;
        }
    }
    void jobsOutlastJunk()
    {
        QFETCH(QString, job);
        QFETCH(QByteArray, junk);
        SimPeer peer;
        QVERIFY(peer.listenTcp());
        SpoilingProxy proxy(peer.tcpPort(), junk);
        QVERIFY(proxy.listen());
        const QStringList viaProxy{QStringLiteral("--kelbTcp"), proxy.address()};
        const QStringList straight{QStringLiteral("--kelbTcp"), direct(peer)};

        // An earlier script, so that an upload has something to put back.
        const QString earlier = mDir.filePath(QStringLiteral("earlier.lisp"));
        QVERIFY(writeFile(earlier, "(def earlier \"" + QByteArray(700, 'e') + "\")\n"));
        toolrun::Result r = tool(straight + QStringList{QStringLiteral("--uploadLisp"), earlier});
        QVERIFY2(r.code == 0, qPrintable(r.err));

        QStringList args;
        QByteArray expectScript;
        QString set;
        if (job == QLatin1String("--uploadLisp")) {
            const QString newer = mDir.filePath(QStringLiteral("newer.lisp"));
            QVERIFY(writeFile(newer, "(def newer \"" + QByteArray(1900, 'n') + "\")\n"));
            args = {job, newer};
            // The text stops before the closing quote. The check further down looks for these 1912
            // bytes in a row, 12 of opening and 1900 of filling.
            expectScript = "(def newer \"" + QByteArray(1900, 'n');
        } else if (job == QLatin1String("--installPkg")) {
            const QString path = mDir.filePath(QStringLiteral("lambda.kelbpkg"));
            QVERIFY(
                packagefiles::write(path, QStringLiteral("Lambda"), "(def lambda \"" + QByteArray(1500, 'l') + "\")"));
            args = {job, path, QStringLiteral("--replacePkgs")};
            expectScript = "(def lambda \"" + QByteArray(1500, 'l');
        } else if (job == QLatin1String("--getMcConf")) {
            const QString got = mDir.filePath(QStringLiteral("got.xml"));
            // Rows share mDir, so a file left by the row before would pass the check even if this
            // run wrote nothing.
            QFile::remove(got);
            args = {job, got};
        } else {
            const QString got = mDir.filePath(QStringLiteral("start.xml"));
            r = tool(straight + QStringList{QStringLiteral("--getMcConf"), got});
            QVERIFY2(r.code == 0, qPrintable(r.err));
            QByteArray xml = readFile(got);
            const QByteArray from = "<l_current_max>";
            const qsizetype at = xml.indexOf(from);
            QVERIFY(at >= 0);
            // Replaces what stands between the opening tag and the next '<'. With the tag at 100
            // and a value of two characters, the value starts at 115, the next '<' is at 117, and
            // 117 - 100 - 15 gives the 2 characters to replace.
            xml.replace(at + from.size(), xml.indexOf('<', at + from.size()) - at - from.size(), "41.5");
            set = mDir.filePath(QStringLiteral("set.xml"));
            QVERIFY(writeFile(set, xml));
            args = {job, set};
        }

        r = tool(viaProxy + args);
        QVERIFY2(r.code == 0, qPrintable(QString::number(r.code) + QLatin1Char('\n') + r.err + r.out));
        QVERIFY(proxy.spoiledKinds.contains(COMM_GET_FW_VERSION));
        // The firmware version is one kind; a second shows that junk also followed a reply beyond
        // it.
        QVERIFY(proxy.spoiledKinds.size() >= 2);

        if (!expectScript.isEmpty()) {
            QVERIFY2((r.out + r.err)
                         .contains(job == QLatin1String("--uploadLisp") ? QStringLiteral("LispBM upload OK!")
                                                                        : QStringLiteral("Package install OK!")),
                     qPrintable(r.err));
            const QString back = mDir.filePath(QStringLiteral("back.lisp"));
            QFile::remove(back);
            r = tool(straight + QStringList{QStringLiteral("--downloadLisp"), back});
            QVERIFY2(r.code == 0, qPrintable(r.err));
            QVERIFY(readFile(back).contains(expectScript));
        } else if (job == QLatin1String("--getMcConf")) {
            QVERIFY(readFile(args.at(1)).contains("<l_current_max>"));
        } else {
            const QString back = mDir.filePath(QStringLiteral("back.xml"));
            r = tool(straight + QStringList{QStringLiteral("--getMcConf"), back});
            QVERIFY2(r.code == 0, qPrintable(r.err));
            // Without the closing tag, a value written with more decimals, such as 41.50, matches
            // as well.
            QVERIFY(readFile(back).contains("<l_current_max>41.5"));
        }
    }
};

QTEST_GUILESS_MAIN(TestCliStrayReplies)
#include "tst_cli_strayreplies.moc"
