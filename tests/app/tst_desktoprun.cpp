#include "kelbtestenv.h"
#include "simpeer.h"
#include "smalltmpfs.h"

#include <QtCore/QProcess>
#include <QtCore/QSettings>
#include <QtCore/QTemporaryDir>
#include <QtGui/QImage>
#include <QtNetwork/QTcpServer>
#include <QtTest/QtTest>

namespace {

struct Run
{
    int status = -1; // the exit status as the shell sees it, -1 when it never ended
    QString out;
    QString err;
};

}

// The scripted desktop run of the built program against a board served by
// this process (the simulated controller): what it sends, its stage lines in order, and its presses on
// the window's real pages.
class TestDesktopRun : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir mHome;
    SimPeer mBoard;

    // The event loop keeps turning while the program runs, so the board in
    // this process answers it. Each run starts from settings of its own, in
    // which the introduction is done, as a user's second start would.
    // configHome, when given, holds the settings instead, as they are.
    Run run(const QStringList &args, const QString &configHome = QString())
    {
        QTemporaryDir home(mHome.filePath(QStringLiteral("run-XXXXXX")));
        if (configHome.isEmpty()) {
            seedIntroduction(home.filePath(QStringLiteral("config")));
        }
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", home.path());
        env.insert("XDG_CONFIG_HOME", configHome.isEmpty() ? home.filePath("config") : configHome);
        env.insert("XDG_DATA_HOME", home.filePath("data"));
        env.insert("XDG_CACHE_HOME", home.filePath("cache"));
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("KT_SCREENSHOT_WAIT_MS", "1");
        process.setProcessEnvironment(env);
        process.setWorkingDirectory(home.path());
        process.start(QStringLiteral(FW_TOOL_PATH), args);
        Run r;
        if (!process.waitForStarted(10000)) {
            return r;
        }
        if (!QTest::qWaitFor([&process] { return process.state() == QProcess::NotRunning; }, 60000)) {
            process.kill();
            process.waitForFinished(5000);
            return r;
        }
        r.status = process.exitCode() & 0xFF;
        r.out = QString::fromLocal8Bit(process.readAllStandardOutput());
        r.err = QString::fromLocal8Bit(process.readAllStandardError());
        return r;
    }

    static void seedIntroduction(const QString &configHome)
    {
        QSettings seed(configHome + QStringLiteral("/Fernwick/Fernwick Tool.conf"), QSettings::IniFormat);
        seed.setValue(QStringLiteral("intro_done"), true);
        seed.setValue(QStringLiteral("introVersion"), 1);
        seed.sync();
    }

    QString tcp() const { return QStringLiteral("127.0.0.1:%1").arg(mBoard.tcpPort()); }

private slots:
    void initTestCase()
    {
        QVERIFY(mHome.isValid());

        // The simulated controller, carrying a second one at CAN id 5.
        SimPeer::Part fw;
        fw.literal = kelbtest::fwReply(7, 1, QStringLiteral("HW60"), QByteArray::fromHex("0c0b0a090807060504030201"));
        mBoard.addScript(QByteArray::fromHex("220500"), {SimPeer::Reply{fw}});
        QVERIFY(mBoard.listenTcp());
    }

    // Connected and forwarded to id 5 before the capture; the stages come in
    // the order the run went through them, and the picture is the window's.
    void forwardedRunInStages()
    {
        const QString png = mHome.filePath(QStringLiteral("a.png"));
        const Run r = run({"--kelbTcp", tcp(), "--canFwd", "5", "--screenshot", png, "--screenshotSize", "1280x800"});
        QVERIFY2(r.status == 0, qPrintable(r.err + r.out));
        bool forwarded = false;
        for (const QByteArray &request : mBoard.received()) {
            forwarded = forwarded || request.startsWith(QByteArray::fromHex("220500"));
        }
        QVERIFY(forwarded);
        const qsizetype connected = r.err.indexOf(QLatin1String("stage: connected in "));
        const qsizetype capture = r.err.indexOf(QLatin1String("stage: at capture, connected to "));
        const qsizetype captured = r.err.indexOf(QLatin1String("stage: captured in "));
        QVERIFY2(connected >= 0 && capture > connected && captured > capture, qPrintable(r.err));
        const QImage picture(png);
        QCOMPARE(picture.size(), QSize(1280, 800));
        QVERIFY2(r.out.contains(QStringLiteral("wrote %1 (1280x800)").arg(png)), qPrintable(r.out));
    }

    // A refused port: the stages never say it connected, and the capture
    // says it was taken without a board.
    void refusedPortNeverSaysConnected()
    {
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost, 0));
        const quint16 port = closed.serverPort();
        closed.close();
        const QString png = mHome.filePath(QStringLiteral("refused.png"));
        const Run r = run({"--kelbTcp", QStringLiteral("127.0.0.1:%1").arg(port), "--screenshot", png});
        QVERIFY2(!r.err.contains(QLatin1String("stage: connected")), qPrintable(r.err));
        const qsizetype notConnected = r.err.indexOf(QLatin1String("stage: not connected after "));
        const qsizetype capture = r.err.indexOf(QLatin1String("stage: at capture, not connected"));
        QVERIFY2(notConnected >= 0 && capture > notConnected, qPrintable(r.err));
    }

    // With a TCP board and a relay name both given, TCP comes first; a name
    // that matches nothing is said, and the run goes on to its capture.
    void tcpThenRelayName()
    {
        const QString png = mHome.filePath(QStringLiteral("both.png"));
        const Run r = run({"--kelbTcp", tcp(), "--kelbHub", "x", "--screenshot", png});
        QVERIFY2(r.status == 0, qPrintable(r.err + r.out));
        const qsizetype connected = r.err.indexOf(QLatin1String("stage: connected in "));
        const qsizetype unknown
            = r.err.indexOf(QLatin1String("no paired device matches \"x\"; nothing is paired with this installation"));
        const qsizetype capture = r.err.indexOf(QLatin1String("stage: at capture, connected to "));
        QVERIFY2(connected >= 0 && unknown > connected && capture > unknown, qPrintable(r.err));
        QVERIFY(QFile::exists(png));
    }

    // Settings on a full disk: the capture names the disk with the system's
    // reason and what to do, never another instance or an unfinished
    // introduction; with the introduction done before, the window still
    // comes and is captured.
    void fullSettingsDisk_data()
    {
        QTest::addColumn<bool>("introductionDone");
        QTest::newRow("a first start") << false;
        QTest::newRow("the introduction done before") << true;
    }

    void fullSettingsDisk()
    {
        QFETCH(bool, introductionDone);
        SmallTmpfs disk(256);
        if (!disk.mounted()) {
            QSKIP("No tmpfs can be mounted here (needs root); tst_settingsfolder injects the full disk instead");
        }
        const QString config = disk.filePath(QStringLiteral("config"));
        if (introductionDone) {
            seedIntroduction(config);
        }
        disk.fill();
        const QString png = mHome.filePath(QStringLiteral("full-%1.png").arg(introductionDone));
        const Run r = run({"--screenshot", png}, config);
        // The window's own handler writes its lines to standard output.
        const QString said = r.err + r.out;
        const QString named
            = QStringLiteral("The settings folder %1/Fernwick cannot be written: No space left on device. "
                             "Nothing you change is kept until it can, the introduction included: free "
                             "some space on its disk (or make it writable) and start the program again.")
                  .arg(config);
        QVERIFY2(said.contains(named), qPrintable(said));
        QVERIFY2(!said.contains(QStringLiteral("another instance")), qPrintable(said));
        QVERIFY2(!said.contains(QStringLiteral("Check that")), qPrintable(said));
        QVERIFY2(!said.contains(QStringLiteral("introduction is not finished")), qPrintable(said));
        if (introductionDone) {
            QVERIFY2(r.status == 0, qPrintable(r.err + r.out));
            QVERIFY(QFile::exists(png));
        } else {
            QCOMPARE(r.status, 196);
            QVERIFY2(said.contains(QStringLiteral("--screenshot: ") + named
                                   + QStringLiteral(" There is no window to capture.")),
                     qPrintable(said));
            QVERIFY(!QFile::exists(png));
        }
    }

    // Presses on the window's own pages: a button that is off ends the run
    // before the capture, one that works reports its start and end, and a
    // message box a press opens is dismissed with what it said.
    void pressesOnPages_data()
    {
        QTest::addColumn<bool>("linked");
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("control");
        QTest::addColumn<int>("status");
        QTest::addColumn<QStringList>("said");
        QTest::newRow("analyse without a link")
            << false << "Tuning Insights"
            << "analyseButton" << 194 << QStringList{"\"analyseButton\" is disabled; nothing to press"};
        QTest::newRow("preview with a link")
            << true << "Tuning Insights"
            << "previewButton" << 0
            << QStringList{"stage: pressing previewButton", "stage: previewButton finished in "};
        QTest::newRow("test file missing")
            << false << "Motor Analysis"
            << "qmlRunButton" << 0
            << QStringList{"Closed the \"Open QML\" box to take the picture: Could not open file."};
    }

    void pressesOnPages()
    {
        QFETCH(bool, linked);
        QFETCH(QString, page);
        QFETCH(QString, control);
        QFETCH(int, status);
        QFETCH(QStringList, said);
        const QString png = mHome.filePath(QStringLiteral("%1.png").arg(control));
        QFile::remove(png);
        QStringList args{"--showPage", page, "--screenshotClick", control, "--screenshot", png};
        if (linked) {
            args << "--kelbTcp" << tcp();
        }
        const Run r = run(args);
        const QString all = r.err + r.out;
        QVERIFY2(r.status == status, qPrintable(all));
        for (const QString &line : said) {
            QVERIFY2(all.contains(line), qPrintable(all));
        }
        QCOMPARE(QFile::exists(png), status == 0);
    }
};

QTEST_GUILESS_MAIN(TestDesktopRun)
#include "tst_desktoprun.moc"
