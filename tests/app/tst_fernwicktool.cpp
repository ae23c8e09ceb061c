#include "compatcheckworker.h"
#include "helptext.h"
#include "processsandbox.h"
#include "simpeerprocess.h"
#include "terminalnotes.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QMap>
#include <QtCore/QProcess>
#include <QtCore/QSet>
#include <QtCore/QSettings>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>
#include <QtGui/QImage>
#include <QtNetwork/QTcpServer>
#include <QtTest/QtTest>

namespace {

struct Run
{
    int exitCode = -1000;
    QProcess::ExitStatus status = QProcess::CrashExit;
    QString out;
    QStringList errLines;
};

}

// The built program as a user runs it, with its settings and data folders in
// a temporary home.
class TestFernwickTool : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir mHome;

    // platform empty leaves QT_QPA_PLATFORM unset; an empty value in env
    // unsets that variable.
    Run run(const QStringList &args, const QString &program = QStringLiteral(FW_TOOL_PATH),
            const QString &platform = QStringLiteral("offscreen"), const QMap<QString, QString> &env = {})
    {
        QProcess process;
        QProcessEnvironment system = QProcessEnvironment::systemEnvironment();
        system.insert("HOME", mHome.path());
        system.insert("XDG_CONFIG_HOME", mHome.filePath("config"));
        system.insert("XDG_DATA_HOME", mHome.filePath("data"));
        system.insert("XDG_CACHE_HOME", mHome.filePath("cache"));
        if (platform.isEmpty()) {
            system.remove("QT_QPA_PLATFORM");
        } else {
            system.insert("QT_QPA_PLATFORM", platform);
        }
        for (auto it = env.cbegin(); it != env.cend(); ++it) {
            if (it.value().isEmpty()) {
                system.remove(it.key());
            } else {
                system.insert(it.key(), it.value());
            }
        }
        process.setProcessEnvironment(system);
        process.setWorkingDirectory(mHome.path());
        process.start(program, args);
        Run result;
        if (!process.waitForFinished(60000)) {
            process.kill();
            process.waitForFinished();
            return result;
        }
        result.exitCode = process.exitCode();
        result.status = process.exitStatus();
        result.out = QString::fromUtf8(process.readAllStandardOutput());
        result.errLines = QString::fromUtf8(process.readAllStandardError()).split('\n');
        if (!result.errLines.isEmpty() && result.errLines.last().isEmpty()) {
            result.errLines.removeLast();
        }
        return result;
    }

    // The window's runs start with the introduction done, as a user's do.
    void seedFinishedIntroduction()
    {
        QSettings seed(mHome.filePath("config/Fernwick/Fernwick Tool.conf"), QSettings::IniFormat);
        seed.setValue("intro_done", true);
        seed.setValue("introVersion", 1);
        seed.sync();
    }

    // The shared objects the dynamic loader reported opening (LD_DEBUG=files).
    static QStringList loadedFiles(const Run &r)
    {
        static const QRegularExpression file(QStringLiteral("\\bfile=(\\S+)"));
        QStringList files;
        for (const QString &line : r.errLines) {
            const QRegularExpressionMatch m = file.match(line);
            if (m.hasMatch()) {
                files.append(m.captured(1));
            }
        }
        return files;
    }

    // A simulated board on a port of its own; the port is 0 when it did not
    // start.
    static int startPeer(QProcess &peer, const QString &dataDir, const QStringList &extra = {})
    {
        return startSimPeerProcess(peer, dataDir, extra);
    }

    // The program alone in a folder of its own, with those of its libraries
    // named; empty when the copy failed.
    QString programCopy(const QString &name, const QStringList &libraries)
    {
        const QString dir = mHome.filePath(name);
        QDir(dir).removeRecursively();
        QDir().mkpath(dir);
        const QString program = dir + QStringLiteral("/fernwick-tool");
        if (!QFile::copy(QStringLiteral(FW_TOOL_PATH), program)) {
            return QString();
        }
        const QString built = QFileInfo(QStringLiteral(FW_TOOL_PATH)).absolutePath();
        for (const QString &library : libraries) {
            if (!QFile::copy(built + QLatin1Char('/') + library, dir + QLatin1Char('/') + library)) {
                return QString();
            }
        }
        return program;
    }

private slots:
    void initTestCase() { QVERIFY(mHome.isValid()); }

    void versionIsOnePlainLine()
    {
        const Run r = run({"--version"});
        QCOMPARE(r.status, QProcess::NormalExit);
        QCOMPARE(r.exitCode, 0);
        QVERIFY(r.out.isEmpty());
        QCOMPARE(r.errLines.size(), 1);
        QVERIFY2(QRegularExpression("^fernwick\\.\\d{8}\\.[0-9a-f]{8}$").match(r.errLines.first()).hasMatch(),
                 qPrintable(r.errLines.first()));
    }

    // The command-line, service and tool modes never map the window, Quick or
    // Bluetooth libraries, nor the interface library; what the option scan
    // settles alone does not even map the library of the modes or Qt Gui.
    void headlessRunsMapNoInterfaceLibraries_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<bool>("modes");
        QTest::newRow("version") << QStringList{"--version"} << 0 << false;
        QTest::newRow("help") << QStringList{"--help"} << 0 << false;
        QTest::newRow("command line job") << QStringList{"--getMcConf"} << 0 << true;
        QTest::newRow("service") << QStringList{"--haBridge", "--mqttHost", "localhost"} << 1 << true;
        QTest::newRow("tool") << QStringList{"--packFirmware",
                                             mHome.filePath("none.hex") + ":" + mHome.filePath("out.bin")}
                              << 1 << true;
    }

    void headlessRunsMapNoInterfaceLibraries()
    {
        QFETCH(QStringList, args);
        QFETCH(int, exitCode);
        QFETCH(bool, modes);
        QProcess peer;
        const QString conf = mHome.filePath("mc.xml");
        if (args == QStringList{"--getMcConf"}) {
            const int port = startPeer(peer, mHome.filePath("sim_headless"));
            QVERIFY(port > 0);
            QFile::remove(conf);
            args = QStringList{"--kelbTcp", QStringLiteral("127.0.0.1:%1").arg(port), "--getMcConf", conf};
        }
        const Run r = run(args, QStringLiteral(FW_TOOL_PATH), QStringLiteral("offscreen"), {{"LD_DEBUG", "files"}});
        peer.terminate();
        peer.waitForFinished();
        QCOMPARE(r.status, QProcess::NormalExit);
        QCOMPARE(r.exitCode, exitCode);
        if (args.contains("--getMcConf")) {
            QVERIFY(QFile::exists(conf));
        }
        // A job that does not use packages does not mention their archive.
        QVERIFY(!(r.out + r.errLines.join('\n')).contains(QLatin1String("Could not load package archive")));

        const QStringList files = loadedFiles(r);
        QVERIFY2(files.filter("libQt6Core").size() > 0, qPrintable(r.errLines.join('\n')));
        QCOMPARE(files.filter("fernwick-tool-core.so").size() > 0, modes);
        // Nor the decoders loaded on first use (markdown, LZO, MP3).
        QStringList never{"libQt6Widgets", "libQt6Quick",         "libQt6Bluetooth",       "libQt6Gui",
                          "libQt6Qml",     "fernwick-tool-ui.so", "fernwick-tool-ble.so",  "libmd4c",
                          "liblzo2",       "libmpg123",           "fernwick-tool-board.so"};
        if (!modes) {
            never << "libQt6Network";
        }
#ifdef FW_SANITIZED_BUILD
        // The sanitizers' type checks make the modes library need every Qt
        // library whose types it names; the plain build checks what it maps.
        if (modes) {
            return;
        }
#endif
        for (const QString &library : never) {
            QVERIFY2(files.filter(library).isEmpty(), qPrintable(library + " in " + files.join(' ')));
        }
    }

    // Each run finds the library it needs beside the program; without it the
    // run ends with a message naming the library and a code of its own, and
    // what needs no library still runs.
    void runsWithoutTheirLibrary_data()
    {
        QTest::addColumn<QStringList>("libraries");
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("said");
        const QStringList none;
        const QStringList modes{"fernwick-tool-core.so"};
        const QString noModes = "The program's modes are not available: fernwick-tool-core.so is in none of";
        const QString noWindow = "The window and touch interfaces are not available: fernwick-tool-ui.so is in none of";
        QTest::newRow("version") << none << QStringList{"--version"} << 0 << "fernwick.";
        QTest::newRow("tool") << none << QStringList{"--packFirmware", "a.hex:b.bin"} << 3 << noModes;
        QTest::newRow("desktop") << modes << QStringList{"--offscreen"} << 3 << noWindow;
        QTest::newRow("mobile") << modes << QStringList{"--useMobileUi", "--offscreen"} << 3 << noWindow;
        QTest::newRow("simple") << modes << QStringList{"--simpleUi", "--offscreen"} << 3 << noWindow;
        QTest::newRow("board setup") << modes << QStringList{"--useBoardSetupWindow", "--offscreen"} << 3 << noWindow;
        QTest::newRow("QML file") << modes << QStringList{"--loadQml", "x.qml", "--offscreen"} << 3 << noWindow;
        QTest::newRow("tool with its library") << modes << QStringList{"--packFirmware", "a.hex:b.bin"} << 1 << "a.hex";
        // What of the headless modes runs QML or decodes pictures comes from
        // the interface library.
        QTest::newRow("package description") << modes << QStringList{"--buildPkgFromDesc", "x.qml"} << 3 << noWindow;
        QTest::newRow("camera bench") << modes << QStringList{"--kelbTcp", "127.0.0.1:9", "--cameraBench", "qvga"} << 3
                                      << noWindow;
        // The board-code process runs from its own library alone (too few
        // arguments end it with 2 there), and the others never stand in.
        const QString noBoard = "The board-code process is not available: fernwick-tool-board.so is in none of";
        QTest::newRow("board-code process")
            << QStringList{"fernwick-tool-board.so"} << QStringList{"--boardCodeWorker"} << 2 << QString();
        QTest::newRow("board-code process without its library")
            << QStringList{"fernwick-tool-core.so", "fernwick-tool-ui.so"} << QStringList{"--boardCodeWorker"} << 3
            << noBoard;
        // The package check process runs from that library too, never from
        // the modes or the interfaces.
        QTest::newRow("package check process without its library")
            << QStringList{"fernwick-tool-core.so", "fernwick-tool-ui.so"} << QStringList{"--pkgCheckWorker"} << 3
            << "The package check process is not available: fernwick-tool-board.so is in none of";
    }

    void runsWithoutTheirLibrary()
    {
        QFETCH(QStringList, libraries);
        QFETCH(QStringList, args);
        QFETCH(int, exitCode);
        QFETCH(QString, said);
        const QString program = programCopy(QStringLiteral("alone"), libraries);
        QVERIFY(!program.isEmpty());
        const Run r = run(args, program);
        QCOMPARE(r.status, QProcess::NormalExit);
        QCOMPARE(r.exitCode, exitCode);
        const QString all = r.out + r.errLines.join('\n');
        QVERIFY2(all.contains(said), qPrintable(all));
    }

    // The package check process, started as the program starts it, runs
    // beside the board-code process's library alone: walled in, it maps
    // neither the modes nor the interfaces (nor is granted them), and it
    // answers a check.
    void packageCheckProcessMapsTheBoardLibraryAlone()
    {
        const QString program = programCopy(QStringLiteral("check"), {"fernwick-tool-board.so"});
        QVERIFY(!program.isEmpty());
        QProcess check;
        check.setProcessChannelMode(QProcess::SeparateChannels);
        ProcessSandbox::prepare(check);
        check.start(program, {QString::fromLatin1(CompatCheckWorker::kOption)});
        QVERIFY(check.waitForStarted(10000));
        auto line = [&check]() {
            QDeadlineTimer deadline(30000);
            while (!check.canReadLine() && check.state() == QProcess::Running && !deadline.hasExpired()) {
                check.waitForReadyRead(int(std::max<qint64>(1, deadline.remainingTime())));
            }
            return check.readLine().trimmed();
        };
        QCOMPARE(line(), QByteArray(CompatCheckWorker::kReady));

        QFile maps(QStringLiteral("/proc/%1/maps").arg(check.processId()));
        QVERIFY(maps.open(QIODevice::ReadOnly));
        const QString mapped = QString::fromUtf8(maps.readAll());
        QVERIFY2(mapped.contains(QLatin1String("/check/fernwick-tool-board.so")), qPrintable(mapped));
        for (const char *library : {"fernwick-tool-core.so", "fernwick-tool-ui.so"}) {
            QVERIFY2(!mapped.contains(QLatin1String(library)), library);
        }

        CompatCheckWorker::Request request;
        request.qml = QStringLiteral("import QtQuick\nItem { function isCompatible(fw) { return fw.major === 6 } }");
        request.pkgName = QStringLiteral("p");
        request.rxp.major = 6;
        check.write(CompatCheckWorker::encodeRequest(request) + '\n');
        const std::optional<CompatCheckWorker::Answer> answer = CompatCheckWorker::decodeAnswer(line());
        check.closeWriteChannel();
        QVERIFY(check.waitForFinished(10000));
        QVERIFY2(answer && answer->compatible && answer->runOk.value_or(false) && answer->reason.isEmpty(),
                 qPrintable(QString::fromUtf8(check.readAllStandardError())));
        QCOMPARE(check.exitStatus(), QProcess::NormalExit);
        QCOMPARE(check.exitCode(), 0);
    }

    void invalidOptionPrintsHelp()
    {
        const Run r = run({"--offscreen", "--bogus", "--version"});
        QCOMPARE(r.status, QProcess::NormalExit);
        QCOMPARE(r.exitCode, 1);
        // The sentence and where the help is, not the help.
        QCOMPARE(r.errLines, QStringList{"Invalid option: --bogus. Run with --help to see every option."});
    }

    void helpGoesToTheDebugFileToo()
    {
        const QString log = mHome.filePath("out.log");
        const Run r = run({"--debugOutFile", log, "--help"});
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(r.errLines, helpLines());
        QFile file(log);
        QVERIFY(file.open(QIODevice::ReadOnly | QIODevice::Text));
        QCOMPARE(QString::fromUtf8(file.readAll()), helpLines().join('\n') + '\n');
    }

    // The bridge checks its options before anything else; a device that no
    // paired board matches ends the run with -25, and the password read from
    // the file never reaches the output.
    void haBridgeStartUp_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("message");
        QTest::newRow("no hub") << QStringList{"--haBridge", "--mqttHost", "localhost"} << 1
                                << "--haBridge needs --kelbHub [device] and --mqttHost [host]";
        QTest::newRow("no broker") << QStringList{"--haBridge", "--kelbHub", "bike"} << 1
                                   << "--haBridge needs --kelbHub [device] and --mqttHost [host]";
        QTest::newRow("unreadable password file")
            << QStringList{"--haBridge",         "--kelbHub",           "bike", "--mqttHost", "localhost",
                           "--mqttPasswordFile", mHome.filePath("none")}
            << 1 << "Could not read";
        QTest::newRow("no pairing") << QStringList{"--haBridge",
                                                   "--kelbHub",
                                                   "bike",
                                                   "--mqttHost",
                                                   "localhost",
                                                   "--mqttUser",
                                                   "u",
                                                   "--mqttPasswordFile",
                                                   mHome.filePath("pw"),
                                                   "--debugOutFile",
                                                   mHome.filePath("debug.log")}
                                    << 231 << "no paired device matches";
    }

    void haBridgeStartUp()
    {
        QFETCH(QStringList, args);
        QFETCH(int, exitCode);
        QFETCH(QString, message);
        QFile pw(mHome.filePath("pw"));
        QVERIFY(pw.open(QIODevice::WriteOnly));
        pw.write("s3cret-pw\r\n");
        pw.close();
        QFile::remove(mHome.filePath("debug.log"));
        const Run r = run(args);
        QCOMPARE(r.status, QProcess::NormalExit);
        QCOMPARE(r.exitCode, exitCode);
        QString all = r.errLines.join('\n') + r.out;
        QVERIFY2(all.contains(message), qPrintable(all));
        // The copy of every message kept on request holds no password either.
        if (args.contains("--debugOutFile")) {
            QFile debug(mHome.filePath("debug.log"));
            QVERIFY(debug.open(QIODevice::ReadOnly));
            // The paired-board lookup writes to standard error itself, so
            // the copy of the log messages need not hold its text.
            all += QString::fromUtf8(debug.readAll());
        }
        QVERIFY(!all.contains("s3cret"));
    }

    // Started without a mode, the program opens its window; the automation
    // connects it to the simulated board, shows the console and writes the
    // picture. Under a real X server as well as offscreen.
    void desktopScreenshot_data()
    {
        QTest::addColumn<QString>("platform");
        QTest::newRow("offscreen") << "offscreen";
        QTest::newRow("xcb") << "xcb";
    }

    void desktopScreenshot()
    {
        QFETCH(QString, platform);
        const bool xcb = platform == QLatin1String("xcb");
        const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("xvfb-run"));
#ifdef __SANITIZE_ADDRESS__
        if (xcb) {
            QSKIP("The X keyboard library reads past its own buffer under the address sanitizer");
        }
#endif
        if (xcb && xvfb.isEmpty()) {
            QSKIP("xvfb-run is missing: scripts/install-deps.sh installs it");
        }

        // Each run meets the board for the first time: nothing cached from it.
        QDir(mHome.filePath("cache")).removeRecursively();
        QDir(mHome.filePath("data")).removeRecursively();
        QSettings seed(mHome.filePath("config/Fernwick/Fernwick Tool.conf"), QSettings::IniFormat);
        seed.setValue("intro_done", true);
        seed.setValue("introVersion", 1);
        seed.sync();

        QProcess peer;
        const int port = startPeer(peer, mHome.filePath("sim_" + platform), {"--verbose"});
        QVERIFY(port > 0);

        QDir().mkpath(QStringLiteral(FW_ARTIFACT_DIR));
        const QString png = QStringLiteral(FW_ARTIFACT_DIR "/desktop-%1.png").arg(platform);
        QFile::remove(png);
        const QString debugLog = mHome.filePath("desktop-debug-" + platform + ".log");
        QStringList args{"--debugOutFile",   debugLog,       "--screenshot", png,
                         "--screenshotSize", "1280x800",     "--kelbTcp",    QStringLiteral("127.0.0.1:%1").arg(port),
                         "--showPage",       "Debug Console"};
        // The window reads the configurations on its own clock; give it time.
        qputenv("KT_SCREENSHOT_WAIT_MS", "1500");
        const Run r = xcb ? run(QStringList{"-a", FW_TOOL_PATH} + args, xvfb, platform) : run(args);
        qunsetenv("KT_SCREENSHOT_WAIT_MS");
        peer.terminate();
        peer.waitForFinished();
        const QString requests = QString::fromUtf8(peer.readAllStandardError());

        QCOMPARE(r.status, QProcess::NormalExit);
        QVERIFY2(r.exitCode == 0, qPrintable(r.errLines.join('\n')));
        QVERIFY2(r.out.contains(QStringLiteral("wrote %1 (1280x800)").arg(png)), qPrintable(r.out));
        QImage image(png);
        QCOMPARE(image.size(), QSize(1280, 800));
        QSet<QRgb> colours;
        for (int y = 0; y < image.height() && colours.size() <= 16; y += 3) {
            for (int x = 0; x < image.width(); x += 3) {
                colours.insert(image.pixel(x, y));
            }
        }
        QVERIFY(colours.size() > 16);
        for (const char *id : {"request 00", "request 0e", "request 11"}) {
            QVERIFY2(requests.contains(QLatin1String(id)), id);
        }

        // The window's own handler keeps every message in the debug log that
        // --debugOutFile asked for, with where it was raised; the terminal
        // shows the message alone.
        QFile log(debugLog);
        QVERIFY(log.open(QIODevice::ReadOnly));
        const QString kept = QString::fromUtf8(log.readAll());
        static const QRegularExpression windowLine(QStringLiteral("^(DEBUG|WARNING|CRITICAL|) \\(.*?\\): (.*)$"),
                                                   QRegularExpression::MultilineOption);
        QVERIFY2(!windowLine.match(r.out).hasMatch(), qPrintable(windowLine.match(r.out).captured(0)));
        const QStringList shown = r.out.split(QLatin1Char('\n'));
        int seen = 0;
        for (auto it = windowLine.globalMatch(kept); it.hasNext(); ++seen) {
            const QString text = it.next().captured(2);
            // The platform's notes are the debug log's alone.
            const bool logOnly = TerminalNotes::logOnly(QtWarningMsg, QMessageLogContext(), text);
            QVERIFY2(text.contains(QLatin1Char('\n')) || shown.contains(text) == !logOnly, qPrintable(text));
        }
        // Offscreen, Qt itself always warns once the window is up.
        QVERIFY(xcb || seen > 0);
    }

    // The programming pages, and the welcome page with its QML panel, open
    // on the simulated board and draw something.
    void programmingPageScreenshots_data()
    {
        QTest::addColumn<QString>("page");
        QTest::newRow("welcome") << "Welcome & Wizards";
        QTest::newRow("firmware") << "Firmware";
        QTest::newRow("swd") << "SWD Programmer";
        QTest::newRow("esp") << "ESP Programmer";
        QTest::newRow("inputs") << "Inputs & Sensors";
        QTest::newRow("experiments") << "Experiments";
        QTest::newRow("sounds") << "Sounds";
        QTest::newRow("display") << "Display Tool";
        QTest::newRow("insights") << "Tuning Insights";
        QTest::newRow("lispbm") << "LispBM Scripting";
        QTest::newRow("motor analysis") << "Motor Analysis";
    }

    void programmingPageScreenshots()
    {
        QFETCH(QString, page);
        QSettings seed(mHome.filePath("config/Fernwick/Fernwick Tool.conf"), QSettings::IniFormat);
        seed.setValue("intro_done", true);
        seed.setValue("introVersion", 1);
        seed.sync();

        QProcess peer;
        const int port = startPeer(peer, mHome.filePath("sim_pages"));
        QVERIFY(port > 0);

        QDir().mkpath(QStringLiteral(FW_ARTIFACT_DIR));
        const QString png
            = QStringLiteral(FW_ARTIFACT_DIR "/page-%1.png").arg(page.toLower().replace(QLatin1Char(' '), '-'));
        QFile::remove(png);
        qputenv("KT_SCREENSHOT_WAIT_MS", "1500");
        const Run r = run({"--screenshot", png, "--screenshotSize", "1280x800", "--kelbTcp",
                           QStringLiteral("127.0.0.1:%1").arg(port), "--showPage", page});
        qunsetenv("KT_SCREENSHOT_WAIT_MS");
        peer.terminate();
        peer.waitForFinished();

        QCOMPARE(r.status, QProcess::NormalExit);
        QVERIFY2(r.exitCode == 0, qPrintable(r.errLines.join('\n')));
        if (page == QLatin1String("Welcome & Wizards")) {
            // The page's QML half is there and said nothing of its own.
            const QString said = r.out + r.errLines.join('\n');
            QVERIFY2(!said.contains(QLatin1String("welcome panel did not load"))
                         && !said.contains(QLatin1String("WelcomeQmlPanel.qml:")),
                     qPrintable(said));
        }
        QImage image(png);
        QCOMPARE(image.size(), QSize(1280, 800));
        QSet<QRgb> colours;
        for (int y = 0; y < image.height() && colours.size() <= 16; y += 3) {
            for (int x = 0; x < image.width(); x += 3) {
                colours.insert(image.pixel(x, y));
            }
        }
        QVERIFY(colours.size() > 16);
    }

    // A log opened from the command line into the log analysis page, its
    // tiles from a local address; a file that is not there ends the run.
    void openLogScreenshot()
    {
        QSettings seed(mHome.filePath("config/Fernwick/Fernwick Tool.conf"), QSettings::IniFormat);
        seed.setValue("intro_done", true);
        seed.setValue("introVersion", 1);
        seed.sync();
        QFile trip(mHome.filePath("trip.csv"));
        QVERIFY(trip.open(QIODevice::WriteOnly));
        trip.write("t_day:Time:s:2:0:1;speed:Speed:km/h:1;current:Current:A:2;gnss_lat:Lat:deg:7;"
                   "gnss_lon:Lon:deg:7;gnss_h_acc:hAcc:m:1\n");
        for (int i = 0; i < 30; ++i) {
            trip.write(QStringLiteral("%1;%2;%3;%4;%5;1.0\n")
                           .arg(36000 + i)
                           .arg(10 + i % 7)
                           .arg(3.0 * (i % 5))
                           .arg(57.71495867 + i * 0.0001, 0, 'f', 8)
                           .arg(12.89134921 + i * 0.0002, 0, 'f', 8)
                           .toUtf8());
        }
        trip.close();
        QTcpServer tiles;
        QVERIFY(tiles.listen(QHostAddress::LocalHost, 0));
        const QMap<QString, QString> env{
            {"KT_TILE_URL", QStringLiteral("http://127.0.0.1:%1/{z}/{x}/{y}.png").arg(tiles.serverPort())}};

        QDir().mkpath(QStringLiteral(FW_ARTIFACT_DIR));
        const QString png = QStringLiteral(FW_ARTIFACT_DIR "/window-loganalysis.png");
        QFile::remove(png);
        const Run r = run({"--screenshot", png, "--showPage", "Log Analysis", "--openLog", mHome.filePath("trip.csv"),
                           "--logSeries", "Speed,Current"},
                          QStringLiteral(FW_TOOL_PATH), QStringLiteral("offscreen"), env);
        QCOMPARE(r.status, QProcess::NormalExit);
        QVERIFY2(r.exitCode == 0, qPrintable(r.errLines.join('\n')));
        QImage image(png);
        QVERIFY(!image.isNull());
        QSet<QRgb> colours;
        for (int y = 0; y < image.height() && colours.size() <= 16; y += 3) {
            for (int x = 0; x < image.width(); x += 3) {
                colours.insert(image.pixel(x, y));
            }
        }
        QVERIFY(colours.size() > 16);

        const Run missing = run({"--screenshot", png, "--openLog", mHome.filePath("none.csv")},
                                QStringLiteral(FW_TOOL_PATH), QStringLiteral("offscreen"), env);
        QCOMPARE(missing.status, QProcess::NormalExit);
        QCOMPARE(missing.exitCode, -62 & 0xff);
        const QString err = missing.errLines.join('\n') + missing.out;
        QVERIFY2(err.contains("Could not open " + mHome.filePath("none.csv") + ": no such file"), qPrintable(err));
        QCOMPARE(err.count(QStringLiteral("Could not open")), 1);

        // An empty file, and a series that no field of the log is named.
        QFile empty(mHome.filePath("empty.csv"));
        QVERIFY(empty.open(QIODevice::WriteOnly));
        empty.close();
        const Run emptyRun = run({"--screenshot", png, "--openLog", empty.fileName()}, QStringLiteral(FW_TOOL_PATH),
                                 QStringLiteral("offscreen"), env);
        QCOMPARE(emptyRun.exitCode, -62 & 0xff);
        const QString emptyErr = emptyRun.errLines.join('\n') + emptyRun.out;
        QVERIFY2(emptyErr.contains("Could not open " + empty.fileName() + ": the file is empty"), qPrintable(emptyErr));
        const Run unnamed
            = run({"--screenshot", png, "--openLog", mHome.filePath("trip.csv"), "--logSeries", "Speed,Curr"},
                  QStringLiteral(FW_TOOL_PATH), QStringLiteral("offscreen"), env);
        QCOMPARE(unnamed.exitCode, -62 & 0xff);
        const QString unnamedErr = unnamed.errLines.join('\n') + unnamed.out;
        QVERIFY2(unnamedErr.contains("No field named Curr in trip.csv; fields: "), qPrintable(unnamedErr));
    }

    // The touch interfaces and the window as a user starts them: no QML
    // warning in the run (binding loops included, which only the program's
    // own control style shows), and a page asked for that the window does not
    // have ends the run naming it instead of showing another.
    void touchInterfaceRuns_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<bool>("board");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("said");
        QTest::newRow("mobile") << QStringList{"--useMobileUi"} << false << 0 << QString();
        QTest::newRow("simple") << QStringList{"--simpleUi"} << false << 0 << QString();
        QTest::newRow("window") << QStringList{} << false << 0 << QString();
        QTest::newRow("mobile, a board's tab without a board")
            << QStringList{"--useMobileUi", "--showPage", "Motor Cfg"} << false << (-61 & 0xff)
            << "no page named \"Motor Cfg\" in this window; its pages: Start, RT Data, BMS";
        QTest::newRow("mobile, a board's tab on the board")
            << QStringList{"--useMobileUi", "--showPage", "App Cfg"} << true << 0 << QString();
        QTest::newRow("simple, no such page")
            << QStringList{"--simpleUi", "--showPage", "garage"} << false << (-61 & 0xff)
            << "no page named \"garage\" in this window; its pages: home, dash, dyno";
        // Only the desktop window presses controls and opens logs before its
        // picture: a touch capture says it leaves them out.
        QTest::newRow("simple, a control to press")
            << QStringList{"--simpleUi", "--screenshotClick", "packageButton0", "--openLog", "ride.csv"} << false << 0
            << "--screenshotClick and --openLog steer the desktop window only; this interface's picture is taken "
               "without them.";
    }

    void touchInterfaceRuns()
    {
        QFETCH(QStringList, args);
        QFETCH(bool, board);
        QFETCH(int, status);
        QFETCH(QString, said);
        seedFinishedIntroduction();
        // --simpleUi is remembered; the other rows start the mobile interface.
        QSettings seed(mHome.filePath("config/Fernwick/Fernwick Tool.conf"), QSettings::IniFormat);
        seed.setValue("simpleUi", false);
        seed.sync();
        QProcess peer;
        if (board) {
            const int port = startPeer(peer, mHome.filePath("sim_touch"));
            QVERIFY(port > 0);
            args << "--kelbTcp" << QStringLiteral("127.0.0.1:%1").arg(port);
        }
        const QString png = mHome.filePath("touch.png");
        QFile::remove(png);
        const Run r = run(args + QStringList{"--screenshot", png}, QStringLiteral(FW_TOOL_PATH),
                          QStringLiteral("offscreen"), {{"KT_SCREENSHOT_WAIT_MS", "1500"}});
        const QString all = r.out + r.errLines.join('\n');
        QCOMPARE(r.status, QProcess::NormalExit);
        QVERIFY2((r.exitCode & 0xff) == status, qPrintable(all));
        QVERIFY2(!all.contains(QLatin1String("Binding loop")), qPrintable(all));
        QVERIFY2(said.isEmpty() || all.contains(said), qPrintable(all));
        // Packages were not asked for, so the archive is not mentioned.
        QVERIFY2(!all.contains(QLatin1String("Could not load package archive")), qPrintable(all));
        QCOMPARE(QFileInfo::exists(png), status == 0);
    }

    // The theme is read by the launcher, set by the modes' library and drawn
    // by the window's library: the page list marks the open page in the
    // stored theme's highlight, which the window only knows when it uses
    // the modes' colours rather than a copy of its own.
    void windowDrawsTheStoredTheme_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QRgb>("highlight");
        QTest::newRow("dark") << true << qRgb(0xe0, 0x59, 0x25);
        QTest::newRow("light") << false << qRgb(0xf2, 0x76, 0x48);
    }

    void windowDrawsTheStoredTheme()
    {
        QFETCH(bool, dark);
        QFETCH(QRgb, highlight);
        seedFinishedIntroduction();
        const QString conf = mHome.filePath("config/Fernwick/Fernwick Tool.conf");
        {
            QSettings seed(conf, QSettings::IniFormat);
            seed.setValue("darkMode", dark);
        }
        const QString png = mHome.filePath(QStringLiteral("theme-%1.png").arg(dark ? "dark" : "light"));
        const Run r = run({"--screenshot", png, "--screenshotSize", "1280x800"});
        {
            QSettings seed(conf, QSettings::IniFormat);
            seed.remove("darkMode");
        }
        QVERIFY2(r.exitCode == 0, qPrintable(r.errLines.join('\n')));
        const QImage image = QImage(png).convertToFormat(QImage::Format_RGB32);
        QVERIFY(!image.isNull());
        int marked = 0;
        for (int y = 0; y < image.height(); ++y) {
            const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
            for (int x = 0; x < image.width(); ++x) {
                marked += qRgb(qRed(line[x]), qGreen(line[x]), qBlue(line[x])) == highlight;
            }
        }
        // The open page's row, a few thousand pixels.
        QVERIFY2(marked > 1000, qPrintable(QString::number(marked)));
    }

    // The scripted desktop run without a board: its exit statuses as the
    // shell sees them, and the picture written only when the run ends with 0.
    void desktopRunExits_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("said");
        QTest::addColumn<bool>("written");
        QTest::newRow("no such control") << QStringList{"--screenshotClick", "nosuch"} << 195
                                         << "No control named \"nosuch\"" << false;
        QTest::newRow("smaller than the window")
            << QStringList{"--screenshotSize", "200x100"} << 0 << "screenshot: asked for 200x100, got " << true;
        QTest::newRow("below a regular file") << QStringList{"--below-file"} << 196 << "Could not write \"" << false;
        QTest::newRow("introduction not finished")
            << QStringList{"--fresh-settings"} << 196 << "the introduction is not finished" << false;
    }

    void desktopRunExits()
    {
        QFETCH(QStringList, args);
        QFETCH(int, status);
        QFETCH(QString, said);
        QFETCH(bool, written);
        if (args == QStringList{"--fresh-settings"}) {
            QFile::remove(mHome.filePath("config/Fernwick/Fernwick Tool.conf"));
            args.clear();
        } else {
            seedFinishedIntroduction();
        }
        QString png = mHome.filePath("run.png");
        QFile::remove(png);
        if (args == QStringList{"--below-file"}) {
            QFile plain(mHome.filePath("plain"));
            QVERIFY(plain.open(QIODevice::WriteOnly));
            png = mHome.filePath("plain/run.png");
            args.clear();
        }
        const Run r = run(args + QStringList{"--screenshot", png}, QStringLiteral(FW_TOOL_PATH),
                          QStringLiteral("offscreen"), {{"KT_SCREENSHOT_WAIT_MS", "1"}});
        QCOMPARE(r.status, QProcess::NormalExit);
        QCOMPARE(r.exitCode & 0xFF, status);
        // The window's message handler prints Qt's messages on standard output.
        const QString all = r.out + r.errLines.join('\n');
        QVERIFY2(all.contains(said), qPrintable(all));
        QCOMPARE(QFile::exists(png), written);
        if (written) {
            const QImage image(png);
            QVERIFY(r.out.contains(QStringLiteral("wrote %1 (%2x%3)").arg(png).arg(image.width()).arg(image.height())));
            QVERIFY(image.width() > 200 && image.height() > 100);
        }
    }

    // Without a display the window ends with a clear message and an exit code
    // of its own, not in Qt's abort with a crash report.
    void windowWithoutDisplay_data()
    {
        QTest::addColumn<QString>("platform");
        QTest::addColumn<QString>("display");
        QTest::newRow("default platform, nothing named") << ""
                                                         << "";
        QTest::newRow("xcb without DISPLAY") << "xcb"
                                             << "";
        QTest::newRow("xcb with a display nobody serves") << "xcb"
                                                          << ":4711";
    }

    void windowWithoutDisplay()
    {
        QFETCH(QString, platform);
        QFETCH(QString, display);
        const QString crashDir = mHome.filePath("data/Fernwick/Fernwick Tool/crash");
        QDir(crashDir).removeRecursively();
        const Run r = run({}, QStringLiteral(FW_TOOL_PATH), platform,
                          {{"DISPLAY", display}, {"WAYLAND_DISPLAY", QString()}, {"XDG_SESSION_TYPE", QString()}});
        QCOMPARE(r.status, QProcess::NormalExit);
        QCOMPARE(r.exitCode, 4);
        QVERIFY2(!r.errLines.isEmpty() && r.errLines.last().contains("The window needs a display"),
                 qPrintable(r.errLines.join('\n')));
        QVERIFY(QDir(crashDir).entryList(QDir::Files).isEmpty());
    }

    // Without a release server built in, the archive download says so and
    // leaves no archive behind. Alone it then ends with its status, as a
    // command-line job does; asked for a capture too, start-up goes on to
    // the desktop window.
    void downloadPackageArchiveWithoutServer_data()
    {
        QTest::addColumn<bool>("capture");
        QTest::newRow("alone") << false;
        QTest::newRow("with a capture") << true;
    }
    void downloadPackageArchiveWithoutServer()
    {
        QFETCH(bool, capture);
        seedFinishedIntroduction();
        const QString png = mHome.filePath(QStringLiteral("after-download.png"));
        QFile::remove(png);
        const Run r = run(capture ? QStringList{"--downloadPackageArchive", "--screenshot", png}
                                  : QStringList{"--downloadPackageArchive"});
        QCOMPARE(r.status, QProcess::NormalExit);
        QVERIFY2(r.exitCode == (capture ? 0 : 1), qPrintable(r.errLines.join('\n')));
        const qsizetype asked = r.errLines.indexOf("Downloading package archive...");
        const qsizetype failed
            = r.errLines.indexOf("Could not download the package archive: no release server is configured");
        QVERIFY2(asked >= 0 && failed > asked, qPrintable(r.errLines.join('\n')));
        QVERIFY(!r.errLines.contains("Package archive downloaded!"));
        QVERIFY(!QFile::exists(mHome.filePath("data/Fernwick/Fernwick Tool/kelb_pkg_all.rcc")));
        QCOMPARE(!QImage(png).isNull(), capture);
        if (!capture) {
            // Its reason is its last word.
            QCOMPARE(r.errLines.last(), r.errLines.at(failed));
        }
    }
};

QTEST_GUILESS_MAIN(TestFernwickTool)
#include "tst_fernwicktool.moc"
