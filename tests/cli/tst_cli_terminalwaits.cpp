/*
 * Runs the built tool against a scripted board in this process that answers late or not at all,
 * and checks the exit code and the printed output. One test varies the quiet time given in the
 * environment against the length of the board's silence. The other leaves the first of two CAN
 * pings unanswered. The silences pass in real time, so these tests take seconds each.
 */
#include "commands.h"
#include "fakeboard.h"
#include "fakeflash.h"
#include "toolrun.h"

#include <QtCore/QTemporaryDir>
#include <QtTest/QtTest>

// The terminal and CAN scan jobs waiting out the board's long silences: the
// quiet time that KT_TERMINAL_QUIET_MS sets, and the ping that Commands gives
// up on after 10 s.
class TestCliTerminalWaits : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void quietTime_data();
    void quietTime();
    void unansweredScanThenNext();

private:
    QTemporaryDir mDir;
};

void TestCliTerminalWaits::initTestCase()
{
    QVERIFY(mDir.isValid());
}

void TestCliTerminalWaits::quietTime_data()
{
    QTest::addColumn<QString>("quietMs");
    QTest::addColumn<int>("silenceMs");
    QTest::addColumn<int>("code");
    // The answer comes after 10 s, within the 15 s allowed, so the job prints it and ends with 0.
    QTest::newRow("15000 waits out 10 s") << "15000" << 10000 << 0;
    // Out of range or not a number: 3000 ms, so 5 s of silence is too long.
    QTest::newRow("700000") << "700000" << 5000 << -22;
    QTest::newRow("0") << "0" << 5000 << -22;
    QTest::newRow("not a number") << "x" << 5000 << -22;
}

void TestCliTerminalWaits::quietTime()
{
    QFETCH(QString, quietMs);
    QFETCH(int, silenceMs);
    QFETCH(int, code);

    FakeBoard board;
    QVERIFY(board.listen());
    FakeFlash flash(&board);
    // The board's only print is held back for silenceMs, so the outcome depends on which is
    // longer, the silence or the quiet time the tool settled on.
    board.setReply(COMM_SEND_TERMINAL_CMD,
                   FakeBoard::Reply::payload(QByteArray(1, char(COMM_PRINT)) + "calibrated", silenceMs));

    QProcessEnvironment env = toolrun::environment(mDir);
    env.insert(QStringLiteral("KT_TERMINAL_QUIET_MS"), quietMs);
    const toolrun::Result r
        = toolrun::run(env,
                       {QStringLiteral("--kelbTcp"), QStringLiteral("127.0.0.1:%1").arg(board.port()),
                        QStringLiteral("--terminalCmd"), QStringLiteral("foc_detect")});
    QCOMPARE(r.code, code);
    // Where the wait ends first, the late text must not show up in the output either.
    QCOMPARE(r.out, code == 0 ? QStringLiteral("calibrated\n") : QString());
}

void TestCliTerminalWaits::unansweredScanThenNext()
{
    FakeBoard board;
    QVERIFY(board.listen());
    FakeFlash flash(&board);
    int pings = 0;
    // The counter tells the two scans apart: the first ping gets no reply, later ones report a
    // single node with id 9.
    board.setHandler(COMM_PING_CAN, [&pings](const QByteArray &) -> QList<FakeBoard::Reply> {
        if (++pings == 1) {
            return {};
        }
        return {FakeBoard::Reply::payload(QByteArray(1, char(COMM_PING_CAN)) + char(9))};
    });

    const toolrun::Result r
        = toolrun::run(toolrun::environment(mDir),
                       {QStringLiteral("--kelbTcp"), QStringLiteral("127.0.0.1:%1").arg(board.port()),
                        QStringLiteral("--canScan"), QStringLiteral("2")});
    // The failure of the first scan stays the exit code although the second one succeeds and
    // prints its node.
    QCOMPARE(r.code, -63);
    QVERIFY2(r.err.contains(QStringLiteral("CAN ping timed out")), qPrintable(r.err));
    QVERIFY(r.err.contains(QStringLiteral("CAN scan 1 got no answer.")));
    QVERIFY(!r.err.contains(QStringLiteral("CAN scan 2")));
    QCOMPARE(r.out, QStringLiteral("9\n"));
}

QTEST_GUILESS_MAIN(TestCliTerminalWaits)
#include "tst_cli_terminalwaits.moc"
