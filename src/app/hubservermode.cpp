#include "hubservermode.h"

#include "hosthooks.h"
#include "tcphub.h"
#include "tcprelay.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDebug>

#include <memory>

#ifdef Q_OS_LINUX
#include "epolleventdispatcher.h"
#endif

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
            qDebug() << "TcpHub started on port" << opts.tcpPort;
        } else {
            qCritical() << "Could not start TcpHub on port" << opts.tcpPort;
            failed = true;
        }
    }
    if (opts.tcpHubRelay) {
        relay = std::make_unique<TcpRelay>();
        if (opts.tcpHubRelayPort > 0 && relay->start(opts.tcpHubRelayPort)) {
            qDebug() << "TcpRelay started on port" << opts.tcpHubRelayPort;
        } else {
            qCritical() << "Could not start TcpRelay on port" << opts.tcpHubRelayPort;
            failed = true;
        }
    }
    // A server that is not serving is a failure that scripts must see.
    if (failed) {
        return kExitServerNotListening;
    }
    return app.exec();
}
