#include "kelbinterface.h"

#include "settingssecret.h"
#include "tcpserversimple.h"
#include "udpserversimple.h"

#include <QtNetwork/QTcpSocket>

void KelbInterface::tcpInputConnected()
{
    mTcpSocket->setSocketOption(QAbstractSocket::LowDelayOption, 1);

    if (!mLastTcpHubKelbId.isEmpty()) {
        // The hub protocol carries the password in this line; it is never
        // logged or shown.
        const QString login = QStringLiteral("KELBTOOL:%1:%2\n").arg(mLastTcpHubKelbId, mLastTcpHubKelbPass);
        mTcpSocket->write(login.toLocal8Bit());

        mSettings.setValue(QStringLiteral("tcp_hub_server"), mLastTcpHubServer);
        mSettings.setValue(QStringLiteral("tcp_hub_port"), mLastTcpHubPort);
        mSettings.setValue(QStringLiteral("tcp_hub_kelb_id"), mLastTcpHubKelbId);
        mSettings.setValue(QStringLiteral("tcp_hub_kelb_pass"), SettingsSecret::protect(mLastTcpHubKelbPass));
        mSettings.setValue(QStringLiteral("connection_type"), 6);
        mConnectionType = 6;

        TCP_HUB_DEVICE dev;
        dev.server = mLastTcpHubServer;
        dev.port = mLastTcpHubPort;
        dev.id = mLastTcpHubKelbId;
        dev.password = mLastTcpHubKelbPass;

        bool found = false;
        for (const QVariant &v : std::as_const(mTcpHubDevices)) {
            const TCP_HUB_DEVICE known = v.value<TCP_HUB_DEVICE>();
            if (known.uuid() == dev.uuid()) {
                updateTcpHubPassword(known.uuid(), mLastTcpHubKelbPass);
                found = true;
                break;
            }
        }
        if (!found) {
            mTcpHubDevices.append(QVariant::fromValue(dev));
            storeSettings();
        }
    } else {
        mSettings.setValue(QStringLiteral("tcp_server"), mLastTcpServer);
        mSettings.setValue(QStringLiteral("tcp_port"), mLastTcpPort);
        mSettings.setValue(QStringLiteral("connection_type"), 3);
        mConnectionType = 3;
    }

    mTcpConnected = true;
    setFwRx(false);
}

QVariantList KelbInterface::getTcpHubDevs() const
{
    return mTcpHubDevices;
}

bool KelbInterface::updateTcpHubPassword(QString uuid, QString newPass)
{
    for (int i = 0; i < mTcpHubDevices.size(); i++) {
        TCP_HUB_DEVICE dev = mTcpHubDevices.at(i).value<TCP_HUB_DEVICE>();
        if (dev.uuid() == uuid) {
            dev.password = newPass;
            mTcpHubDevices[i] = QVariant::fromValue(dev);
            return true;
        }
    }
    return false;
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
        mLastTcpHubServer = server;
        mLastTcpHubPort = port;
        mLastTcpHubKelbId = id;
        mLastTcpHubKelbPass = pass;
    } else {
        emit messageDialog(tr("Connect to Hub"), tr("Could not connect to hub"), false, false);
    }
    return res;
}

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
