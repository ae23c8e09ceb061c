/*
 * Completes an outgoing TCP connection once its link is open, and starts, stops and queries the
 * TCP and UDP servers. The hub id in mLinkSettings decides whether an opened link gets a login
 * line or is remembered as a direct connection. Failed server starts and hub connections are shown
 * in a dialog as well as returned as false.
 */
#include "kelbinterface.h"

#include "linksettings.h"
#include "tcplink.h"
#include "tcpserversimple.h"
#include "udpserversimple.h"

void KelbInterface::tcpLinkOpened()
{
    // Nothing else is written before the login line: the link opened just
    // now and this runs first.
    const QString hubId = mLinkSettings->getLastTcpHubKelbID();
    // The id must be set, or emptied for a direct connection, before the link opens, because
    // nothing else here tells the two apart.
    if (!hubId.isEmpty()) {
        // The hub protocol carries the password in this line; it is never
        // logged or shown.
        const QString login = QStringLiteral("KELBTOOL:%1:%2\n").arg(hubId, mLinkSettings->getLastTcpHubKelbPass());
        // Id "ab" with password "pw" sends "KELBTOOL:ab:pw" and a newline. Both values are filled
        // in by one arg() call, so a "%2" inside the id stays as typed.
        mTcp->write(login.toLocal8Bit());

        if (mLinkSettings->rememberTcpHub()) {
            storeSettings();
        }
    } else {
        mLinkSettings->rememberTcp();
    }

    setFwRx(false);
}

QVariantList KelbInterface::getTcpHubDevs() const
{
    return mLinkSettings->getTcpHubDevs();
}

bool KelbInterface::updateTcpHubPassword(QString uuid, QString newPass)
{
    return mLinkSettings->updateTcpHubPassword(uuid, newPass);
}

bool KelbInterface::tcpServerStart(int port)
{
    const bool res = mTcpServer->startServer(port, QHostAddress(QHostAddress::Any));
    if (!res) {
        emit messageDialog(tr("Start TCP Server"), tr("Could not start TCP server: ") + mTcpServer->errorString(),
                           false, false);
    }
    return res;
}

void KelbInterface::tcpServerStop()
{
    mTcpServer->stopServer();
}

bool KelbInterface::tcpServerIsRunning()
{
    return mTcpServer->isServerRunning();
}

bool KelbInterface::tcpServerIsClientConnected()
{
    return mTcpServer->isClientConnected();
}

QString KelbInterface::tcpServerClientIp()
{
    return mTcpServer->getConnectedClientIp();
}

bool KelbInterface::tcpServerConnectToHub(QString server, int port, QString id, QString pass)
{
    const bool res = mTcpServer->connectToHub(server, port, id, pass);
    if (res) {
        // Stored only after success, so a failed attempt does not replace the earlier target.
        mLinkSettings->setTcpHubTarget(server, port, id, pass);
    } else {
        emit messageDialog(tr("Connect to Hub"), tr("Could not connect to hub"), false, false);
    }
    return res;
}

// TCP and UDP ports are separate, so this server may use the same number as the TCP one.
bool KelbInterface::udpServerStart(int port)
{
    const bool res = mUdpServer->startServer(port, QHostAddress(QHostAddress::Any));
    if (!res) {
        emit messageDialog(tr("Start UDP Server"), tr("Could not start UDP server: ") + mUdpServer->errorString(),
                           false, false);
    }
    return res;
}

void KelbInterface::udpServerStop()
{
    mUdpServer->stopServer();
}

bool KelbInterface::udpServerIsRunning()
{
    return mUdpServer->isServerRunning();
}

bool KelbInterface::udpServerIsClientConnected()
{
    return mUdpServer->isClientConnected();
}

QString KelbInterface::udpServerClientIp()
{
    return mUdpServer->getConnectedClientIp();
}
