#include "kelbinterface.h"

#include "commands.h"
#include "packet.h"
#include "eventwaits.h"

#ifdef FW_HAS_BLUETOOTH
#include "bleuart.h"
#else
#include "bleuartdummy.h"
#endif

#include "virtualkelb.h"

#include <QtCore/QEventLoop>
#include <QtCore/QTimer>
#include <QtNetwork/QTcpSocket>
#include <QtNetwork/QUdpSocket>

QList<SerialPortLister::Port> KelbInterface::serialPorts() const
{
    return mSerialPortLister ? mSerialPortLister() : SerialPortLister::systemPorts();
}

void KelbInterface::setSerialPortLister(SerialPortLister::Source source)
{
    mSerialPortLister = std::move(source);
}

QVariantList KelbInterface::listSerialPorts()
{
    QVariantList res;
    const QList<SerialPortLister::Port> ports = serialPorts();
    for (const SerialPortLister::Port &port : ports) {
        KSerialInfo_t info;
        info.name = port.portName;
        info.systemPath = port.systemLocation;
        int insertPos = res.size();

        if (port.manufacturer.startsWith(QLatin1String("STMicroelectronics"))
            || (port.hasProductIdentifier && port.productIdentifier == 0x5740)) {
            info.name.prepend(QStringLiteral("KELB - "));
            info.isKelb = true;
            insertPos = 0;
        }
        if (port.hasProductIdentifier && port.productIdentifier == 0x1001) {
            info.name.prepend(QStringLiteral("ESP32 - "));
            info.isEsp = true;
            insertPos = 0;
        }
        res.insert(insertPos, QVariant::fromValue(info));
    }
    return res;
}

bool KelbInterface::connectSerial(QString port, int baudrate)
{
    bool found = false;
    const QVariantList ports = listSerialPorts();
    for (const QVariant &v : ports) {
        const KSerialInfo_t info = v.value<KSerialInfo_t>();
        if (info.systemPath.contains(port, Qt::CaseInsensitive)) {
            port = info.systemPath;
            found = true;
            break;
        }
    }
    if (!found) {
        emit statusMessage(tr("Invalid serial port: %1").arg(port), false);
        return false;
    }

    if (mSerialPort->isOpen()) {
        if (mSerialPort->baudRate() != baudrate && !mSerialPort->setBaudRate(baudrate)) {
            emit statusMessage(tr("Could not change to %1 baud: %2").arg(baudrate).arg(mSerialPort->errorString()),
                               false);
            return false;
        }
    } else {
        mSerialPort->setPortName(port);
        mSerialPort->open(QIODevice::ReadWrite);
        if (!mSerialPort->isOpen()) {
            return false;
        }
        if (!mSerialPort->setBaudRate(baudrate)) {
            emit statusMessage(tr("Could not set %1 baud: %2").arg(baudrate).arg(mSerialPort->errorString()), false);
            mSerialPort->close();
            return false;
        }
        mSerialPort->setDataBits(QSerialPort::Data8);
        mSerialPort->setParity(QSerialPort::NoParity);
        mSerialPort->setStopBits(QSerialPort::OneStop);
        mSerialPort->setFlowControl(QSerialPort::NoFlowControl);
    }

    mLastSerialPort = port;
    mLastSerialBaud = baudrate;
    mSettings.setValue(QStringLiteral("serial_port"), mLastSerialPort);
    mSettings.setValue(QStringLiteral("serial_baud"), mLastSerialBaud);
    mSettings.setValue(QStringLiteral("connection_type"), 1);
    mConnectionType = 1;
    return true;
}

void KelbInterface::connectTcp(QString server, int port)
{
    mLastTcpServer = server;
    mLastTcpPort = port;
    mLastTcpHubKelbId.clear();
    mLastTcpHubKelbPass.clear();

    const QHostAddress host = resolveHost(server);
    mTcpSocket->abort();
    mTcpSocket->connectToHost(host, quint16(port), QIODevice::ReadWrite);
}

void KelbInterface::connectTcpHub(QString server, int port, QString id, QString pass)
{
    mLastTcpHubServer = server;
    mLastTcpHubPort = port;
    mLastTcpHubKelbId = id;
    mLastTcpHubKelbPass = pass;

    const QHostAddress host = resolveHost(server);
    mTcpSocket->abort();
    mTcpSocket->connectToHost(host, quint16(port), QIODevice::ReadWrite);
}

void KelbInterface::connectUdp(QString server, int port)
{
    const QHostAddress host = resolveHost(server);
    if (host.isNull()) {
        return;
    }

    mUdpConnected = true;
    mLastUdpServer = host;
    mLastUdpPort = port;
    mConnectionType = 5;
    mSettings.setValue(QStringLiteral("udp_server"), host.toString());
    mSettings.setValue(QStringLiteral("udp_port"), port);
    mSettings.setValue(QStringLiteral("connection_type"), 5);
    setFwRx(false);
}

void KelbInterface::connectBle(QString address)
{
#ifdef FW_HAS_BLUETOOTH
    mBleUart->startConnect(address);
#endif
    mLastBleAddr = address;
}

void KelbInterface::connectVirtual()
{
    if (isPortConnected()) {
        disconnectPort();
    }
    if (!mVirtualKelb) {
        mVirtualKelb = new VirtualKelb(this);
        connect(mVirtualKelb, &VirtualKelb::dataToSend, mPacket, &Packet::processData, Qt::QueuedConnection);
    }
    mVirtualConnected = true;
    mConnectionType = 8;
    mSettings.setValue(QStringLiteral("connection_type"), 8);
    setFwRx(false);
}

bool KelbInterface::reconnectLastPort()
{
    switch (mConnectionType) {
    case 1:
        return connectSerial(mLastSerialPort, mLastSerialBaud);
    case 2:
        return false;
    case 3:
        connectTcp(mLastTcpServer, mLastTcpPort);
        return true;
    case 4:
#ifdef FW_HAS_BLUETOOTH
        mBleUart->startConnect(mLastBleAddr);
#endif
        return true;
    case 5:
        connectUdp(mLastUdpServer.toString(), mLastUdpPort);
        return true;
    case 6:
        connectTcpHub(mLastTcpHubServer, mLastTcpHubPort, mLastTcpHubKelbId, mLastTcpHubKelbPass);
        return true;
    case 8:
        connectVirtual();
        return true;
    default:
        break;
    }

    const QVariantList ports = listSerialPorts();
    if (ports.isEmpty()) {
        emit messageDialog(tr("Reconnect"), tr("No ports found"), false, false);
        return false;
    }
    return connectSerial(ports.first().value<KSerialInfo_t>().systemPath, mLastSerialBaud);
}

void KelbInterface::disconnectPort()
{
    mLinkCounter++;

    if (mSerialPort->isOpen()) {
        mSerialPort->flush();
        mSerialPort->close();
        setFwRx(false);
    }

    // A connection still being made is dropped as well, or it would open a
    // link after everything was closed.
    if (mTcpConnected || mTcpSocket->state() != QAbstractSocket::UnconnectedState) {
        const bool wasOpen = mTcpConnected;
        mTcpSocket->abort();
        mTcpSocket->close();
        mTcpConnected = false;
        if (wasOpen) {
            setFwRx(false);
        }
    }

    // The relay leaves the board state to the hub's own end of link; only
    // the flag is dropped here, so that no link counts as open afterwards.
    if (mHubRelayConnected) {
        relayDisconnect();
        mHubRelayConnected = false;
    }

    if (mUdpConnected) {
        mUdpSocket->close();
        mUdpConnected = false;
        setFwRx(false);
    }

    if (mVirtualConnected) {
        mVirtualKelb->resetPacketState();
        mVirtualConnected = false;
        setFwRx(false);
    }

#ifdef FW_HAS_BLUETOOTH
    if (mBleUart->isConnected() || mBleUart->isConnecting()) {
        mBleUart->disconnectBle();
        setFwRx(false);
    }
#endif

    mFwVersionMisses = 0;
}

bool KelbInterface::lastPortAvailable()
{
    if (mConnectionType != 1) {
        return false;
    }
    const QVariantList ports = listSerialPorts();
    for (const QVariant &v : ports) {
        if (v.value<KSerialInfo_t>().systemPath == mLastSerialPort) {
            return true;
        }
    }
    return false;
}

bool KelbInterface::autoconnect()
{
    const QVariantList ports = listSerialPorts();
    mAutoconnectOngoing = true;
    mAutoconnectProgress = 0.0;

    disconnectPort();
    disconnect(mCommands, &Commands::fwVersionReceived, this, &KelbInterface::fwVersionReceived);

    QList<int> rates{mLastSerialBaud};
    for (int rate : {115200, 921600, 460800}) {
        if (!rates.contains(rate)) {
            rates.append(rate);
        }
    }

    bool answered = false;
    for (int i = 0; i < ports.size() && !answered; i++) {
        const KSerialInfo_t info = ports.at(i).value<KSerialInfo_t>();
        for (int rate : rates) {
            if (!connectSerial(info.systemPath, rate)) {
                continue;
            }
            mSerialPort->flush();
            EventWaits::sleepWithEventLoop(100);
            mPacket->resetState();

            QEventLoop loop;
            QTimer timeout;
            timeout.setSingleShot(true);
            connect(&timeout, &QTimer::timeout, &loop, &QEventLoop::quit);
            auto conn = connect(mCommands, &Commands::fwVersionReceived, &loop, &QEventLoop::quit);
            timeout.start(500);
            loop.exec();
            disconnect(conn);

            if (timeout.isActive()) {
                answered = true;
                break;
            }
            disconnectPort();
        }

        if (!answered) {
            mAutoconnectProgress = double(i) / double(ports.size());
            emit autoConnectProgressUpdated(mAutoconnectProgress, false);
        }
    }

    connect(mCommands, &Commands::fwVersionReceived, this, &KelbInterface::fwVersionReceived);
    emit autoConnectProgressUpdated(1.0, true);
    emit autoConnectFinished();
    mAutoconnectOngoing = false;
    return answered;
}

bool KelbInterface::isAutoconnectOngoing() const
{
    return mAutoconnectOngoing;
}

double KelbInterface::getAutoconnectProgress() const
{
    return mAutoconnectProgress;
}

QString KelbInterface::getConnectedPortName()
{
    QString res = tr("Not connected");
    bool connected = false;

    if (mSerialPort->isOpen()) {
        res = tr("Connected (serial) to %1").arg(mSerialPort->portName());
        connected = true;
    }
    if (mTcpConnected) {
        // A hub link names the hub it goes through, not the last plain server.
        const bool hub = !mLastTcpHubKelbId.isEmpty();
        res = tr("Connected (TCP) to %1:%2")
                  .arg(hub ? mLastTcpHubServer : mLastTcpServer)
                  .arg(hub ? mLastTcpHubPort : mLastTcpPort);
        connected = true;
    }
    if (mUdpConnected) {
        res = tr("Connected (UDP) to %1:%2").arg(mLastUdpServer.toString()).arg(mLastUdpPort);
        connected = true;
    }
    if (mVirtualConnected) {
        res = tr("Connected to Virtual VOR");
        connected = true;
    }
    if (mHubRelayConnected) {
        res = mHubRelayFriend ? tr("Connected (hub) to %1, as a friend").arg(mHubRelayName)
                              : tr("Connected (hub) to %1").arg(mHubRelayName);
        connected = true;
    }
    if (bleConnected()) {
        res = tr("Connected (BLE) to %1").arg(mLastBleAddr);
        connected = true;
    }

    if (connected && mCommands->isLimitedMode()) {
        res += tr(", limited mode");
    }
    return res;
}

bool KelbInterface::connectCANbus(QString backend, QString ifName, int bitrate)
{
    Q_UNUSED(backend)
    Q_UNUSED(ifName)
    Q_UNUSED(bitrate)
    emit messageDialog(tr("Connect serial"), tr("CAN bus support is not enabled in this build of Fernwick Tool."),
                       false, false);
    return false;
}

bool KelbInterface::isCANbusConnected()
{
    return false;
}

void KelbInterface::setCANbusReceiverID(int node_ID)
{
    Q_UNUSED(node_ID)
}

void KelbInterface::scanCANbus()
{
}

QStringList KelbInterface::listCANbusInterfaces()
{
    return QStringList();
}

bool KelbInterface::hasBluetooth()
{
    return true;
}

BleLink *KelbInterface::bleDevice()
{
    return mBleUart;
}

void KelbInterface::storeBleName(QString address, QString name)
{
    mBleNames.insert(address, name);
}

QString KelbInterface::getBleName(QString address)
{
    return mBleNames.value(address);
}

void KelbInterface::storeBlePreferred(QString address, bool preferred)
{
    mBlePreferred.insert(address, preferred);
}

bool KelbInterface::getBlePreferred(QString address)
{
    return mBlePreferred.value(address, false);
}

QList<int> KelbInterface::getCanDevsLast() const
{
    return mCanDevsLast;
}
