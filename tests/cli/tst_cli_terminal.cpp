#include "commands.h"
#include "fakeboard.h"
#include "fakeflash.h"
#include "kbytearray.h"
#include "printcollector.h"
#include "toolrun.h"

#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimer>
#include <QtTest/QtTest>

namespace {

QByteArray payload(int id, const QByteArray &body = QByteArray())
{
    return QByteArray(1, char(id)) + body;
}

QByteArray printed(const char *text)
{
    return payload(COMM_PRINT, QByteArray(text));
}

} // namespace

// The network status, CAN scan and terminal jobs of the built program
// against the simulated controller and scripted boards, and the collection
// of printed text they rest on.
class TestCliTerminal : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void againstTheSimulator();
    void boardAnswers();
    void lateAndMissingAnswers();
    void everyRequestForwarded();
    void collectionStops_data();
    void collectionStops();

private:
    QString address(const FakeBoard &board) const { return QStringLiteral("127.0.0.1:%1").arg(board.port()); }
    QProcessEnvironment quickEnv() const
    {
        QProcessEnvironment env = mEnv;
        env.insert(QStringLiteral("KT_TERMINAL_QUIET_MS"), QStringLiteral("700"));
        return env;
    }

    QTemporaryDir mDir;
    QProcessEnvironment mEnv;
    toolrun::SimBoard mSim;
};

void TestCliTerminal::initTestCase()
{
    QVERIFY(mDir.isValid());
    mEnv = toolrun::environment(mDir);
    QVERIFY(mSim.start(mEnv, mDir.filePath(QStringLiteral("sim"))));
}

// The simulator, on its serial link, has no network status and nobody else
// on its bus; a failed step keeps its code when later ones succeed.
void TestCliTerminal::againstTheSimulator()
{
    const toolrun::Result r = toolrun::run(quickEnv(),
                                           {QStringLiteral("--kelbPort"), mSim.pty(), QStringLiteral("--netStatus"),
                                            QStringLiteral("--canScan"), QStringLiteral("3"),
                                            QStringLiteral("--terminalCmd"), QStringLiteral("faults")});
    QCOMPARE(r.code, -64);
    QVERIFY2(r.err.contains(
                 QStringLiteral("No network status: the device isn't a KELB Vorarir, or its firmware predates it.")),
             qPrintable(r.err));
    QCOMPARE(r.out, QStringLiteral("(none)\n(none)\n(none)\nNo faults registered since startup\n"));
}

void TestCliTerminal::boardAnswers()
{
    FakeBoard board;
    QVERIFY(board.listen());
    FakeFlash flash(&board);
    // The oldest form of the reply: the command id alone.
    board.setReply(COMM_GET_NET_STATUS, payload(COMM_GET_NET_STATUS));
    board.setReply(COMM_PING_CAN, payload(COMM_PING_CAN, QByteArray::fromHex("0511")));
    board.setReplies(
        COMM_SEND_TERMINAL_CMD,
        {FakeBoard::Reply::payload(printed("one")), FakeBoard::Reply::payload(printed("tw\x1b[2Jo"), 200)});

    const toolrun::Result r
        = toolrun::run(quickEnv(),
                       {QStringLiteral("--kelbTcp"), address(board), QStringLiteral("--terminalCmd"),
                        QStringLiteral("hw_status"), QStringLiteral("--canScan"), QStringLiteral("--netStatus")});
    QVERIFY2(r.code == 0, qPrintable(r.err));
    // The board's escape sequence reaches the terminal as text.
    QCOMPARE(r.out, QStringLiteral("WiFi: off, not connected\nHub: no session\nModem: none\n5 17\none\ntw?[2Jo\n"));
    QCOMPARE(board.received(COMM_SEND_TERMINAL_CMD).first(), payload(COMM_SEND_TERMINAL_CMD, "hw_status"));
}

void TestCliTerminal::lateAndMissingAnswers()
{
    FakeBoard board;
    QVERIFY(board.listen());
    FakeFlash flash(&board);
    // Arrives while the terminal job collects, long after its own wait ended.
    board.setReply(COMM_GET_NET_STATUS, FakeBoard::Reply::payload(payload(COMM_GET_NET_STATUS), 4000));
    board.setSilent(COMM_SEND_TERMINAL_CMD);

    const toolrun::Result r = toolrun::run(mEnv,
                                           {QStringLiteral("--kelbTcp"), address(board), QStringLiteral("--netStatus"),
                                            QStringLiteral("--terminalCmd"), QStringLiteral("faults")});
    QCOMPARE(r.code, -22);
    QVERIFY(r.err.contains(QStringLiteral("No network status:")));
    QVERIFY2(r.err.contains(QStringLiteral("No terminal output received.")), qPrintable(r.err));
    QVERIFY(r.out.isEmpty());
}

void TestCliTerminal::everyRequestForwarded()
{
    FakeBoard board;
    QVERIFY(board.listen());
    FakeFlash flash(&board);
    flash.setCanNodes({{5, QStringLiteral("HW60")}});
    // Board 5 keeps a card with one file and answers the ping; it has no
    // network status and its terminal stays silent.
    board.setHandler(COMM_FORWARD_CAN, [&flash](const QByteArray &request) -> QList<FakeBoard::Reply> {
        if (request.size() < 3 || request.at(1) != 5) {
            return {};
        }
        const int id = quint8(request.at(2));
        KByteArray in(request.mid(3));
        KByteArray out;
        out.appendUint8(quint8(id));
        switch (id) {
        case COMM_GET_FW_VERSION:
            return flash.answer(request);
        case COMM_FILE_LIST:
            out.appendUint8(0);
            break;
        case COMM_FILE_MKDIR:
            out.appendUint8(1);
            break;
        case COMM_FILE_READ: {
            in.popFrontString();
            const qint32 offset = in.popFrontInt32();
            out.appendInt32(offset);
            out.appendInt32(3);
            out.append(QByteArray("abc").mid(offset));
            break;
        }
        case COMM_FILE_WRITE:
            in.popFrontString();
            out.appendInt32(in.popFrontInt32());
            out.appendUint8(1);
            break;
        case COMM_PING_CAN:
            out.appendUint8(7);
            break;
        default:
            return {};
        }
        return {FakeBoard::Reply::payload(out)};
    });

    const QString local = mDir.filePath(QStringLiteral("fwd.csv"));
    QFile f(local);
    QVERIFY(f.open(QIODevice::WriteOnly) && f.write("xyz") == 3);
    f.close();
    const QString copy = mDir.filePath(QStringLiteral("fwd-copy.csv"));

    const toolrun::Result r = toolrun::run(
        quickEnv(),
        {QStringLiteral("--kelbTcp"), address(board), QStringLiteral("--canFwd"), QStringLiteral("5"),
         QStringLiteral("--listSdCard"), QStringLiteral("/"), QStringLiteral("--readFileFromSdCard"), "/abc:" + copy,
         QStringLiteral("--writeFileToSdCard"), local + ":/d", QStringLiteral("--netStatus"),
         QStringLiteral("--canScan"), QStringLiteral("--terminalCmd"), QStringLiteral("faults")});
    // The network status failed first; the terminal's code comes later.
    QCOMPARE(r.code, -22);
    QVERIFY2(!r.err.contains(QStringLiteral("Could not read firmware version over CAN")), qPrintable(r.err));
    QCOMPARE(r.out, QStringLiteral("7\n"));
    QFile c(copy);
    QVERIFY(c.open(QIODevice::ReadOnly));
    QCOMPARE(c.readAll(), QByteArray("abc"));

    for (int id : {COMM_FILE_LIST, COMM_FILE_READ, COMM_FILE_MKDIR, COMM_FILE_WRITE, COMM_GET_NET_STATUS, COMM_PING_CAN,
                   COMM_SEND_TERMINAL_CMD}) {
        QCOMPARE(board.receivedCount(id), 0);
        bool wrapped = false;
        for (const QByteArray &req : board.received(COMM_FORWARD_CAN)) {
            wrapped = wrapped || (req.size() >= 3 && req.at(1) == 5 && quint8(req.at(2)) == id);
        }
        QVERIFY2(wrapped, qPrintable(QStringLiteral("command %1 never went to CAN id 5").arg(id)));
    }
}

void TestCliTerminal::collectionStops_data()
{
    QTest::addColumn<int>("limitMs");
    QTest::addColumn<qsizetype>("maxChars");
    QTest::addColumn<bool>("capped");
    QTest::newRow("size cap") << 60000 << qsizetype(5000) << true;
    QTest::newRow("time limit") << 300 << PrintCollector::kMaxChars << false;
}

// A board that never stops printing: the collection still ends, with what
// came so far.
void TestCliTerminal::collectionStops()
{
    QFETCH(int, limitMs);
    QFETCH(qsizetype, maxChars);
    QFETCH(bool, capped);

    Commands commands;
    const auto printLine = [&commands]() {
        QByteArray text = printed("0123456789012345678901234567890123456789");
        commands.processPacket(text);
    };
    // A line a millisecond: far from the size cap within the time limit,
    // where a line each event-loop turn reached 8 MiB in about 300 ms.
    QTimer flood;
    flood.setTimerType(Qt::PreciseTimer);
    flood.setInterval(1);
    connect(&flood, &QTimer::timeout, &commands, printLine);
    bool wasCapped = !capped;
    // The first line comes with the request, so a busy machine that runs the
    // flood's timer late still has something collected by the time limit.
    const QString out = PrintCollector::collect(
        &commands, &Commands::printReceived,
        [&]() {
            printLine();
            flood.start();
        },
        60000, &wasCapped, limitMs, maxChars);
    flood.stop();

    QCOMPARE(wasCapped, capped);
    QVERIFY(out.startsWith(QStringLiteral("0123456789012345678901234567890123456789\n")));
    QVERIFY(out.endsWith(QLatin1Char('\n')));
    QVERIFY(out.size() <= maxChars);
}

QTEST_GUILESS_MAIN(TestCliTerminal)
#include "tst_cli_terminal.moc"
