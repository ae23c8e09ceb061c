#include <QtCore/QProcess>
#include <QtCore/QSettings>
#include <QtCore/QTemporaryDir>
#include <QtNetwork/QTcpServer>
#include <QtNetwork/QTcpSocket>
#include <QtTest/QtTest>

#include <sys/socket.h>
#include <unistd.h>

#include <netinet/in.h>

// A failed connect is advised by its cause, alike in every start of the
// built program that connects: the command line's job, the desktop window,
// its capture and the mobile capture. A cause per row, a start per column.
class TestConnectAdvice : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir mHome;

    // Bound, never listening: a connection to it is refused.
    struct ClosedPort
    {
        int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        int port = -1;
        ClosedPort()
        {
            sockaddr_in a{};
            a.sin_family = AF_INET;
            a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            socklen_t len = sizeof(a);
            if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof(a)) == 0
                && ::getsockname(fd, reinterpret_cast<sockaddr *>(&a), &len) == 0) {
                port = ntohs(a.sin_port);
            }
        }
        ~ClosedPort() { ::close(fd); }
    };

    // What the program said up to the line that begins with said (the
    // desktop window's handler writes to standard output, the others to
    // standard error); it is stopped there, as a window start goes on.
    QString runUntil(const QStringList &args, const QString &said)
    {
        QTemporaryDir home(mHome.filePath(QStringLiteral("run-XXXXXX")));
        // A second start: the introduction is done.
        QSettings seed(home.filePath(QStringLiteral("config/Fernwick/Fernwick Tool.conf")), QSettings::IniFormat);
        seed.setValue(QStringLiteral("intro_done"), true);
        seed.setValue(QStringLiteral("introVersion"), 1);
        seed.sync();
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), home.path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), home.filePath(QStringLiteral("cache")));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("KT_SCREENSHOT_WAIT_MS"), QStringLiteral("1"));
        process.setProcessEnvironment(env);
        process.setWorkingDirectory(home.path());
        process.setProcessChannelMode(QProcess::MergedChannels);
        QString err;
        connect(&process, &QProcess::readyReadStandardOutput, this,
                [&]() { err += QString::fromLocal8Bit(process.readAllStandardOutput()); });
        process.start(QStringLiteral(FW_TOOL_PATH), args);
        const auto lineSaid = [&]() {
            const qsizetype at = err.indexOf(said);
            return at >= 0 && err.indexOf(QLatin1Char('\n'), at) > at;
        };
        // The program's own deadlines end every wait: 8 s for a board that
        // never tells its firmware version.
        (void)QTest::qWaitFor([&]() { return lineSaid() || process.state() == QProcess::NotRunning; }, 90000);
        err += QString::fromLocal8Bit(process.readAllStandardOutput());
        process.kill();
        process.waitForFinished(10000);
        return err;
    }

private slots:
    void initTestCase() { QVERIFY(mHome.isValid()); }

    void adviceFollowsTheCause_data()
    {
        QTest::addColumn<QString>("cause");
        QTest::addColumn<QStringList>("start");
        const QList<QPair<const char *, QStringList>> starts = {
            {"command line", {QStringLiteral("--getMcConf"), QStringLiteral("mc.xml")}},
            {"desktop window", {}},
            {"desktop capture", {QStringLiteral("--screenshot"), QStringLiteral("shot.png")}},
            {"mobile capture",
             {QStringLiteral("--useMobileUi"), QStringLiteral("--screenshot"), QStringLiteral("shot.png")}},
        };
        for (const char *cause : {"host not found", "refused", "silent"}) {
            for (const auto &start : starts) {
                // A window gives a silent board up with its dialog first,
                // which waits for the user (its text by the link's kind:
                // tst_kelbinterface_timed).
                if (QByteArray(cause) == "silent" && QByteArray(start.first) == "desktop window") {
                    continue;
                }
                QTest::addRow("%s, %s", cause, start.first) << QString::fromLatin1(cause) << start.second;
            }
        }
    }
    void adviceFollowsTheCause()
    {
        QFETCH(QString, cause);
        QFETCH(QStringList, start);
        const ClosedPort closed;
        QVERIFY(closed.port > 0);
        // Takes every connection and never says a word.
        QTcpServer silent;
        QVERIFY(silent.listen(QHostAddress::LocalHost, 0));
        QString host = QStringLiteral("127.0.0.1");
        int port = closed.port;
        QString advice;
        if (cause == QLatin1String("host not found")) {
            host = QStringLiteral("nosuch.invalid");
            port = 65102;
            advice = QStringLiteral("Check the host name \"nosuch.invalid\": no machine of that name was found.");
        } else if (cause == QLatin1String("refused")) {
            advice = QStringLiteral("Check that the board or simulator is running there and listens on port %1.")
                         .arg(port);
        } else {
            port = silent.serverPort();
            advice
                = QStringLiteral("Check that a board or the simulator, not another program, listens on port %1 there.")
                      .arg(port);
        }
        const QString target = QStringLiteral("%1:%2").arg(host).arg(port);
        const QString head = QStringLiteral("Could not connect to %1: ").arg(target);
        const QString err = runUntil(QStringList{QStringLiteral("--kelbTcp"), target} + start, head);
        const qsizetype at = err.indexOf(head);
        QVERIFY2(at >= 0, qPrintable(err));
        const QString line = err.mid(at).section(QLatin1Char('\n'), 0, 0);
        QVERIFY2(line.endsWith(advice), qPrintable(line));
    }
};

QTEST_GUILESS_MAIN(TestConnectAdvice)
#include "tst_connectadvice.moc"
