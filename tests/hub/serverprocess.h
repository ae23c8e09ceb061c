#pragma once

#include "testports.h"

#include <QtCore/QFile>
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

// What the kernel shows of the loopback connections a server (in this
// process or another) holds on its port: each one's far port, its state and
// the bytes it has not read yet.
struct ServerSide
{
    int peerPort = 0;
    int state = 0;
    qint64 unread = 0;
};

inline QList<ServerSide> serverSides(int port)
{
    QList<ServerSide> out;
    for (const char *table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        QFile f(QString::fromLatin1(table));
        if (!f.open(QIODevice::ReadOnly)) {
            continue;
        }
        f.readLine();
        for (QByteArray line = f.readLine(); !line.isEmpty(); line = f.readLine()) {
            const QList<QByteArray> fields = line.simplified().split(' ');
            if (fields.size() < 5) {
                continue;
            }
            const auto portOf
                = [](const QByteArray &address) { return address.mid(address.indexOf(':') + 1).toInt(nullptr, 16); };
            if (portOf(fields.at(1)) != port) {
                continue;
            }
            const QByteArray queues = fields.at(4);
            out.append({portOf(fields.at(2)), fields.at(3).toInt(nullptr, 16),
                        queues.mid(queues.indexOf(':') + 1).toLongLong(nullptr, 16)});
        }
    }
    return out;
}

// The server on port has read all that came from the client on peerPort.
inline bool serverHasRead(int port, int peerPort)
{
    for (const ServerSide &side : serverSides(port)) {
        if (side.peerPort == peerPort) {
            return side.unread == 0;
        }
    }
    return false;
}

// Connections on port the server has not closed yet: open, or closed only
// by their client.
inline int serverHeldConnections(int port)
{
    constexpr int kEstablished = 0x01;
    constexpr int kCloseWait = 0x08;
    int held = 0;
    for (const ServerSide &side : serverSides(port)) {
        held += side.state == kEstablished || side.state == kCloseWait ? 1 : 0;
    }
    return held;
}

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
