#include "apptexts.h"
#include "simpeerprocess.h"

#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QRegularExpression>
#include <QtCore/QSettings>
#include <QtCore/QTemporaryDir>
#include <QtTest/QtTest>

// Each interface's start as a user runs it, on the simulated controller: the
// terminal tells the connection and the errors, and nothing a user cannot
// act on (timings, Qt's sizes, Bluetooth without an adapter beyond one plain
// line, scene-graph and window-plugin notes), which the debug log keeps.
class TestQuietStart : public QObject
{
    Q_OBJECT

    struct Run
    {
        QString said; // standard output and error together
        QString log;  // the debug log
        int code = -1000;
        bool ended = false;
    };

    QTemporaryDir mHome;
    QProcess mPeer;
    int mPort = 0;

    QString board() const { return QStringLiteral("127.0.0.1:%1").arg(mPort); }

    QProcessEnvironment environment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", mHome.path());
        env.insert("XDG_CONFIG_HOME", mHome.filePath("config"));
        env.insert("XDG_DATA_HOME", mHome.filePath("data"));
        env.insert("XDG_CACHE_HOME", mHome.filePath("cache"));
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("KT_SCREENSHOT_WAIT_MS", "300");
        env.remove("XDG_RUNTIME_DIR");
        return env;
    }

    static QString readAll(const QString &path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

    // Runs until it ends, or until `until` shows in its output and, when
    // given, `inLog` in its debug log; a window left up is then stopped.
    Run start(QStringList args, const QString &until = QString(), const QString &inLog = QString())
    {
        const QString log
            = mHome.filePath(QStringLiteral("debug-%1.log").arg(QTest::currentDataTag()).replace(' ', '-'));
        QFile::remove(log);
        args << "--debugOutFile" << log;
        // --simpleUi is remembered; each row names its interface afresh.
        QSettings(mHome.filePath("config/Fernwick/Fernwick Tool.conf"), QSettings::IniFormat).remove("simpleUi");
        QProcess p;
        p.setProcessEnvironment(environment());
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(QStringLiteral(FW_TOOL_PATH), args);
        Run r;
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 60000) {
            r.ended = p.waitForFinished(200);
            r.said += QString::fromUtf8(p.readAll());
            if (r.ended) {
                break;
            }
            if (!until.isEmpty() && r.said.contains(until) && (inLog.isEmpty() || readAll(log).contains(inLog))) {
                break;
            }
        }
        if (r.ended) {
            r.code = qint8(quint8(p.exitCode()));
        } else {
            p.terminate();
            if (!p.waitForFinished(10000)) {
                p.kill();
                p.waitForFinished(5000);
            }
            r.said += QString::fromUtf8(p.readAll());
        }
        r.log = readAll(log);
        return r;
    }

    static void checkQuiet(const Run &r)
    {
        static const char *const kNoise[] = {"QSize(",         "Bluez",           "Bluetooth Management socket",
                                             "BLE Scan error", "QSGPlainTexture", "propagateSizeHints",
                                             "XDG_RUNTIME_DIR"};
        for (const char *noise : kNoise) {
            QVERIFY2(!r.said.contains(QLatin1String(noise)),
                     qPrintable(QStringLiteral("\"%1\" in:\n%2").arg(noise, r.said)));
        }
        QVERIFY2(r.said.split(u'\n').filter(QStringLiteral("Bluetooth")).size() <= 1, qPrintable(r.said));
    }

private slots:
    void initTestCase()
    {
        QVERIFY(mHome.isValid());
        QSettings seed(mHome.filePath("config/Fernwick/Fernwick Tool.conf"), QSettings::IniFormat);
        seed.setValue("intro_done", true);
        seed.setValue("introVersion", 1);
        // The test build's notice waits for an answer on a first start.
        seed.setValue("test_notice_seen", AppTexts::versionText());
        seed.sync();
        mPeer.setProcessEnvironment(environment());
        mPort = startSimPeerProcess(mPeer, mHome.filePath("sim"));
        QVERIFY(mPort > 0);
    }

    void cleanupTestCase()
    {
        mPeer.terminate();
        mPeer.waitForFinished(5000);
    }

    // The window opens on the board and, for the touch ones, on the page
    // asked for, without a picture; the terminal says the connection.
    void startsOnTheBoard_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("opened");
        // A plain desktop start writes its timing to the debug log after it
        // says the connection, so the run waits for that line as well.
        QTest::newRow("desktop") << QStringList{} << QStringLiteral("stage: connected in ");
        QTest::newRow("mobile") << QStringList{"--useMobileUi", "--showPage", "RT Data"}
                                << QStringLiteral("--showPage: opened RT Data");
        QTest::newRow("simple") << QStringList{"--simpleUi", "--showPage", "setup"}
                                << QStringLiteral("--showPage: opened setup");
    }

    void startsOnTheBoard()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, opened);
        const QString connected = QStringLiteral("Connected to %1").arg(board());
        const Run r = start(args + QStringList{"--kelbTcp", board()}, connected, opened);
        QVERIFY2(r.said.contains(connected), qPrintable(r.said + r.log));
        // The build that runs is named first.
        QVERIFY2(r.said.startsWith(QLatin1String("Fernwick Tool fernwick.")), qPrintable(r.said));
        QVERIFY2(!r.ended, qPrintable(r.said));
        // Timings are for the script that asks for a picture.
        QVERIFY2(!r.said.contains(QStringLiteral("stage:")), qPrintable(r.said));
        // The touch windows open the page asked for; the timing a script
        // reads is the debug log's on a plain start.
        QVERIFY2(r.log.contains(opened), qPrintable(r.log));
        checkQuiet(r);
    }

    // A capture says what it wrote, in the same words in every interface.
    void capturesSayWhatTheyWrote_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::newRow("desktop") << QStringList{};
        QTest::newRow("mobile") << QStringList{"--useMobileUi"};
        QTest::newRow("simple") << QStringList{"--simpleUi"};
    }

    void capturesSayWhatTheyWrote()
    {
        QFETCH(QStringList, args);
        const QString png = mHome.filePath(QStringLiteral("%1.png").arg(QTest::currentDataTag()));
        const Run r = start(args + QStringList{"--screenshot", png});
        QVERIFY2(r.ended && r.code == 0, qPrintable(r.said));
        QVERIFY2(r.said.contains(QStringLiteral("wrote %1 (").arg(png)), qPrintable(r.said));
        checkQuiet(r);
    }

    // A page the window lacks is an error naming its pages, with or without
    // a picture.
    void unknownPageIsAnError_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("aPage");
        QTest::newRow("desktop") << QStringList{} << "Log Analysis";
        QTest::newRow("mobile") << QStringList{"--useMobileUi"} << "RT Data";
        QTest::newRow("simple") << QStringList{"--simpleUi"} << "setup";
    }

    void unknownPageIsAnError()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, aPage);
        const Run r = start(args + QStringList{"--showPage", "No Such Page"});
        QVERIFY2(r.ended, qPrintable(r.said));
        QCOMPARE(r.code, -61);
        const QRegularExpression told(QStringLiteral("--showPage: no page named \"No Such Page\" in this window; its "
                                                     "pages: ([^\n]*)"));
        const QRegularExpressionMatch m = told.match(r.said);
        QVERIFY2(m.hasMatch(), qPrintable(r.said));
        QVERIFY2(m.captured(1).split(QStringLiteral(", ")).contains(aPage), qPrintable(m.captured(1)));
    }
};

QTEST_GUILESS_MAIN(TestQuietStart)
#include "tst_quietstart.moc"
