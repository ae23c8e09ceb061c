#pragma once

#include "testports.h"

#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <QtNetwork/QTcpSocket>
#include <QtTest/QTest>

#include <functional>
#include <memory>

// The built program run as a hub or relay server, and raw loopback clients
// that talk to it.
namespace hubtest {

inline QProcessEnvironment environment(const QTemporaryDir &dir)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), dir.filePath(QStringLiteral("data")));
    env.insert(QStringLiteral("HOME"), dir.filePath(QStringLiteral("home")));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    return env;
}

// The program as a hub or relay server; it must be told its port, so it is
// started again on another one when a port it was given is taken.
class Server
{
public:
    // Starts the program with args(port) and waits until it says it serves.
    bool start(const QTemporaryDir &dir, const std::function<QStringList(int)> &args)
    {
        return mChild.start(environment(dir), QStringLiteral(FW_TOOL_PATH), args, QStringLiteral("started on port"),
                            10000);
    }
    void stop() { mChild.stop(); }
    int port() const { return mChild.port(); }
    QString errors() { return mChild.errors(); }

private:
    testports::ChildServer mChild;
};

// A raw client socket with waits that keep this process's event loop running.
class Client
{
public:
    explicit Client(int port)
    {
        mSocket.connectToHost(QHostAddress::LocalHost, quint16(port));
        mSocket.waitForConnected(10000);
    }

    QTcpSocket &socket() { return mSocket; }
    void send(const QByteArray &bytes)
    {
        mSocket.write(bytes);
        mSocket.flush();
    }

    // Waits until at least n bytes have come (or the time-out), then takes
    // what has come.
    QByteArray receive(int n, int timeoutMs = 10000)
    {
        (void)QTest::qWaitFor([&]() { return mSocket.bytesAvailable() >= n; }, timeoutMs);
        return mSocket.readAll();
    }

    bool waitClosed(int timeoutMs = 10000)
    {
        return QTest::qWaitFor([&]() { return mSocket.state() == QAbstractSocket::UnconnectedState; }, timeoutMs);
    }

    bool isOpen() const { return mSocket.state() == QAbstractSocket::ConnectedState; }

private:
    QTcpSocket mSocket;
};

}
