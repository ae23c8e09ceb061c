#pragma once

#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>

// The built program run as a process, and the simulated controller served by
// fw_sim_peer, for the suites that run jobs end to end. The program's
// settings and data stay below the suite's temporary folder, and this
// process's event loop runs while the program does, so a scripted board in
// this process keeps answering.
namespace toolrun {

struct Result
{
    int code = -1000;
    QString out;
    QString err;
};

// A whole file's bytes; empty when it cannot be read.
inline QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

inline QProcessEnvironment environment(const QTemporaryDir &dir)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), dir.filePath(QStringLiteral("data")));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), dir.filePath(QStringLiteral("cache")));
    env.insert(QStringLiteral("HOME"), dir.filePath(QStringLiteral("home")));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.remove(QStringLiteral("KT_TERMINAL_QUIET_MS"));
    return env;
}

// The exit code as the program returned it (negative codes come back as
// their low byte).
inline Result run(const QProcessEnvironment &env, const QStringList &args, int timeoutMs = 120000)
{
    QProcess p;
    p.setProcessEnvironment(env);
    QSignalSpy finished(&p, &QProcess::finished);
    p.start(QStringLiteral(FW_TOOL_PATH), args);
    Result r;
    if (!finished.wait(timeoutMs)) {
        p.kill();
        p.waitForFinished(5000);
        return r;
    }
    r.code = qint8(quint8(p.exitCode()));
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

inline void stop(QProcess &process)
{
    if (process.state() == QProcess::NotRunning) {
        return;
    }
    process.terminate();
    if (!process.waitForFinished(5000)) {
        process.kill();
        process.waitForFinished(5000);
    }
}

// fw_sim_peer with its TCP port and pseudo-terminal, or the pseudo-terminal
// alone.
class SimBoard
{
public:
    ~SimBoard() { stop(mProcess); }

    bool start(const QProcessEnvironment &env, const QString &dataDir, bool withTcp = true,
               const QStringList &extra = {})
    {
        QStringList args = QStringList{QStringLiteral("--data-dir"), dataDir} + extra;
        if (!withTcp) {
            args.append(QStringLiteral("--no-tcp"));
        }
        mProcess.setProcessEnvironment(env);
        mProcess.start(QStringLiteral(FW_SIM_PEER_PATH), args);
        if (!mProcess.waitForStarted(10000)) {
            return false;
        }
        QString line;
        while (line != QLatin1String("READY")) {
            if (!mProcess.canReadLine()) {
                if (!mProcess.waitForReadyRead(10000)) {
                    return false;
                }
                continue;
            }
            line = QString::fromUtf8(mProcess.readLine()).trimmed();
            if (line.startsWith(QLatin1String("PORT "))) {
                mPort = line.mid(5).toInt();
            } else if (line.startsWith(QLatin1String("PTY "))) {
                mPty = line.mid(4);
            }
        }
        return (mPort > 0 || !withTcp) && !mPty.isEmpty();
    }

    QString tcp() const { return QStringLiteral("127.0.0.1:%1").arg(mPort); }
    QString pty() const { return mPty; }

private:
    QProcess mProcess;
    int mPort = 0;
    QString mPty;
};

}
