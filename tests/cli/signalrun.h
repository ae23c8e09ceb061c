#pragma once

#include "simpeer.h"
#include "toolrun.h"

#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QRandomGenerator>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>
#include <QtTest/QSignalSpy>

#include <csignal>
#include <functional>

// What the suites that signal the built program share: its run while this
// process keeps serving the board, and the board's script read back.
class SignalRun : public QObject
{
protected:
    // The simulator in this process keeps its storage below the suite's
    // folder.
    bool prepare()
    {
        if (!mDir.isValid()) {
            return false;
        }
        qputenv("XDG_DATA_HOME", mDir.filePath(QStringLiteral("sim")).toLocal8Bit());
        return true;
    }

    QTemporaryDir mDir;

    // The program's run while this process keeps serving the board; when
    // arm is given it is called with the running process, before waiting.
    struct Run
    {
        QProcess::ExitStatus status = QProcess::NormalExit;
        int code = -1000;
        QString err;
    };
    Run runTool(const QStringList &args, const std::function<void(QProcess &)> &arm = {},
                const std::function<void()> &inChild = {})
    {
        QProcess p;
        QProcessEnvironment env = toolrun::environment(mDir);
        if (!mToolData.isEmpty()) {
            env.insert(QStringLiteral("XDG_DATA_HOME"), mToolData);
        }
        p.setProcessEnvironment(env);
        if (inChild) {
            p.setChildProcessModifier(inChild);
        }
        QSignalSpy finished(&p, &QProcess::finished);
        p.start(QStringLiteral(FW_TOOL_PATH), args);
        Run r;
        if (!p.waitForStarted(10000)) {
            return r;
        }
        if (arm) {
            arm(p);
        }
        if (!finished.wait(60000)) {
            p.kill();
            p.waitForFinished(5000);
            return r;
        }
        r.status = p.exitStatus();
        r.code = p.exitCode();
        r.err = QString::fromUtf8(p.readAllStandardError());
        return r;
    }

    // The program's run with args, ended by SIGKILL as the board receives
    // the nth request with that command id; true when it was.
    bool killedAt(SimPeer &peer, const QStringList &args, int id, int nth)
    {
        int seen = 0;
        bool killed = false;
        qint64 pid = 0;
        const auto trigger = connect(&peer, &SimPeer::requestReceived, this, [&](const QByteArray &payload) {
            if (killed || pid <= 0 || payload.isEmpty() || quint8(payload.at(0)) != id || ++seen < nth) {
                return;
            }
            killed = true;
            ::kill(pid_t(pid), SIGKILL);
        });
        const Run cut = runTool(args, [&pid](QProcess &p) { pid = p.processId(); });
        disconnect(trigger);
        return killed && cut.status == QProcess::CrashExit;
    }

    // Writes text to a file of that name and uploads it; the failure's text
    // when it did not go.
    QString uploaded(const QStringList &board, const QString &name, const QByteArray &text)
    {
        const QString path = mDir.filePath(name);
        if (!toolrun::writeFile(path, text)) {
            return QStringLiteral("could not write ") + path;
        }
        const Run r = runTool(board + QStringList{QStringLiteral("--uploadLisp"), path});
        return r.code == 0 ? QString() : r.err;
    }

    // The script the board serves, through a file of that name; what went
    // wrong instead when the download failed.
    QByteArray downloaded(const QStringList &board, const QString &name)
    {
        const QString path = mDir.filePath(name);
        QFile::remove(path);
        const Run r = runTool(board + QStringList{QStringLiteral("--downloadLisp"), path});
        return r.code == 0 ? toolrun::readFile(path) : "download failed: " + r.err.toUtf8();
    }

    // Where the program keeps its data, when a test wants its own.
    QString mToolData;

    static QString signalName(int sig)
    {
        return sig == SIGTERM ? QStringLiteral("SIGTERM")
            : sig == SIGINT   ? QStringLiteral("SIGINT")
                              : QStringLiteral("SIGHUP");
    }

    static QString tcp(const SimPeer &peer) { return QStringLiteral("127.0.0.1:%1").arg(peer.tcpPort()); }

    // A data folder of the test's own, so no other test's copies count, and
    // no other test's interface for the simulator made next to read.
    bool freshStart(const QTemporaryDir &data)
    {
        mToolData = data.path();
        QFile::remove(simArea(QStringLiteral("qml.bin")));
        return data.isValid();
    }

    // An interface that does not shrink to one chunk when compressed.
    static QString interfaceText(quint32 seed)
    {
        QRandomGenerator random(seed);
        QByteArray noise(1500, 0);
        random.fillRange(reinterpret_cast<quint32 *>(noise.data()), noise.size() / 4);
        return QStringLiteral("Item { property string noise: \"%1\" }").arg(QString::fromLatin1(noise.toHex()));
    }

    // The QML area as the simulator last wrote it out.
    static QByteArray boardQml() { return toolrun::readFile(simArea(QStringLiteral("qml.bin"))); }
    static QString simArea(const QString &file)
    {
        return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/virtual_kelb/")
            + file;
    }
};
