/*
 * Starts the built program as a separate process and checks its two output streams and its exit
 * code, once against a board scripted here and once against a closed port. The scripted board
 * answers only while this process's event loop runs, so the steps that need it wait with the QTRY
 * macros. Both runs keep their settings and data below mDir.
 */
#include "commands.h"
#include "fakeboard.h"
#include "fakeflash.h"
#include "testports.h"
#include "toolrun.h"

#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <QtTest/QtTest>

#include <memory>

// --bridgeAppData of the built program: the app data a board's script sends
// reaches standard output, and the process lives exactly as long as the
// link it bridges.
class TestCliAppData : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void bridgesUntilTheLinkCloses();
    void noBoardEndsTheProcess();

private:
    QTemporaryDir mDir;
};

void TestCliAppData::initTestCase()
{
    QVERIFY(mDir.isValid());
}

void TestCliAppData::bridgesUntilTheLinkCloses()
{
    // Held by pointer so the test can destroy the board while the program is still connected to
    // it.
    auto board = std::make_unique<FakeBoard>();
    QVERIFY(board->listen());
    auto flash = std::make_unique<FakeFlash>(board.get());

    QProcess tool;
    tool.setProcessEnvironment(toolrun::environment(mDir));
    QString out;
    QString err;
    connect(&tool, &QProcess::readyReadStandardOutput, this,
            [&]() { out += QString::fromUtf8(tool.readAllStandardOutput()); });
    connect(&tool, &QProcess::readyReadStandardError, this,
            [&]() { err += QString::fromUtf8(tool.readAllStandardError()); });
    tool.start(QStringLiteral(FW_TOOL_PATH),
               {QStringLiteral("--kelbTcp"), QStringLiteral("127.0.0.1:%1").arg(board->port()),
                QStringLiteral("--bridgeAppData")});
    QVERIFY(tool.waitForStarted(10000));
    QTRY_VERIFY2_WITH_TIMEOUT(err.contains(QStringLiteral("Connected")), qPrintable(err), 30000);

    const QByteArray id(1, char(COMM_SEND_CUSTOM_APP_DATA));
    // The length is given because the literal holds a zero byte: 5 + 1 + 5 = 11. Only "hello" may
    // come out, as the text ends at that zero.
    board->sendPayload(id + QByteArray("hello\0world", 11));
    QTRY_COMPARE_WITH_TIMEOUT(out, QStringLiteral("hello"), 10000);
    // Still running after the jobs, each packet flushed as it comes.
    board->sendPayload(id + QByteArray(" again"));
    QTRY_COMPARE_WITH_TIMEOUT(out, QStringLiteral("hello again"), 10000);
    QCOMPARE(tool.state(), QProcess::Running);

    // The flash was built on a pointer to the board, so it goes first.
    flash.reset();
    board.reset();
    QVERIFY2(tool.waitForFinished(20000), qPrintable(err));
    QCOMPARE(tool.exitStatus(), QProcess::NormalExit);
    // An exit code of -1 is reported as its low byte, 255, which the casts turn back into -1.
    QCOMPARE(qint8(quint8(tool.exitCode())), qint8(-1));
    QVERIFY2(err.contains(QStringLiteral("The connection is closed: no more app data to bridge.")), qPrintable(err));
}

void TestCliAppData::noBoardEndsTheProcess()
{
    const testports::ClosedTcpPort closed;
    QVERIFY(closed.port() > 0);
    const toolrun::Result r
        = toolrun::run(toolrun::environment(mDir),
                       {QStringLiteral("--kelbTcp"), QStringLiteral("127.0.0.1:%1").arg(closed.port()),
                        QStringLiteral("--bridgeAppData")});
    // A run that timed out would leave -1000 here, so it cannot pass for a failed connection.
    QCOMPARE(r.code, -1);
    QVERIFY(r.err.contains(QStringLiteral("Could not connect")));
    QVERIFY(r.out.isEmpty());
}

QTEST_GUILESS_MAIN(TestCliAppData)
#include "tst_cli_appdata.moc"
