/*
 * Each data row starts a fresh simulated board, reads its configuration straight from it, changes
 * one value in a copy and has the tool write that copy through a proxy. The proxy meddles only
 * with the packets that answer the write, so the tool's own reads still get through. The exit code
 * and message are then checked, and a last read that bypasses the proxy shows what the board
 * really holds.
 */
#include "commands.h"
#include "replyproxy.h"
#include "signalrun.h"
#include "simpeer.h"
#include "toolrun.h"

#include <QtTest/QtTest>

using toolrun::readFile;
using toolrun::writeFile;

// A configuration write whose confirmation is lost on the way: the built
// program, through a proxy that drops or spoils the board's replies to the
// write, judges the write by what the board holds when read back.
class TestCliLostConfirmations : public SignalRun
{
    Q_OBJECT

private:
    // The board's configuration read into a file, with one value changed
    // in the copy to write; empty when something failed.
    QString changedCopy(const QString &board, bool mc, const QByteArray &tag, const QByteArray &value)
    {
        const QString got = mDir.filePath(mc ? QStringLiteral("mc.xml") : QStringLiteral("app.xml"));
        // The file names are the same for every row, so a copy left by an earlier row must not
        // pass for this read.
        QFile::remove(got);
        const Run r = runTool({QStringLiteral("--kelbTcp"), board,
                               mc ? QStringLiteral("--getMcConf") : QStringLiteral("--getAppConf"), got});
        if (r.code != 0) {
            qWarning().noquote() << r.err;
            return QString();
        }
        QByteArray xml = readFile(got);
        const QByteArray open = '<' + tag + '>';
        const qsizetype at = xml.indexOf(open);
        if (at < 0) {
            return QString();
        }
        // The old value runs up to the next '<', so its length does not matter: with 777,
        // <timeout_msec>1000</timeout_msec> becomes <timeout_msec>777</timeout_msec>.
        const qsizetype end = xml.indexOf('<', at + open.size());
        xml.replace(at + open.size(), end - at - open.size(), value);
        const QString set = mDir.filePath(mc ? QStringLiteral("mc-set.xml") : QStringLiteral("app-set.xml"));
        return writeFile(set, xml) ? set : QString();
    }

private slots:
    void initTestCase() { QVERIFY(prepare()); }

    void writeJudgedByReadBack_data()
    {
        QTest::addColumn<bool>("mc");
        QTest::addColumn<int>("fault");
        QTest::addColumn<bool>("boardTakes");
        for (const bool mc : {true, false}) {
            const char *job = mc ? "--setMcConf" : "--setAppConf";
            QTest::addRow("%s, reply dropped", job) << mc << int(ReplyProxy::Drop) << true;
            QTest::addRow("%s, reply spoilt", job) << mc << int(ReplyProxy::Garble) << true;
            // To the tool this looks the same as the first row, since no confirmation comes in
            // either; only the read back tells them apart.
            QTest::addRow("%s, write never reaches the board", job) << mc << int(ReplyProxy::Drop) << false;
        }
    }
    void writeJudgedByReadBack()
    {
        QFETCH(bool, mc);
        QFETCH(int, fault);
        QFETCH(bool, boardTakes);
        SimPeer peer;
        QVERIFY(peer.listenTcp());
        const QByteArray tag = mc ? "l_current_max" : "timeout_msec";
        const QByteArray value = mc ? "33.5" : "777";
        // Read before the hook and the proxy are in place, so nothing disturbs the starting
        // configuration.
        const QString set = changedCopy(tcp(peer), mc, tag, value);
        QVERIFY(!set.isEmpty());

        const int setId = mc ? COMM_SET_MCCONF : COMM_SET_APP_CONF;
        if (!boardTakes) {
            // Only the write is caught, known by the command id in the first payload byte; reads
            // must still be answered or the tool could not judge the write.
            peer.setRequestHook(
                [setId](const QByteArray &payload, QList<QByteArray> &) { return quint8(payload.at(0)) == setId; });
        }
        ReplyProxy proxy(peer.tcpPort());
        proxy.setJudge([setId, fault](const QByteArray &payload) {
            // The fault travels through the test table as an int and becomes an action again here.
            return quint8(payload.at(0)) == setId ? ReplyProxy::Action(fault) : ReplyProxy::Pass;
        });
        QVERIFY(proxy.listen());
        const Run r = runTool({QStringLiteral("--kelbTcp"), proxy.address(),
                               mc ? QStringLiteral("--setMcConf") : QStringLiteral("--setAppConf"), set});
        // The exit code means something only after a normal exit, so this comes first.
        QCOMPARE(r.status, QProcess::NormalExit);
        if (boardTakes) {
            QVERIFY2(r.code == 0, qPrintable(QString::number(r.code) + r.err));
            QVERIFY2(r.err.contains(QStringLiteral("The board did not confirm the write, but read back it holds the "
                                                   "configuration from %1: the write took.")
                                        .arg(set)),
                     qPrintable(r.err));
            QVERIFY2(!r.err.contains(QStringLiteral("Could not write config")), qPrintable(r.err));
        } else {
            // The tool ends with -4, which the system reports as an unsigned byte: 252.
            QVERIFY2(r.code == 256 - 4, qPrintable(QString::number(r.code) + r.err));
            QVERIFY2(r.err.contains(QStringLiteral("Could not write config: the board did not confirm the write, and "
                                                   "read back, it still holds its earlier configuration.")),
                     qPrintable(r.err));
        }
        peer.setRequestHook({});

        const QString back = mDir.filePath(QStringLiteral("back.xml"));
        QFile::remove(back);
        const Run b = runTool({QStringLiteral("--kelbTcp"), tcp(peer),
                               mc ? QStringLiteral("--getMcConf") : QStringLiteral("--getAppConf"), back});
        QVERIFY2(b.code == 0, qPrintable(b.err));
        // The closing '<' makes the whole value count, so 7770 would not pass for 777. Where the
        // write never arrived, the new value must be absent.
        QCOMPARE(readFile(back).contains('<' + tag + '>' + value + '<'), boardTakes);
    }
};

QTEST_GUILESS_MAIN(TestCliLostConfirmations)
#include "tst_cli_lostconfirmations.moc"
