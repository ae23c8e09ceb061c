#pragma once

#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <QtNetwork/QTcpServer>
#include <QtNetwork/QTcpSocket>
#include <QtTest/QTest>

#include <memory>

// The built program run as a hub or relay server, and raw loopback clients
// that talk to it.
namespace hubtest {

// A port that was free a moment ago.
inline int freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

inline QProcessEnvironment environment(const QTemporaryDir &dir)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), dir.filePath(QStringLiteral("data")));
    env.insert(QStringLiteral("HOME"), dir.filePath(QStringLiteral("home")));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    return env;
}

class Server
{
public:
    ~Server() { stop(); }

    // Starts the program with args and waits until it accepts connections
    // on port.
    bool start(const QTemporaryDir &dir, const QStringList &args, int port)
    {
        mProcess.setProcessEnvironment(environment(dir));
        mProcess.start(QStringLiteral(FW_TOOL_PATH), args);
        if (!mProcess.waitForStarted(10000)) {
            return false;
        }
        return QTest::qWaitFor(
                   [&]() {
                       QTcpSocket probe;
                       probe.connectToHost(QHostAddress::LocalHost, quint16(port));
                       const bool up = probe.waitForConnected(200);
                       probe.abort();
                       return up || mProcess.state() == QProcess::NotRunning;
                   },
                   10000)
            && mProcess.state() == QProcess::Running;
    }

    void stop()
    {
        if (mProcess.state() != QProcess::NotRunning) {
            mProcess.terminate();
            if (!mProcess.waitForFinished(5000)) {
                mProcess.kill();
                mProcess.waitForFinished(5000);
            }
        }
    }

    QString errors() { return QString::fromUtf8(mProcess.readAllStandardError()); }

private:
    QProcess mProcess;
};

// A raw client socket with waits that keep this process's event loop running.
class Client
{
public:
    explicit Client(int port)
    {
        mSocket.connectToHost(QHostAddress::LocalHost, quint16(port));
        mSocket.waitForConnected(5000);
    }

    QTcpSocket &socket() { return mSocket; }
    void send(const QByteArray &bytes)
    {
        mSocket.write(bytes);
        mSocket.flush();
    }

    // Waits until at least n bytes have come (or the time-out), then takes
    // what has come.
    QByteArray receive(int n, int timeoutMs = 5000)
    {
        (void)QTest::qWaitFor([&]() { return mSocket.bytesAvailable() >= n; }, timeoutMs);
        return mSocket.readAll();
    }

    bool waitClosed(int timeoutMs = 5000)
    {
        return QTest::qWaitFor([&]() { return mSocket.state() == QAbstractSocket::UnconnectedState; }, timeoutMs);
    }

    bool isOpen() const { return mSocket.state() == QAbstractSocket::ConnectedState; }

private:
    QTcpSocket mSocket;
};

}
