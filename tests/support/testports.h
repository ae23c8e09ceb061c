#pragma once

#include <QtCore/QFile>
#include <QtCore/QList>
#include <QtCore/QProcess>
#include <QtCore/QRandomGenerator>
#include <QtNetwork/QUdpSocket>
#include <QtTest/QTest>

#include <functional>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

// Ports for the suites that run while other suites open and close servers of
// their own. A server of this process listens on port 0 and the test reads
// the port it got; these helpers cover what cannot: a port nobody serves, and
// a program that must be told its port before it starts.
namespace testports {

// A loopback TCP port that is bound but not listening: a connection to it is
// refused, and no other process can take it while this object lives.
class ClosedTcpPort
{
public:
    ClosedTcpPort()
    {
        mFd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof(a);
        if (mFd >= 0 && ::bind(mFd, reinterpret_cast<sockaddr *>(&a), sizeof(a)) == 0
            && ::getsockname(mFd, reinterpret_cast<sockaddr *>(&a), &len) == 0) {
            mPort = ntohs(a.sin_port);
        }
    }
    ~ClosedTcpPort()
    {
        if (mFd >= 0) {
            ::close(mFd);
        }
    }
    ClosedTcpPort(const ClosedTcpPort &) = delete;
    ClosedTcpPort &operator=(const ClosedTcpPort &) = delete;

    int port() const { return mPort; }

private:
    int mFd = -1;
    int mPort = -1;
};

// A loopback UDP port held by a socket that never answers.
class SilentUdpPort
{
public:
    SilentUdpPort() { mSocket.bind(QHostAddress::LocalHost, 0); }
    int port() const { return mSocket.localPort() > 0 ? mSocket.localPort() : -1; }

private:
    QUdpSocket mSocket;
};

// A port to hand to a program before it listens. It is drawn below the
// system's range for port 0 and outgoing connections, so the servers and
// clients of other suites do not land on it by chance; one that is taken all
// the same makes the program fail to listen, and the caller tries another.
inline int candidatePort()
{
    int low = 32768;
    QFile range(QStringLiteral("/proc/sys/net/ipv4/ip_local_port_range"));
    if (range.open(QIODevice::ReadOnly)) {
        const int read = range.readAll().simplified().split(' ').value(0).toInt();
        if (read > 12000) {
            low = read;
        }
    }
    return 10000 + int(QRandomGenerator::global()->bounded(low - 10000));
}

// Calls listen with candidate ports until one works; the port or -1.
inline int listenOnSomePort(const std::function<bool(int)> &listen, int attempts = 20)
{
    for (int i = 0; i < attempts; i++) {
        const int port = candidatePort();
        if (listen(port)) {
            return port;
        }
    }
    return -1;
}

// A program that must be told its port on the command line and says on its
// standard error when it serves. When it ends before that (the port was
// taken), it is started again on another port.
class ChildServer
{
public:
    ~ChildServer() { stop(); }

    // args(port) gives the command line for a port.
    bool start(const QProcessEnvironment &env, const QString &program, const std::function<QStringList(int)> &args,
               const QString &readyText, int timeoutMs = 40000, int attempts = 10)
    {
        for (int i = 0; i < attempts; i++) {
            stop();
            mErr.clear();
            mPort = candidatePort();
            mProcess.setProcessEnvironment(env);
            mProcess.start(program, args(mPort));
            if (!mProcess.waitForStarted(10000)) {
                return false;
            }
            const bool ready = QTest::qWaitFor(
                [&]() {
                    mErr += QString::fromUtf8(mProcess.readAllStandardError());
                    return mErr.contains(readyText) || mProcess.state() == QProcess::NotRunning;
                },
                timeoutMs);
            mErr += QString::fromUtf8(mProcess.readAllStandardError());
            if (ready && mErr.contains(readyText) && mProcess.state() == QProcess::Running) {
                return true;
            }
            if (mProcess.state() == QProcess::Running) {
                // Running but never ready: not a matter of the port.
                return false;
            }
        }
        return false;
    }

    void stop()
    {
        if (mProcess.state() == QProcess::NotRunning) {
            return;
        }
        mProcess.terminate();
        if (!mProcess.waitForFinished(5000)) {
            mProcess.kill();
            mProcess.waitForFinished(5000);
        }
    }

    int port() const { return mPort; }
    QProcess &process() { return mProcess; }
    // What the program wrote to its standard error so far.
    QString errors()
    {
        mErr += QString::fromUtf8(mProcess.readAllStandardError());
        return mErr;
    }

private:
    QProcess mProcess;
    QString mErr;
    int mPort = -1;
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

} // namespace testports
