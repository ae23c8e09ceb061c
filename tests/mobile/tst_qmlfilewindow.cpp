#include "packet.h"
#include "simpeerprocess.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QSaveFile>
#include <QtCore/QSet>
#include <QtCore/QSettings>
#include <QtCore/QTemporaryDir>
#include <QtGui/QImage>
#include <QtTest/QtTest>

// The built program's QML-file window: a user's file or the board's own
// interface in the loader window, run offscreen as a user would.
class TestQmlFileWindow : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir mHome;

    struct Run
    {
        int exitCode = -1000;
        QString output;
    };

    // Keeps a picture as evidence under name. The folder is the build's,
    // and another run of this suite may keep the same name at the same
    // time: the file is replaced whole, never removed and copied again.
    static bool keepArtifact(const QString &picture, const QString &name)
    {
        const QString dir = QStringLiteral(FW_ARTIFACT_DIR);
        QFile from(picture);
        QSaveFile to(dir + QLatin1Char('/') + name);
        return QDir().mkpath(dir) && from.open(QIODevice::ReadOnly) && to.open(QIODevice::WriteOnly)
            && to.write(from.readAll()) == from.size() && to.commit();
    }

    QProcessEnvironment environment(const QString &settleMs = QStringLiteral("3000")) const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", mHome.path());
        env.insert("XDG_CONFIG_HOME", mHome.filePath("config"));
        env.insert("XDG_DATA_HOME", mHome.filePath("data"));
        env.insert("XDG_CACHE_HOME", mHome.filePath("cache"));
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("QT_QUICK_BACKEND", "software");
        env.insert("KT_SCREENSHOT_WAIT_MS", settleMs);
        return env;
    }

    // Runs the program until it ends or waitMs pass (then it is stopped).
    Run run(const QStringList &args, int waitMs = 30000, const QString &settleMs = QStringLiteral("3000"))
    {
        QProcess process;
        process.setProcessEnvironment(environment(settleMs));
        process.setWorkingDirectory(mHome.path());
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(QStringLiteral(FW_TOOL_PATH), args);
        Run r;
        if (!process.waitForFinished(waitMs)) {
            process.terminate();
            if (!process.waitForFinished(3000)) {
                process.kill();
                process.waitForFinished();
            }
        } else if (process.exitStatus() == QProcess::NormalExit) {
            r.exitCode = process.exitCode();
        }
        r.output = QString::fromUtf8(process.readAll());
        return r;
    }

    QString writeFile(const QString &folder, const QString &name, const QByteArray &text)
    {
        QDir().mkpath(folder);
        QFile f(folder + QLatin1Char('/') + name);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            return QString();
        }
        f.write(text);
        return f.fileName();
    }

    // A simulated board on a pseudo-terminal; the path it serves.
    QString startPeer(QProcess &peer, const QString &dataDir)
    {
        peer.start(QStringLiteral(FW_SIM_PEER_PATH), {"--no-tcp", "--data-dir", dataDir});
        if (!peer.waitForStarted()) {
            return QString();
        }
        QString pty;
        bool ready = false;
        while (!ready && peer.waitForReadyRead(10000)) {
            while (peer.canReadLine()) {
                const QByteArray line = peer.readLine().trimmed();
                if (line.startsWith("PTY ")) {
                    pty = QString::fromUtf8(line.mid(4));
                }
                ready = ready || line == "READY";
            }
        }
        return ready ? pty : QString();
    }

    // The board's stored interface area: length, check sum, flags (an app
    // interface), then the compressed text.
    static QByteArray qmlArea(const QByteArray &text)
    {
        const QByteArray payload = qCompress(text);
        QByteArray flagged;
        flagged.append(char(0));
        flagged.append(char(1));
        flagged.append(payload);
        const quint16 crc
            = Packet::crc16(reinterpret_cast<const unsigned char *>(flagged.constData()), quint32(flagged.size()));
        QByteArray area;
        const quint32 len = quint32(payload.size());
        area.append(char(len >> 24)).append(char(len >> 16)).append(char(len >> 8)).append(char(len));
        area.append(char(crc >> 8)).append(char(crc & 0xFF));
        return area + flagged;
    }

    static QByteArray quittingFile(const QByteArray &mark)
    {
        return "import QtQuick\nItem { Component.onCompleted: { console.log(\"" + mark
            + "\", KelbIf.isPortConnected()); Qt.quit() } }\n";
    }

private slots:
    void initTestCase()
    {
        QVERIFY(mHome.isValid());
        QSettings seed(mHome.filePath("config/Fernwick/Fernwick Tool.conf"), QSettings::IniFormat);
        seed.setValue("intro_done", true);
        seed.setValue("introVersion", 1);
        seed.sync();
    }

    // A user's file runs in the window, without a connection attempt of the
    // tool's own; a folder whose name holds a quote still loads.
    void userFileRuns_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::newRow("plain folder") << "plain";
        QTest::newRow("quote in the folder name") << "say \"hi\" now";
    }
    void userFileRuns()
    {
        QFETCH(QString, folder);
        const QString file = writeFile(mHome.filePath(folder), "ui.qml", quittingFile("user-file-ran"));
        QVERIFY(!file.isEmpty());
        const Run r = run({"--loadQml", file});
        QVERIFY2(r.output.contains("user-file-ran false"), qPrintable(r.output));
        QVERIFY2(!r.output.contains("onnect"), qPrintable(r.output));
        QCOMPARE(r.exitCode, 0);
    }

    // The window options reach the loader window.
    void windowOptions()
    {
        const QString file
            = writeFile(mHome.filePath("options"), "ui.qml",
                        "import QtQuick\nimport QtQuick.Window\nItem { Component.onCompleted: {\n"
                        "  var p = parent; while (p && p.objectName !== \"loaderContainer\") p = p.parent;\n"
                        "  console.log(\"window-state\", p.rotation, Window.window.visibility === "
                        "Window.FullScreen); Qt.quit() } }\n");
        const Run r = run({"--loadQml", file, "--qmlFullscreen", "--qmlOtherScreen", "--qmlRotation", "90",
                           "--qmlWindowSize", "800:600"});
        QVERIFY2(r.output.contains("window-state 90 true"), qPrintable(r.output));
        QCOMPARE(r.exitCode, 0);
    }

    // A picture of the file's interface is taken and the run ends with it,
    // at the size asked for.
    void userFileCaptured()
    {
        const QString file = writeFile(mHome.filePath("capture"), "ui.qml",
                                       "import QtQuick\nRectangle { anchors.fill: parent; color: \"#20c040\" }\n");
        const QString shot = mHome.filePath("capture/shot.png");
        const Run r = run({"--loadQml", file, "--screenshot", shot, "--screenshotSize", "500x850"});
        QCOMPARE(r.exitCode, 0);
        const QImage image(shot);
        QCOMPARE(image.size(), QSize(500, 850));
        QCOMPARE(image.pixelColor(250, 425), QColor("#20c040"));
    }

    void missingFile()
    {
        const Run r = run({"--loadQml", mHome.filePath("absent.qml")});
        QCOMPARE(r.exitCode, 255);
        QVERIFY2(r.output.contains("Could not open"), qPrintable(r.output));
    }

    // With --qmlAutoConn the tool opens the named port and the file sees the
    // board's firmware.
    void autoConnectReachesTheBoard()
    {
        QProcess peer;
        const QString pty = startPeer(peer, mHome.filePath("sim_auto"));
        QVERIFY(!pty.isEmpty());
        const QString file
            = writeFile(mHome.filePath("auto"), "ui.qml",
                        "import QtQuick\nItem { Timer { interval: 100; repeat: true; running: true\n"
                        "  onTriggered: if (KelbIf.isPortConnected() && KelbIf.getLastFwRxParams().major "
                        "> 0) { console.log(\"firmware-seen\", KelbIf.getLastFwRxParams().major); "
                        "Qt.quit() } } }\n");
        const Run r = run({"--loadQml", file, "--qmlAutoConn", "--kelbPort", pty});
        peer.terminate();
        peer.waitForFinished();
        QVERIFY2(r.output.contains("firmware-seen"), qPrintable(r.output));
        QCOMPARE(r.exitCode, 0);
    }

    // The board's stored app interface is shown; a board without one leaves
    // the loader empty.
    void boardInterface()
    {
        // The simulator keeps its code areas under its own data folder.
        const QString data = mHome.filePath("sim_board");
        const QString storage = data + "/Fernwick/Fernwick Tool/virtual_kelb";
        QVERIFY(QDir().mkpath(storage));
        QFile area(storage + "/qml.bin");
        QVERIFY(area.open(QIODevice::WriteOnly));
        area.write(qmlArea(quittingFile("board-ui-ran")));
        area.close();
        QProcess peer;
        const QString pty = startPeer(peer, data);
        QVERIFY(!pty.isEmpty());
        const Run r = run({"--loadQmlKelb", "--kelbPort", pty});
        peer.terminate();
        peer.waitForFinished();
        QVERIFY2(r.output.contains("board-ui-ran true"), qPrintable(r.output));

        QProcess bare;
        const QString barePty = startPeer(bare, mHome.filePath("sim_bare"));
        QVERIFY(!barePty.isEmpty());
        const Run none = run({"--loadQmlKelb", "--kelbPort", barePty}, 5000);
        bare.terminate();
        bare.waitForFinished();
        QVERIFY2(none.output.contains("Connected"), qPrintable(none.output));
        QVERIFY(!none.output.contains("board-ui-ran"));
    }

    // The simulated board on TCP; its port, or 0.
    int startTcpPeer(QProcess &peer, const QString &dataDir)
    {
        peer.setProcessChannelMode(QProcess::SeparateChannels);
        return startSimPeerProcess(peer, dataDir, {"--verbose"});
    }

    // The simple interface captured on a page as a user asks for it: the
    // picture at the asked size (or the window's own), a board on the command
    // line asked for its firmware before the picture even with the shortest
    // settling time, the choice stored, and neither the boot screen nor the
    // preview notice in the way; a file name no image format takes fails
    // with 1. The mobile interface takes the same options.
    void simpleInterfaceCaptures_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<bool>("board");
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("night");
        QTest::addColumn<QString>("settleMs");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("artifact");
        // Pictures kept settle past the connect screen's 500 ms slide and
        // within the boot screen's 1.32 s, so a boot that played would show.
        QTest::newRow("dash") << "--simpleUi" << true << "dash"
                              << "d.png" << QSize(1280, 800) << false << "700" << 0 << "simple_run_dash_day.png";
        QTest::newRow("dash, night") << "--simpleUi" << true << "dash"
                                     << "d.png" << QSize(1280, 800) << true << "700" << 0
                                     << "simple_run_dash_night.png";
        QTest::newRow("dash, shortest settle") << "--simpleUi" << true << "dash"
                                               << "d.png" << QSize(1280, 800) << false << "1" << 0 << "";
        QTest::newRow("home, day") << "--simpleUi" << true << "home"
                                   << "h.png" << QSize(1280, 800) << false << "700" << 0 << "simple_run_home_day.png";
        QTest::newRow("home, night") << "--simpleUi" << true << "home"
                                     << "h.png" << QSize(1280, 800) << true << "700" << 0
                                     << "simple_run_home_night.png";
        QTest::newRow("riding, no board")
            << "--simpleUi" << false << "riding"
            << "s.png" << QSize(800, 480) << false << "1" << 0 << "simple_run_riding_no_board.png";
        QTest::newRow("riding, board") << "--simpleUi" << true << "riding"
                                       << "s.png" << QSize(800, 480) << false << "1" << 0 << "";
        QTest::newRow("riding, board, window's size")
            << "--simpleUi" << true << "riding"
            << "r.png" << QSize() << true << "700" << 0 << "simple_run_riding_night.png";
        QTest::newRow("no such format") << "--simpleUi" << false << "riding"
                                        << "s.xyz" << QSize(800, 480) << false << "1" << 1 << "";
        // The mobile window has no such page: the run says so instead of
        // capturing another one.
        QTest::newRow("mobile, riding") << "--useMobileUi" << true << "riding"
                                        << "m.png" << QSize(800, 480) << false << "1" << (-61 & 0xff) << "";
        QTest::newRow("simple, no such page") << "--simpleUi" << false << "garage"
                                              << "g.png" << QSize(800, 480) << false << "1" << (-61 & 0xff) << "";
    }
    void simpleInterfaceCaptures()
    {
        QFETCH(QString, mode);
        QFETCH(bool, board);
        QFETCH(QString, page);
        QFETCH(QString, file);
        QFETCH(QSize, size);
        QFETCH(bool, night);
        QFETCH(QString, settleMs);
        QFETCH(int, exitCode);
        QFETCH(QString, artifact);
        const QString conf = mHome.filePath("config/Fernwick/Fernwick Tool.conf");
        {
            QSettings seed(conf, QSettings::IniFormat);
            seed.setValue("appUpdateCheck", false);
            seed.setValue("simple/night", night);
            seed.setValue("simple/previewSeen", 0);
            seed.remove("simpleUi");
        }
        QProcess peer;
        QStringList args{mode, "--showPage", page, "--screenshot", file};
        if (size.isValid()) {
            args << "--screenshotSize" << QStringLiteral("%1x%2").arg(size.width()).arg(size.height());
        }
        if (board) {
            const int port = startTcpPeer(peer, mHome.filePath("sim_s"));
            QVERIFY(port > 0);
            args << "--kelbTcp" << QStringLiteral("127.0.0.1:%1").arg(port);
        }
        QFile::remove(mHome.filePath(file));
        const Run r = run(args, 60000, settleMs);
        if (board) {
            peer.terminate();
            peer.waitForFinished();
        }
        QCOMPARE(r.exitCode, exitCode);
        if (exitCode != 0) {
            const QString said = exitCode == (-61 & 0xff) ? QStringLiteral("no page named \"%1\"").arg(page)
                                                          : QStringLiteral("Could not save \"%1\"").arg(file);
            QVERIFY2(r.output.contains(said), qPrintable(r.output));
            QVERIFY(!QFileInfo::exists(mHome.filePath(file)));
            return;
        }
        const QImage image(mHome.filePath(file));
        QVERIFY(!image.isNull());
        if (size.isValid()) {
            QCOMPARE(image.size(), size);
        }
        QVERIFY2(r.output.contains(QStringLiteral("wrote %1 (%2x%3)").arg(file).arg(image.width()).arg(image.height())),
                 qPrintable(r.output));
        QVERIFY2(!r.output.contains(QStringLiteral("QSize(")), qPrintable(r.output));
        if (board) {
            QVERIFY(QString::fromUtf8(peer.readAllStandardError()).contains(QLatin1String("request 00")));
        }
        QCOMPARE(QSettings(conf, QSettings::IniFormat).value("simpleUi").toBool(), mode == "--simpleUi");
        QSet<QRgb> colours;
        int bootInk = 0;
        int noticeOrange = 0;
        // By day the boot screen's green is its own; the notice's frame is the
        // theme's orange. At night the boot's red is every text's.
        const QRgb boot = QColor("#49e07a").rgb();
        const QRgb orange = night ? QColor("#ff8c1a").rgb() : QColor(0xce, 0x7d, 0x2c).rgb();
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QRgb p = image.pixel(x, y) | 0xff000000;
                if (colours.size() <= 16) {
                    colours.insert(p);
                }
                bootInk += p == boot;
                noticeOrange += p == orange;
            }
        }
        QVERIFY(colours.size() > 16);
        if (mode == QLatin1String("--simpleUi")) {
            // The boot screen's lines and the notice's framed card.
            QVERIFY2(night || bootInk < 40, qPrintable(QString::number(bootInk)));
            QVERIFY2(noticeOrange < 600, qPrintable(QString::number(noticeOrange)));
        }
        if (!artifact.isEmpty()) {
            QVERIFY(keepArtifact(mHome.filePath(file), artifact));
        }
    }

    // The mobile interface as a user starts it, on a board over TCP and
    // without one, in both themes: a whole picture of the asked size, and
    // the board was asked for its firmware and its configurations.
    void mobileInterfaceScreenshot_data()
    {
        QTest::addColumn<bool>("withBoard");
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QString>("page");
        QTest::newRow("board, dark") << true << true << "";
        QTest::newRow("gauges, dark") << true << true << "RT Data";
        QTest::newRow("gauges, light") << true << false << "RT Data";
        QTest::newRow("battery, dark") << true << true << "BMS";
        QTest::newRow("inputs, light") << true << false << "Inputs";
        QTest::newRow("connect screen, dark") << false << true << "";
        QTest::newRow("connect screen, light") << false << false << "";
    }
    void mobileInterfaceScreenshot()
    {
        QFETCH(bool, withBoard);
        QFETCH(bool, dark);
        QFETCH(QString, page);
        {
            QSettings seed(mHome.filePath("config/Fernwick/Fernwick Tool.conf"), QSettings::IniFormat);
            seed.setValue("darkMode", dark);
            seed.setValue("appUpdateCheck", false);
            seed.remove("simpleUi");
        }
        QProcess peer;
        const int port = startTcpPeer(peer, mHome.filePath("sim_m"));
        QVERIFY(port > 0);

        const QString shot = mHome.filePath("m.png");
        QFile::remove(shot);
        QStringList args{"--useMobileUi", "--screenshot", shot, "--screenshotSize", "500x850"};
        if (withBoard) {
            args << "--kelbTcp" << QStringLiteral("127.0.0.1:%1").arg(port);
        }
        if (!page.isEmpty()) {
            args << "--showPage" << page;
        }
        const Run r = run(args, 60000);
        peer.terminate();
        peer.waitForFinished();
        const QString requests = QString::fromUtf8(peer.readAllStandardError());
        QCOMPARE(r.exitCode, 0);
        QVERIFY2(r.output.contains(QStringLiteral("wrote %1 (500x850)").arg(shot)), qPrintable(r.output));
        QImage image(shot);
        QCOMPARE(image.size(), QSize(500, 850));
        if (withBoard) {
            for (const char *id : {"request 00", "request 0e", "request 11"}) {
                QVERIFY2(requests.contains(QLatin1String(id)), id);
            }
        }
        const QString what = !withBoard ? QStringLiteral("connect")
                                        : (page.isEmpty() ? QStringLiteral("start") : page.toLower().remove(' '));
        const QString name
            = QStringLiteral("mobile_%1_%2.png").arg(what, dark ? QStringLiteral("dark") : QStringLiteral("light"));
        QVERIFY(keepArtifact(shot, name));
        // A connected interface shows more than a plain panel.
        if (withBoard) {
            QSet<QRgb> colours;
            for (int y = 0; y < image.height() && colours.size() <= 16; y += 3) {
                for (int x = 0; x < image.width() && colours.size() <= 16; x += 3) {
                    colours.insert(image.pixel(x, y));
                }
            }
            QVERIFY(colours.size() > 16);
        }
    }

    // A board's interface in the mobile window's picture: its code draws in
    // its own process, and the picture waits for what it drew.
    void boardInterfaceScreenshot()
    {
        {
            QSettings seed(mHome.filePath("config/Fernwick/Fernwick Tool.conf"), QSettings::IniFormat);
            seed.setValue("darkMode", true);
            seed.setValue("appUpdateCheck", false);
            seed.setValue("askQmlLoad", false);
            seed.remove("simpleUi");
        }
        const QString data = mHome.filePath("sim_shot");
        const QString storage = data + "/Fernwick/Fernwick Tool/virtual_kelb";
        QVERIFY(QDir().mkpath(storage));
        QFile area(storage + "/qml.bin");
        QVERIFY(area.open(QIODevice::WriteOnly));
        area.write(qmlArea("import QtQuick\nRectangle { anchors.fill: parent; color: \"#12ab34\";"
                           " property string tabTitle: \"Green\" }\n"));
        area.close();
        QProcess peer;
        const int port = startTcpPeer(peer, data);
        QVERIFY(port > 0);
        const QString shot = mHome.filePath("board.png");
        QFile::remove(shot);
        const Run r = run({"--useMobileUi", "--screenshot", shot, "--screenshotSize", "500x850", "--kelbTcp",
                           QStringLiteral("127.0.0.1:%1").arg(port), "--showPage", "Green"},
                          60000);
        peer.terminate();
        peer.waitForFinished();
        {
            QSettings seed(mHome.filePath("config/Fernwick/Fernwick Tool.conf"), QSettings::IniFormat);
            seed.remove("askQmlLoad");
        }
        QCOMPARE(r.exitCode, 0);
        const QImage image(shot);
        QCOMPARE(image.size(), QSize(500, 850));
        QVERIFY(keepArtifact(shot,
                             qgetenv("QT_QPA_PLATFORM") == "xcb" ? QStringLiteral("mobile_board_code_xvfb.png")
                                                                 : QStringLiteral("mobile_board_code.png")));
        // The board's green, under whatever notice of its own the program
        // dims the window for.
        const QColor seen = image.pixelColor(250, 650);
        QVERIFY2(seen.green() > 0x30 && seen.red() * 2 < seen.green() && seen.blue() * 2 < seen.green(),
                 qPrintable(seen.name()));
    }
};

QTEST_GUILESS_MAIN(TestQmlFileWindow)
#include "tst_qmlfilewindow.moc"
