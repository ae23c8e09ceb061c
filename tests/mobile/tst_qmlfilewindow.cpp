#include "packet.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QSettings>
#include <QtCore/QTemporaryDir>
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

    QProcessEnvironment environment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", mHome.path());
        env.insert("XDG_CONFIG_HOME", mHome.filePath("config"));
        env.insert("XDG_DATA_HOME", mHome.filePath("data"));
        env.insert("XDG_CACHE_HOME", mHome.filePath("cache"));
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("QT_QUICK_BACKEND", "software");
        return env;
    }

    // Runs the program until it ends or waitMs pass (then it is stopped).
    Run run(const QStringList &args, int waitMs = 30000)
    {
        QProcess process;
        process.setProcessEnvironment(environment());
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

    // The touch interfaces are not in this build yet: the mode says so.
    void touchInterfaceNotBuilt()
    {
        const Run r = run({"--useMobileUi"});
        QCOMPARE(r.exitCode, 3);
        QVERIFY2(r.output.contains("is not part of this build yet"), qPrintable(r.output));
    }
};

QTEST_GUILESS_MAIN(TestQmlFileWindow)
#include "tst_qmlfilewindow.moc"
