#include "hubservermode.h"

#include "hosthooks.h"
#include "tcphub.h"
#include "tcprelay.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDebug>
#include <QtNetwork/QTcpServer>

#include <memory>

#ifdef Q_OS_LINUX
#include "epolleventdispatcher.h"
#endif

namespace {

// The server keeps the system's reason to itself; listening once more on the
// same port brings the same refusal back in words a user can act on.
QString listenFailure(const char *what, int port, const char *portOption)
{
    if (port <= 0) {
        return QStringLiteral("Could not start %1: no port was given. Name one above 0 after %2.")
            .arg(QLatin1String(what), QLatin1String(portOption));
    }
    QString reason;
    {
        QTcpServer probe;
        if (!probe.listen(QHostAddress::Any, quint16(port))) {
            reason = probe.errorString();
        }
    }
    if (reason.isEmpty()) {
        reason = QStringLiteral("the port could not be taken");
    }
    return QStringLiteral("Could not start %1 on port %2: %3. Stop the program that holds the port, or choose "
                          "another port after %4.")
        .arg(QLatin1String(what))
        .arg(port)
        .arg(reason, QLatin1String(portOption));
}

} // namespace

int runHubServerProcess(int &argc, char **argv, const CliOptions &opts)
{
#ifdef Q_OS_LINUX
    // A hub holds thousands of idle connections: each wake-up must cost what
    // the ready ones cost, not what every one held costs.
    auto *dispatcher = new EpollEventDispatcher;
    if (dispatcher->isValid()) {
        QCoreApplication::setEventDispatcher(dispatcher);
    } else {
        delete dispatcher;
    }
#endif
    QCoreApplication app(argc, argv);
    installHostHooks(nullptr);
    std::unique_ptr<TcpHub> hub;
    std::unique_ptr<TcpRelay> relay;
    bool failed = false;

    // Port 0 would listen where the system chooses and nobody would know.
    if (opts.tcpHub) {
        hub = std::make_unique<TcpHub>();
        if (opts.tcpPort > 0 && hub->start(opts.tcpPort)) {
            qDebug().noquote() << "TcpHub started on port" << opts.tcpPort;
        } else {
            qCritical().noquote() << listenFailure("TcpHub", opts.tcpPort, "--tcpHub");
            failed = true;
        }
    }
    if (opts.tcpHubRelay) {
        relay = std::make_unique<TcpRelay>();
        if (opts.tcpHubRelayPort > 0 && relay->start(opts.tcpHubRelayPort)) {
            qDebug().noquote() << "TcpRelay started on port" << opts.tcpHubRelayPort;
        } else {
            qCritical().noquote() << listenFailure("TcpRelay", opts.tcpHubRelayPort, "--tcpHubRelay");
            failed = true;
        }
    }
    // A server that is not serving is a failure that scripts must see.
    if (failed) {
        return kExitServerNotListening;
    }
    return app.exec();
}
