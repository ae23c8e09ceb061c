/*
 * Has the tool read the motor configuration from a simulated board through a proxy that trickles
 * bytes both ways, and checks that the run succeeds with the configuration in its output file. The
 * board and proxy live in this process and move bytes on socket signals and timer ticks, so they
 * depend on an event loop turning while the tool runs. Each test row builds a new board and proxy,
 * and the proxy must be listening before its address is read. One temporary directory is shared by
 * the rows.
 */
#include "simpeer.h"
#include "toolrun.h"

#include <QtCore/QTemporaryDir>
#include <QtCore/QTimer>
#include <QtNetwork/QTcpServer>
#include <QtNetwork/QTcpSocket>
#include <QtTest/QtTest>

namespace {

// Loopback TCP between the tool and the board that carries bytes at a weak
// radio link's rate, both ways, in small pieces; after the board's first
// bytes it can put false starts on the tool's side.
class SlowProxy : public QObject
{
public:
    SlowProxy(quint16 boardPort, int bytesPerSecond, const QByteArray &afterFirst)
        : mBoardPort(boardPort)
        , mPieceLen(std::max(1, bytesPerSecond / 50))
        , mAfterFirst(afterFirst)
    {
        // The tool's socket owns the board socket and the timer as children, and its destruction
        // frees the buffers the lambdas share. One deleteLater on it therefore ends the whole
        // connection.
        connect(&mServer, &QTcpServer::newConnection, this, [this]() {
            QTcpSocket *tool = mServer.nextPendingConnection();
            auto *board = new QTcpSocket(tool);
            auto *toBoard = new QByteArray;
            auto *toTool = new QByteArray;
            auto *first = new bool(true);
            auto *pace = new QTimer(tool);
            connect(tool, &QObject::destroyed, [toBoard, toTool, first]() {
                delete toBoard;
                delete toTool;
                delete first;
            });
            connect(tool, &QTcpSocket::readyRead, tool, [tool, toBoard]() { *toBoard += tool->readAll(); });
            connect(board, &QTcpSocket::readyRead, tool, [this, board, toTool, first]() {
                *toTool += board->readAll();
                // The extra bytes follow whatever the first read from the board delivered and are
                // paced like the rest: 300 bytes at 1000 B/s take 15 ticks, about 300 ms.
                if (*first) {
                    *first = false;
                    *toTool += mAfterFirst;
                }
            });
            // 20 ms a piece: the rate in pieces of a fiftieth of it.
            connect(pace, &QTimer::timeout, tool, [this, tool, board, toBoard, toTool]() {
                // The tool may send before the connection to the board is up; its bytes wait in
                // the buffer until then.
                if (board->state() == QAbstractSocket::ConnectedState && !toBoard->isEmpty()) {
                    board->write(toBoard->left(mPieceLen));
                    toBoard->remove(0, mPieceLen);
                }
                if (!toTool->isEmpty()) {
                    tool->write(toTool->left(mPieceLen));
                    toTool->remove(0, mPieceLen);
                }
            });
            pace->start(20);
            connect(tool, &QTcpSocket::disconnected, board, &QTcpSocket::disconnectFromHost);
            connect(board, &QTcpSocket::disconnected, tool, &QTcpSocket::disconnectFromHost);
            connect(tool, &QTcpSocket::disconnected, tool, &QObject::deleteLater);
            board->connectToHost(QHostAddress::LocalHost, mBoardPort);
        });
    }

    bool listen() { return mServer.listen(QHostAddress::LocalHost, 0); }
    QString address() const { return QStringLiteral("127.0.0.1:%1").arg(mServer.serverPort()); }

private:
    QTcpServer mServer;
    quint16 mBoardPort;
    // Bytes per tick in each direction: 1000 B/s gives 20. Rates under 50 still move one byte, so
    // 50 B/s is the slowest possible.
    int mPieceLen;
    QByteArray mAfterFirst;
};

}

// A job over a link as slow as a weak radio link: every reply takes longer
// to arrive than a stalled frame may pause, and still arrives whole.
class TestCliSlowLink : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir mDir;

private slots:
    void initTestCase()
    {
        QVERIFY(mDir.isValid());
        // Set in this process's own environment, since the simulated board runs here, and before
        // the first one is built.
        qputenv("XDG_DATA_HOME", mDir.filePath(QStringLiteral("sim")).toLocal8Bit());
    }

    void configurationOverASlowLink_data()
    {
        QTest::addColumn<int>("bytesPerSecond");
        QTest::addColumn<QByteArray>("afterFirst");
        QTest::newRow("1 kB/s") << 1000 << QByteArray();
        QTest::newRow("1 kB/s, 100 false starts after the first reply")
            << 1000 << QByteArray::fromHex("032710").repeated(100);
    }
    void configurationOverASlowLink()
    {
        QFETCH(int, bytesPerSecond);
        QFETCH(QByteArray, afterFirst);
        SimPeer peer;
        QVERIFY(peer.listenTcp());
        SlowProxy proxy(peer.tcpPort(), bytesPerSecond, afterFirst);
        QVERIFY(proxy.listen());
        const QString got = mDir.filePath(QStringLiteral("got.xml"));
        // Both rows write to this path; a file left by the first would satisfy the content check
        // of the second.
        QFile::remove(got);
        const toolrun::Result r
            = toolrun::run(toolrun::environment(mDir),
                           {QStringLiteral("--kelbTcp"), proxy.address(), QStringLiteral("--getMcConf"), got}, 60000);
        QVERIFY2(r.code == 0, qPrintable(QString::number(r.code) + QLatin1Char('\n') + r.err + r.out));
        QVERIFY(toolrun::readFile(got).contains("<l_current_max>"));
    }
};

QTEST_GUILESS_MAIN(TestCliSlowLink)
#include "tst_cli_slowlink.moc"
