#include "kelbinterface.h"

#include "bledevice.h"
#include "blelink.h"
#include "commands.h"
#include "eventwaits.h"
#include "fwhandshake.h"
#include "kbytearray.h"
#include "linksettings.h"
#include "packet.h"
#include "seriallink.h"
#include "signalwait.h"
#include "tcplink.h"
#include "udplink.h"
#include "virtuallink.h"

#include <QtCore/QTimer>

void KelbInterface::addLink(Link *link, const QString &connectedText, const QString &errorPrefix)
{
    mLinks.append({link, connectedText});
    connect(link, &Link::dataReceived, mPacket, &Packet::processData);
    // A half frame of an earlier connection never joins the new one's bytes,
    // and a begun frame waits as long as this link may pause inside one.
    connect(link, &Link::opened, mPacket, [this, link]() {
        mPacket->resetState();
        mPacket->setGapTime(link->frameGapMs());
        // What bridge clients sent while no link was open goes out now.
        pumpBridges();
        flushLinks();
    });
    connect(link, &Link::bytesWritten, this, &KelbInterface::pumpBridges);
    connect(link, &Link::errorOccurred, this, [this, link, errorPrefix](const QString &text) {
        if (link == mTcp) {
            const bool hub = !mLinkSettings->getLastTcpHubKelbID().isEmpty();
            setLinkError(text, mTcp->failure(),
                         hub ? mLinkSettings->getLastTcpHubServer() : mLinkSettings->getLastTcpServer(),
                         hub ? mLinkSettings->getLastTcpHubPort() : mLinkSettings->getLastTcpPort());
        } else if (link == mUdp) {
            setLinkError(text, ConnectAdvice::Cause::UdpNoAnswer, mLinkSettings->getLastUdpServer(),
                         mLinkSettings->getLastUdpPort());
        } else if (link == mSerial) {
            setLinkError(text, ConnectAdvice::Cause::Serial, mSerial->description());
        } else {
            setLinkError(text, ConnectAdvice::Cause::Other);
        }
        emit statusMessage(errorPrefix + text, false);
    });
    connect(link, &Link::opened, this, [this]() { setLinkError(QString()); });
}

void KelbInterface::setLinkError(const QString &text, ConnectAdvice::Cause cause, const QString &target, int port)
{
    const bool changed
        = mLinkError != text || mLinkFailure != cause || mLinkFailedTarget != target || mLinkFailedPort != port;
    mLinkError = text;
    mLinkFailure = text.isEmpty() ? ConnectAdvice::Cause::None : cause;
    mLinkFailedTarget = target;
    mLinkFailedPort = port;
    if (changed) {
        emit linkErrorChanged(text);
    }
}

QString KelbInterface::linkAdvice() const
{
    return ConnectAdvice::text(mLinkFailure, mLinkFailedTarget, mLinkFailedPort);
}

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
    // An empty name would be part of every path and open whichever port is
    // listed first.
    if (port.isEmpty()) {
        emit statusMessage(tr("No serial port given"), false);
        return false;
    }

    // The port named by its whole path or name wins over one whose path
    // merely contains the name.
    QString partMatch;
    QString exactMatch;
    const QVariantList listed = listSerialPorts();
    for (const QVariant &v : listed) {
        const QString path = v.value<KSerialInfo_t>().systemPath;
        if (path.isEmpty()) {
            continue;
        }
        if (path.compare(port, Qt::CaseInsensitive) == 0) {
            exactMatch = path;
            break;
        }
        if (partMatch.isEmpty() && path.contains(port, Qt::CaseInsensitive)) {
            partMatch = path;
        }
    }
    if (exactMatch.isEmpty()) {
        const QList<SerialPortLister::Port> named = serialPorts();
        for (const SerialPortLister::Port &p : named) {
            if (!p.systemLocation.isEmpty() && p.portName.compare(port, Qt::CaseInsensitive) == 0) {
                exactMatch = p.systemLocation;
                break;
            }
        }
    }
    if (exactMatch.isEmpty() && partMatch.isEmpty()) {
        setLinkError(tr("Invalid serial port: %1").arg(port), ConnectAdvice::Cause::Serial, port);
        emit statusMessage(mLinkError, false);
        return false;
    }
    const QString asked = port;
    port = exactMatch.isEmpty() ? partMatch : exactMatch;

    const bool wasOpen = mSerial->isOpen();
    if (!wasOpen) {
        setLinkError(QString());
    }
    QString error;
    switch (mSerial->open(port, baudrate, &error)) {
    case SerialLink::OpenResult::Opened:
        break;
    case SerialLink::OpenResult::NotOpened:
        return false;
    case SerialLink::OpenResult::BaudRefused:
        emit statusMessage(wasOpen ? tr("Could not change to %1 baud: %2").arg(baudrate).arg(error)
                                   : tr("Could not set %1 baud: %2").arg(baudrate).arg(error),
                           false);
        return false;
    }

    // A short or partial name may match a port the user did not mean
    // (S0 is part of /dev/ttyS0): say which one was opened.
    if (port != asked) {
        emit statusMessage(tr("Opened %1, the port that matches \"%2\"").arg(port, asked), true);
    }
    mLinkSettings->rememberSerial(port, baudrate);
    return true;
}

void KelbInterface::connectTcp(QString server, int port)
{
    setLinkError(QString());
    mLinkSettings->setTcpTarget(server, port);
    mTcp->open(LinkSettings::resolveHost(server), port, QStringLiteral("%1:%2").arg(server).arg(port));
}

void KelbInterface::connectTcpHub(QString server, int port, QString id, QString pass)
{
    setLinkError(QString());
    mLinkSettings->setTcpHubTarget(server, port, id, pass);
    // A hub link is named by the hub it goes through.
    mTcp->open(LinkSettings::resolveHost(server), port, QStringLiteral("%1:%2").arg(server).arg(port));
}

void KelbInterface::connectUdp(QString server, int port)
{
    const QHostAddress host = LinkSettings::resolveHost(server);
    if (host.isNull()) {
        return;
    }

    mUdp->open(host, port);
    mLinkSettings->rememberUdp(host, port);
    setFwRx(false);
}

void KelbInterface::connectBle(QString address)
{
    mBle->open(address);
    mLinkSettings->setBleAddr(address);
}

void KelbInterface::connectVirtual()
{
    if (isPortConnected()) {
        disconnectPort();
    }
    mVirtual->open();
    mLinkSettings->rememberVirtual();
    setFwRx(false);
}

bool KelbInterface::reconnectLastPort()
{
    const LinkSettings *last = mLinkSettings;
    switch (last->getConnectionType()) {
    case 1:
        return connectSerial(last->getLastSerialPort(), last->getLastSerialBaud());
    case 2:
        return false;
    case 3:
        connectTcp(last->getLastTcpServer(), last->getLastTcpPort());
        return true;
    case 4:
        mBle->open(last->getLastBleAddr());
        return true;
    case 5:
        connectUdp(last->lastUdpAddress().toString(), last->getLastUdpPort());
        return true;
    case 6:
        connectTcpHub(last->getLastTcpHubServer(), last->getLastTcpHubPort(), last->getLastTcpHubKelbID(),
                      last->getLastTcpHubKelbPass());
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
    return connectSerial(ports.first().value<KSerialInfo_t>().systemPath, last->getLastSerialBaud());
}

void KelbInterface::disconnectPort()
{
    mLinkCounter++;

    // A connection still being made is dropped as well, or it would open a
    // link after everything was closed.
    for (const LinkEntry &entry : std::as_const(mLinks)) {
        if (entry.link->isOpen() || entry.link->isOpening()) {
            entry.link->close();
            setFwRx(false);
        }
    }

    // The relay leaves the board state to the hub's own end of link; only
    // the flag is dropped here, so that no link counts as open afterwards.
    if (mHubRelayConnected) {
        relayDisconnect();
        mHubRelayConnected = false;
    }

    mFwVersionMisses = 0;
}

bool KelbInterface::lastPortAvailable()
{
    if (mLinkSettings->getConnectionType() != 1) {
        return false;
    }
    const QVariantList ports = listSerialPorts();
    for (const QVariant &v : ports) {
        if (v.value<KSerialInfo_t>().systemPath == mLinkSettings->getLastSerialPort()) {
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
    // The probes' replies only tell that a board answers; the decision on
    // connect is taken by the supervision's next poll.
    const bool wasSuppressed = mHandshake->isReactionSuppressed();
    mHandshake->setReactionSuppressed(true);

    QList<int> rates{mLinkSettings->getLastSerialBaud()};
    for (int rate : {115200, 921600, 460800}) {
        if (!rates.contains(rate)) {
            rates.append(rate);
        }
    }

    bool answered = false;
    for (int i = 0; i < ports.size() && !answered; i++) {
        const KSerialInfo_t info = ports.at(i).value<KSerialInfo_t>();
        if (info.systemPath.isEmpty()) {
            continue;
        }
        for (int rate : rates) {
            if (!connectSerial(info.systemPath, rate)) {
                continue;
            }
            mSerial->flushPort();
            EventWaits::sleepWithEventLoop(100);
            mPacket->resetState();

            // The poll's requests pass the protocol's guard once a second,
            // less often than the rates change: each rate gets one of its own.
            const auto ask = [this]() {
                KByteArray request;
                request.appendUint8(COMM_GET_FW_VERSION);
                mCommands->emitData(request, -1);
            };
            if (SignalWait::wait(mCommands, &Commands::fwVersionReceived, 500, ask)) {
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

    mHandshake->setReactionSuppressed(wasSuppressed);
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
    // Every open link carries every frame, so every one is named: a line
    // naming only one would hide where a write also goes.
    QStringList open;
    for (const LinkEntry &entry : std::as_const(mLinks)) {
        if (entry.link->isOpen() && entry.link != mBle) {
            open.append(entry.connectedText.arg(entry.link->description()));
        }
    }
    if (mHubRelayConnected) {
        open.append(mHubRelayFriend ? tr("Connected (hub) to %1, as a friend").arg(mHubRelayName)
                                    : tr("Connected (hub) to %1").arg(mHubRelayName));
    }
    // A Bluetooth LE link names the connection last, after the relay.
    for (const LinkEntry &entry : std::as_const(mLinks)) {
        if (entry.link->isOpen() && entry.link == mBle) {
            open.append(entry.connectedText.arg(entry.link->description()));
        }
    }

    if (open.isEmpty()) {
        return tr("Not connected");
    }
    QString res = open.join(QStringLiteral("; "));
    if (mCommands->isLimitedMode()) {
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

BleDevice *KelbInterface::bleDevice()
{
    return mBle->device();
}

void KelbInterface::storeBleName(QString address, QString name)
{
    mLinkSettings->storeBleName(address, name);
}

QString KelbInterface::getBleName(QString address)
{
    return mLinkSettings->getBleName(address);
}

void KelbInterface::storeBlePreferred(QString address, bool preferred)
{
    mLinkSettings->storeBlePreferred(address, preferred);
}

bool KelbInterface::getBlePreferred(QString address)
{
    return mLinkSettings->getBlePreferred(address);
}

QList<int> KelbInterface::getCanDevsLast() const
{
    return mCanDevsLast;
}
