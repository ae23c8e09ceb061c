#include "commands.h"
#include "configparams.h"
#include "kbytearray.h"
#include "pacingproxy.h"
#include "packagefiles.h"
#include "packet.h"
#include "signalrun.h"

#include <QtCore/QSettings>
#include <QtCore/QtEndian>
#include <QtGui/QImage>
#include <QtTest/QtTest>

using toolrun::writeFile;

namespace {

// What the board was asked for while a job ran: the script reads in order
// (offset, length), whether an erase came and how far the reads had got by
// then, and how often each other request came.
struct Asked
{
    QList<QPair<qint32, qint32>> reads;
    qint64 readEndAtErase = -1;
    QHash<int, int> count;
};

// A stored, running script that describes a custom configuration whose
// definitions take several chunks: the long names are drawn at random, so
// they do not shrink away when compressed.
QByteArray describingScriptImage(int count)
{
    ConfigParams params;
    ConfigParam name;
    name.type = ConfigParam::TypeNone;
    name.longName = QStringLiteral("Light controls");
    params.addParam(QStringLiteral("hw_name"), name);
    QRandomGenerator random(111);
    QStringList order;
    for (int i = 0; i < count; i++) {
        ConfigParam p;
        p.type = ConfigParam::TypeDouble;
        for (int c = 0; c < 30; c++) {
            p.longName += QChar(u'a' + random.bounded(26));
        }
        p.valDouble = i;
        p.maxDouble = 1000.0;
        p.vTx = TX_SCALED32;
        p.vTxDoubleScale = 1000.0;
        const QString key = QStringLiteral("p%1").arg(i);
        params.addParam(key, p);
        order.append(key);
    }
    params.setSerializeOrder(order);
    const QByteArray script = "(define speed 1)\n" + params.getParamsXmlCompressed() + "\n(print speed)\n";
    KByteArray body;
    body.appendUint16(0);
    body.append(script);
    KByteArray image;
    image.appendUint32(quint32(script.size()));
    image.appendUint16(Packet::crc16(reinterpret_cast<const unsigned char *>(body.constData()), uint(body.size())));
    image.append(body);
    return image;
}

}

// The jobs that move a script, a package, a configuration or a terminal's
// answer over a link as slow as a weak radio link: every reply takes longer
// on the wire than a fixed wait would allow, and each is still waited for,
// not asked for again, and taken whole. An upload reads the board's earlier
// script whole before it erases anything.
class TestCliSlowJobs : public SignalRun
{
    Q_OBJECT

    struct Output
    {
        int code = -1000;
        QString err;
        QByteArray out;
    };

    // The program's run while this process serves the board and the proxy.
    Output runBoth(const QStringList &args, const QList<QPair<QString, QString>> &extraEnv = {})
    {
        QProcess p;
        QProcessEnvironment env = toolrun::environment(mDir);
        env.insert(QStringLiteral("XDG_DATA_HOME"), mToolData);
        for (const auto &[key, value] : extraEnv) {
            env.insert(key, value);
        }
        p.setProcessEnvironment(env);
        QSignalSpy finished(&p, &QProcess::finished);
        p.start(QStringLiteral(FW_TOOL_PATH), args);
        Output r;
        if (!p.waitForStarted(10000)) {
            return r;
        }
        if (!finished.wait(120000)) {
            p.kill();
            p.waitForFinished(5000);
            r.err = QString::fromUtf8(p.readAllStandardError());
            return r;
        }
        r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1000;
        r.err = QString::fromUtf8(p.readAllStandardError());
        r.out = p.readAllStandardOutput();
        return r;
    }

private slots:
    void initTestCase() { QVERIFY(prepare()); }

    // A capture of the board's own tab over a slow link: its interface comes
    // well after the capture's settling time, and the capture waits for it
    // rather than saying that the window has no such page.
    void boardTabCapturedOverASlowLink()
    {
        QTemporaryDir data;
        QVERIFY(freshStart(data));
        SimPeer peer;
        QVERIFY(peer.listenTcp());
        const QString pkg = mDir.filePath(QStringLiteral("tab.kelbpkg"));
        QVERIFY(packagefiles::write(
            pkg, QStringLiteral("Tab"), "(def tab 1)\n",
            QStringLiteral("import QtQuick\nRectangle { anchors.fill: parent; color: '#ff0000' }\n")));
        const Output installed = runBoth({QStringLiteral("--kelbTcp"), tcp(peer), QStringLiteral("--installPkg"), pkg});
        QVERIFY2(installed.code == 0, qPrintable(installed.err));
        {
            QSettings seed(mDir.filePath(QStringLiteral("config/Fernwick/Fernwick Tool.conf")), QSettings::IniFormat);
            seed.setValue(QStringLiteral("intro_done"), true);
            seed.setValue(QStringLiteral("introVersion"), 1);
            seed.setValue(QStringLiteral("askQmlLoad"), false);
            seed.setValue(QStringLiteral("simpleUi"), false);
        }
        PacingProxy proxy(peer.tcpPort(), 2000);
        QVERIFY(proxy.listen());
        const QString shot = mDir.filePath(QStringLiteral("tab.png"));
        QFile::remove(shot);
        const Output r
            = runBoth({QStringLiteral("--useMobileUi"), QStringLiteral("--kelbTcp"), proxy.address(),
                       QStringLiteral("--showPage"), QStringLiteral("AppUi"), QStringLiteral("--screenshot"), shot},
                      {{QStringLiteral("KT_SCREENSHOT_WAIT_MS"), QStringLiteral("200")}});
        const QString said = QString::fromUtf8(r.out) + r.err;
        QVERIFY2(r.code == 0, qPrintable(said));
        QVERIFY2(!said.contains(QLatin1String("no page named")), qPrintable(said));
        const QImage picture(shot);
        QVERIFY2(!picture.isNull(), qPrintable(said));
        // The board's own page fills its tab: red in the middle.
        QCOMPARE(picture.pixelColor(picture.width() / 2, picture.height() / 2), QColor(0xff, 0, 0));
    }

    void jobsAtWeakLinkRates_data()
    {
        QTest::addColumn<QString>("job");
        QTest::addColumn<int>("rate");
        // The reply to a configuration read stops inside its frame for
        // longer than the link's gap (800 ms on TCP, 400 ms serial): what came is given up,
        // and the read is asked again.
        QTest::addColumn<bool>("stalled");
        // The tool's end of the link: TCP, or a pseudo-terminal opened as
        // its serial port (a gap of 400 ms, not 800).
        QTest::addColumn<bool>("serial");
        for (const char *job : {"--downloadLisp", "--uploadLisp", "--installPkg", "--getMcConf", "--terminalCmd"}) {
            for (int rate : {250, 400, 1000}) {
                QTest::addRow("%s at %d B/s", job, rate) << QString::fromLatin1(job) << rate << false << false;
            }
        }
        for (const char *job : {"--downloadLisp", "--uploadLisp", "--getMcConf"}) {
            for (int rate : {250, 400, 1000}) {
                QTest::addRow("%s at %d B/s, serial", job, rate) << QString::fromLatin1(job) << rate << false << true;
            }
        }
        QTest::newRow("--getMcConf at 1000 B/s, its reply stopped past the gap")
            << QStringLiteral("--getMcConf") << 1000 << true << false;
        QTest::newRow("--getMcConf at 1000 B/s, serial, its reply stopped past the gap")
            << QStringLiteral("--getMcConf") << 1000 << true << true;
    }
    void jobsAtWeakLinkRates()
    {
        QFETCH(QString, job);
        QFETCH(int, rate);
        QFETCH(bool, stalled);
        QFETCH(bool, serial);
        QTemporaryDir data;
        QVERIFY(freshStart(data));
        SimPeer peer;
        QVERIFY(peer.listenTcp());
        const QStringList direct{QStringLiteral("--kelbTcp"), tcp(peer)};

        // Three parts of 400 bytes and more: each takes over 1.5 s at 250 B/s.
        const QByteArray earlier = "(def earlier \"" + QByteArray(1000, 'e') + "\")\n";
        QString failed = uploaded(direct, QStringLiteral("earlier.lisp"), earlier);
        QVERIFY2(failed.isEmpty(), qPrintable(failed));
        const QByteArray held = downloaded(direct, QStringLiteral("held.lisp"));
        QVERIFY(held.contains("(def earlier"));

        // A terminal answer of 4 KB in one frame: 4 s on the wire at 1,000 B/s.
        QByteArray answer;
        for (int i = 0; answer.size() < 4000; i++) {
            answer += QByteArray::number(i).rightJustified(9, '0') + ' ';
        }
        peer.addScript(QByteArray(1, char(COMM_SEND_TERMINAL_CMD)),
                       {SimPeer::Reply{SimPeer::Part{QByteArray(1, char(COMM_PRINT)) + answer}}});

        PacingProxy proxy(peer.tcpPort(), rate);
        QVERIFY(serial ? proxy.openPty() : proxy.listen());
        Asked asked;
        connect(&peer, &SimPeer::requestReceived, this, [&asked, &proxy, stalled, serial](const QByteArray &payload) {
            if (payload.isEmpty()) {
                return;
            }
            const int id = quint8(payload.at(0));
            asked.count[id]++;
            if (stalled && id == COMM_GET_MCCONF && asked.count[id] == 1) {
                proxy.stallToTool(60, serial ? 600 : 1200);
            }
            if (id == COMM_LISP_READ_CODE && payload.size() >= 9 && asked.readEndAtErase < 0) {
                asked.reads.append(
                    {qFromBigEndian<qint32>(payload.constData() + 5), qFromBigEndian<qint32>(payload.constData() + 1)});
            }
            if ((id == COMM_LISP_ERASE_CODE || id == COMM_QML_UI_ERASE) && asked.readEndAtErase < 0) {
                asked.readEndAtErase = 0;
                for (const auto &[offset, len] : std::as_const(asked.reads)) {
                    asked.readEndAtErase = qMax<qint64>(asked.readEndAtErase, offset + len);
                }
            }
        });

        const QStringList slow = serial ? QStringList{QStringLiteral("--kelbPort"), proxy.ptyName()}
                                        : QStringList{QStringLiteral("--kelbTcp"), proxy.address()};
        const QString target = mDir.filePath(QStringLiteral("target"));
        QFile::remove(target);
        QByteArray newer = "(def newer \"" + QByteArray(500, 'n') + "\")\n";
        QStringList args;
        if (job == QLatin1String("--uploadLisp")) {
            QVERIFY(writeFile(target, newer));
            args = {job, target};
        } else if (job == QLatin1String("--installPkg")) {
            QVERIFY(packagefiles::write(target, QStringLiteral("Slow"), newer));
            args = {job, target};
        } else if (job == QLatin1String("--terminalCmd")) {
            args = {job, QStringLiteral("long_answer")};
        } else {
            args = {job, target};
        }
        const Output r = runBoth(slow + args);
        QVERIFY2(r.code == 0, qPrintable(QString::number(r.code) + QLatin1Char('\n') + r.err));

        if (job == QLatin1String("--downloadLisp")) {
            QCOMPARE(toolrun::readFile(target), held);
        } else if (job == QLatin1String("--getMcConf")) {
            QVERIFY(toolrun::readFile(target).contains("<l_current_max>"));
            QCOMPARE(asked.count.value(COMM_GET_MCCONF), stalled ? 2 : 1);
        } else if (job == QLatin1String("--terminalCmd")) {
            QVERIFY2(r.out.contains(answer), qPrintable(QString::number(r.out.size())));
        } else {
            // The earlier script came whole before anything was erased, and
            // was never reported unread.
            QCOMPARE(asked.readEndAtErase, qint64(held.size()));
            QVERIFY2(!r.err.contains(QLatin1String("could not read")), qPrintable(r.err));
            QVERIFY2(downloaded(direct, QStringLiteral("after.lisp")).contains("(def newer"), qPrintable(r.err));
        }
        // No reply that was on its way was asked for again: a read that
        // follows itself is one.
        for (qsizetype i = 1; i < asked.reads.size(); i++) {
            QVERIFY2(asked.reads.at(i) != asked.reads.at(i - 1),
                     qPrintable(QStringLiteral("read at %1 (%2 bytes) asked again")
                                    .arg(asked.reads.at(i).first)
                                    .arg(asked.reads.at(i).second)));
        }
    }

    // A board that describes a custom configuration of its own: its
    // definitions come in chunks of 400 bytes, each longer on the wire at
    // 250 B/s than a fixed wait of 1.5 s, and each is waited for, not asked
    // for again; so are the values after them.
    void descriptionsAtWeakLinkRates_data()
    {
        QTest::addColumn<int>("rate");
        QTest::addColumn<bool>("serial");
        QTest::addColumn<int>("count");
        QTest::newRow("250 B/s") << 250 << false << 60;
        QTest::newRow("250 B/s, serial") << 250 << true << 60;
        QTest::newRow("1000 B/s") << 1000 << false << 60;
        // Definitions of over 5 KB take longer than the job's 20 s for them
        // to come, and values of 880 bytes longer than its 3 s for those.
        QTest::newRow("250 B/s, a large configuration") << 250 << false << 220;
    }
    void descriptionsAtWeakLinkRates()
    {
        QFETCH(int, rate);
        QFETCH(bool, serial);
        QFETCH(int, count);
        QTemporaryDir data;
        QVERIFY(freshStart(data));
        QVERIFY(QDir().mkpath(QFileInfo(simArea(QStringLiteral("lisp.bin"))).path()));
        QVERIFY(toolrun::writeFile(simArea(QStringLiteral("lisp.bin")), describingScriptImage(count)));
        SimPeer peer;
        QVERIFY(peer.listenTcp());
        PacingProxy proxy(peer.tcpPort(), rate);
        QVERIFY(serial ? proxy.openPty() : proxy.listen());
        QList<QPair<qint32, qint32>> chunks;
        int valueAsks = 0;
        connect(&peer, &SimPeer::requestReceived, this, [&chunks, &valueAsks](const QByteArray &payload) {
            valueAsks += !payload.isEmpty() && quint8(payload.at(0)) == COMM_CUSTOM_CONFIG_GET;
            if (payload.size() >= 10 && quint8(payload.at(0)) == COMM_CUSTOM_CONFIG_GET_CHUNK) {
                chunks.append(
                    {qFromBigEndian<qint32>(payload.constData() + 6), qFromBigEndian<qint32>(payload.constData() + 2)});
            }
        });

        const QString target = mDir.filePath(QStringLiteral("custom.xml"));
        QFile::remove(target);
        const QStringList link = serial ? QStringList{QStringLiteral("--kelbPort"), proxy.ptyName()}
                                        : QStringList{QStringLiteral("--kelbTcp"), proxy.address()};
        const Output r = runBoth(link + QStringList{QStringLiteral("--getCustomConf"), target});
        QFile::remove(simArea(QStringLiteral("lisp.bin")));
        QVERIFY2(r.code == 0, qPrintable(QString::number(r.code) + QLatin1Char('\n') + r.err));
        QVERIFY(toolrun::readFile(target).contains(QStringLiteral("<p%1>").arg(count - 1).toLatin1()));
        // The values are asked for once by the fetch and at most once by the
        // job, never again while they arrive.
        QVERIFY2(valueAsks <= 2, qPrintable(QString::number(valueAsks)));
        QVERIFY2(!r.err.contains(QLatin1String("asking again")), qPrintable(r.err));
        QVERIFY2(chunks.size() > 3, qPrintable(QString::number(chunks.size())));
        for (qsizetype i = 1; i < chunks.size(); i++) {
            QVERIFY2(chunks.at(i) != chunks.at(i - 1),
                     qPrintable(QStringLiteral("chunk at %1 (%2 bytes) asked again")
                                    .arg(chunks.at(i).first)
                                    .arg(chunks.at(i).second)));
        }
    }

    // A link that closes while a job waits for the board ends the job at
    // once, saying so: an upload whose read of the board's script is cut
    // erases nothing, and the terminal says why nothing came.
    void closedLinkEndsTheJob_data()
    {
        QTest::addColumn<QString>("job");
        QTest::addColumn<int>("cutAt");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("told");
        QTest::newRow("upload, at the read before the erase")
            << QStringLiteral("--uploadLisp") << int(COMM_LISP_READ_CODE) << -10
            << QStringLiteral("The connection closed while the board's script was read; nothing was erased");
        QTest::newRow("terminal command") << QStringLiteral("--terminalCmd") << int(COMM_SEND_TERMINAL_CMD) << -22
                                          << QStringLiteral("No terminal output received: the connection was lost.");
    }
    void closedLinkEndsTheJob()
    {
        QFETCH(QString, job);
        QFETCH(int, cutAt);
        QFETCH(int, code);
        QFETCH(QString, told);
        QTemporaryDir data;
        QVERIFY(freshStart(data));
        SimPeer peer;
        QVERIFY(peer.listenTcp());
        const QString failed = uploaded({QStringLiteral("--kelbTcp"), tcp(peer)}, QStringLiteral("kept.lisp"),
                                        "(def kept \"" + QByteArray(1000, 'k') + "\")\n");
        QVERIFY2(failed.isEmpty(), qPrintable(failed));
        // The board takes the request and never answers it.
        peer.setRequestHook([cutAt](const QByteArray &payload, QList<QByteArray> &) {
            return !payload.isEmpty() && quint8(payload.at(0)) == cutAt;
        });
        PacingProxy proxy(peer.tcpPort(), 4000);
        QVERIFY(proxy.listen());
        int erases = 0;
        connect(&peer, &SimPeer::requestReceived, this, [&](const QByteArray &payload) {
            if (payload.isEmpty()) {
                return;
            }
            erases += quint8(payload.at(0)) == COMM_LISP_ERASE_CODE;
            if (quint8(payload.at(0)) == cutAt) {
                proxy.cut();
            }
        });
        const QString script = mDir.filePath(QStringLiteral("cut-link.lisp"));
        QVERIFY(writeFile(script, "(def cut 1)\n"));
        const Output r = runBoth({QStringLiteral("--kelbTcp"), proxy.address(), job,
                                  job == QLatin1String("--uploadLisp") ? script : QStringLiteral("long_answer")});
        QVERIFY2(r.code == (code & 0xff) && r.err.contains(told), qPrintable(QString::number(r.code) + r.err));
        QCOMPARE(erases, 0);
    }
};

QTEST_GUILESS_MAIN(TestCliSlowJobs)
#include "tst_cli_slowjobs.moc"
