#include "kelbinterface.h"

#include "commands.h"
#include "configparams.h"
#include "discoverybroadcaster.h"
#include "packet.h"
#include "tcpserversimple.h"
#include "udpserversimple.h"

#ifdef FW_HAS_BLUETOOTH
#include "bleuart.h"
#else
#include "bleuartdummy.h"
#endif

#include <QtCore/QDateTime>
#include <QtCore/QStandardPaths>
#include <QtCore/QTimer>
#include <QtGui/QGuiApplication>
#include <QtNetwork/QTcpSocket>
#include <QtNetwork/QUdpSocket>

KelbInterface::KelbInterface(QObject *parent)
    : QObject(parent)
{
    // The models stay empty: their owner loads the definitions, and the
    // firmware-version handshake reloads them for the connected firmware.
    mMcConfig = new ConfigParams(this);
    mAppConfig = new ConfigParams(this);
    mInfoConfig = new ConfigParams(this);
    mFwConfig = new ConfigParams(this);

    connect(this, &KelbInterface::configurationChanged, this, &KelbInterface::updateCycNote);

    // The release check and its two reactions come with the update check.

    mConfigMigration.setRootDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)
                                + QStringLiteral("/config_migration"));

    mPacket = new Packet(this);
    mCommands = new Commands(this);

    mPollTimer = new QTimer(this);
    mPollTimer->setInterval(20);
    mPollTimer->start();

    readLinkSettings();

    mSerialPort = new QSerialPort(this);
    mLastSerialPort = mSettings.value(QStringLiteral("serial_port"), QString()).toString();
    mLastSerialBaud = mSettings.value(QStringLiteral("serial_baud"), 115200).toInt();
    connect(mSerialPort, &QSerialPort::readyRead, this, &KelbInterface::serialDataAvailable);
    connect(mSerialPort, &QSerialPort::errorOccurred, this, &KelbInterface::serialPortError);

    mTcpSocket = new QTcpSocket(this);
    connect(mTcpSocket, &QTcpSocket::readyRead, this, &KelbInterface::tcpInputDataAvailable);
    connect(mTcpSocket, &QTcpSocket::connected, this, &KelbInterface::tcpInputConnected);
    connect(mTcpSocket, &QTcpSocket::disconnected, this, &KelbInterface::tcpInputDisconnected);
    connect(mTcpSocket, &QTcpSocket::errorOccurred, this, &KelbInterface::tcpInputError);

    mUdpSocket = new QUdpSocket(this);
    connect(mUdpSocket, &QUdpSocket::readyRead, this, &KelbInterface::udpInputDataAvailable);
    connect(mUdpSocket, &QUdpSocket::errorOccurred, this, &KelbInterface::udpInputError);

    mBleUart = new BleLink(this);
    mLastBleAddr = mSettings.value(QStringLiteral("ble_addr"), QString()).toString();
    readBleArrays();
#ifdef FW_HAS_BLUETOOTH
    connect(mBleUart, &BleUart::dataRx, this, &KelbInterface::bleDataRx);
    connect(mBleUart, &BleUart::connected, this, [this]() {
        mConnectionType = 4;
        mSettings.setValue(QStringLiteral("connection_type"), 4);
        mSettings.setValue(QStringLiteral("ble_addr"), mLastBleAddr);
    });
    connect(mBleUart, &BleUart::unintentionalDisconnect, this, &KelbInterface::bleUnintentionalDisconnect);
#endif

    mTcpServer = new TcpServerSimple(this);
    mTcpServer->setUsePacket(true);
    connect(mTcpServer->packet(), &Packet::packetReceived, this, [this](QByteArray &data) {
        mPacket->sendPacket(data);
    });
    connect(mPacket, &Packet::packetReceived, this, [this](QByteArray &data) {
        mTcpServer->packet()->sendPacket(data);
    });

    mDiscovery = new DiscoveryBroadcaster(this);
    mDiscoveryTimer = new QTimer(this);
    mDiscoveryTimer->setInterval(1000);
    mDiscoveryTimer->start();
    connect(mDiscoveryTimer, &QTimer::timeout, this, &KelbInterface::sendDiscovery);
    mCustomConfigTimer = new QTimer(this);
    mCustomConfigTimer->setInterval(1000);
    mCustomConfigTimer->start();
    connect(mCustomConfigTimer, &QTimer::timeout, this, &KelbInterface::fetchMissingCustomConfigs);

    mUdpServer = new UdpServerSimple(this);
    mUdpServer->setUsePacket(true);
    connect(mUdpServer->packet(), &Packet::packetReceived, this, [this](QByteArray &data) {
        mPacket->sendPacket(data);
    });
    connect(mPacket, &Packet::packetReceived, this, [this](QByteArray &data) {
        mUdpServer->packet()->sendPacket(data);
    });

    readArraysAndPreferences();

    mCommands->setAppConfig(mAppConfig);
    mCommands->setMcConfig(mMcConfig);
    mCommands->setConfigSignatureMismatchHandler([this](bool isMc, quint32 signature) {
        configSignatureMismatch(isMc, signature);
    });

    connect(mPollTimer, &QTimer::timeout, this, &KelbInterface::timerSlot);
    // The platform's connection notice (PlatformServices::updateConnectionNotice) has
    // nothing to show on the desktop; it is hooked to portConnectedChanged
    // together with the utility services.
    connect(mPacket, &Packet::dataToSend, this, &KelbInterface::packetDataToSend);
    connect(mPacket, &Packet::packetReceived, this, &KelbInterface::packetReceived);
    connect(mCommands, &Commands::dataToSend, this, &KelbInterface::cmdDataToSend);
    connect(mCommands, &Commands::fwVersionReceived, this, &KelbInterface::fwVersionReceived);
    connect(mCommands, &Commands::ackReceived, this, &KelbInterface::ackReceived);
    connect(mMcConfig, &ConfigParams::updated, this, &KelbInterface::mcconfUpdated);
    connect(mAppConfig, &ConfigParams::updated, this, &KelbInterface::appconfUpdated);
    connect(mCommands, &Commands::customAppDataReceived, this, &KelbInterface::customAppData);
    connect(mCommands, &Commands::mcConfigFromDevice, this, [this]() { configArrived(ConfigMotor, -1); });
    connect(mCommands, &Commands::appConfigFromDevice, this, [this]() { configArrived(ConfigApp, -1); });
    connect(mCommands, &Commands::customConfigFromDevice, this, [this](int confInd) {
        configArrived(ConfigCustom, confInd);
    });
    connect(mCommands, &Commands::mcConfigWriteSent, this, &KelbInterface::configLimitCheck);
    connect(mCommands, &Commands::valuesSetupReceived, this, [this](SETUP_VALUES values, uint mask) {
        Q_UNUSED(mask)
        mLastSetupValues = values;
        mLastSetupTime = QDateTime::currentDateTime();
    });
    connect(mCommands, &Commands::valuesImuReceived, this, [this](IMU_VALUES values, uint mask) {
        Q_UNUSED(mask)
        mLastImuValues = values;
        mLastImuTime = QDateTime::currentDateTime();
    });
    // The ride logger comes with the ride logging.
    mDeserializeFailed = false;
    connect(mCommands, &Commands::valuesReceived, this, [this](MC_VALUES values, uint mask) {
        Q_UNUSED(mask)
        realtimeLogSample(values);
    });
    connect(mCommands, &Commands::deserializeConfigFailed, this, &KelbInterface::deserializeFailed);
    connect(mCommands, &Commands::customConfigRx, this, &KelbInterface::customConfigRx);
    connect(mCommands, &Commands::customConfigAckReceived, this, &KelbInterface::customConfigWritten);

    QTimer::singleShot(1000, this, [this]() {
        const QString platform = QGuiApplication::platformName();
        const bool checkChannel = updateCheckAutoEnabled()
            && platform != QLatin1String("offscreen") && platform != QLatin1String("minimal");
        checkTestNotice(checkChannel);
    });
}

KelbInterface::~KelbInterface()
{
    storeSettings();
    closeRtLogFile();
}

Commands *KelbInterface::commands() const
{
    return mCommands;
}

ConfigParams *KelbInterface::mcConfig()
{
    return mMcConfig;
}

ConfigParams *KelbInterface::appConfig()
{
    return mAppConfig;
}

ConfigParams *KelbInterface::infoConfig()
{
    return mInfoConfig;
}

ConfigParams *KelbInterface::fwConfig()
{
    return mFwConfig;
}

void KelbInterface::closeRtLogFile()
{
    if (mRtLogFile.isOpen()) {
        mRtLogFile.close();
    }
}

bool KelbInterface::isRtLogOpen()
{
    return mRtLogFile.isOpen();
}

QList<LOG_DATA> KelbInterface::getRtLogData()
{
    return mRtLogData;
}

void KelbInterface::emitStatusMessage(QString msg, bool isGood)
{
    emit statusMessage(msg, isGood);
}

void KelbInterface::emitMessageDialog(QString title, QString msg, bool isGood, bool richText)
{
    emit messageDialog(title, msg, isGood, richText);
}

bool KelbInterface::fwRx()
{
    return mFwRx;
}

QString KelbInterface::getFirmwareNow()
{
    return mFirmwareNow;
}

bool KelbInterface::isPortConnected()
{
    return mSerialPort->isOpen() || mTcpConnected || mUdpConnected || mHubRelayConnected
        || mVirtualConnected || bleConnected();
}

QString KelbInterface::getConnectedUuid()
{
    return isPortConnected() ? mUuidStr : QString();
}

FW_RX_PARAMS KelbInterface::getLastFwRxParams()
{
    return mLastFwRxParams;
}

bool KelbInterface::connectHubRelay(QString fingerprintHex)
{
    Q_UNUSED(fingerprintHex)
    emit statusMessage(tr("Hub relay links are not available in this build."), false);
    return false;
}

bool KelbInterface::hubStartPairing(QString name, QString relayHost, int relayPort, bool regenerate)
{
    Q_UNUSED(name)
    Q_UNUSED(relayHost)
    Q_UNUSED(relayPort)
    Q_UNUSED(regenerate)
    emit messageDialog(tr("Pair a device"), tr("Hub pairing is not available in this build."), false, false);
    return false;
}

bool KelbInterface::isHubRelayConnected() const
{
    return mHubRelayConnected;
}

bool KelbInterface::isHubFriend() const
{
    return mHubFriend;
}

QString KelbInterface::mainLinkKey() const
{
    if (mHubRelayConnected) {
        return QStringLiteral("hub:") + mHubRelayName;
    }
    if (mTcpConnected && mConnectionType == 3) {
        return QStringLiteral("tcp:%1:%2").arg(mLastTcpServer).arg(mLastTcpPort);
    }
    return QString();
}
