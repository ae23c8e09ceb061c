#include "kelbinterface.h"

#include "configbackups.h"
#include "gpsfix.h"
#include "gpsspeedscale.h"
#include "hubpairings.h"
#include "ridecontrols.h"
#include "ridelogger.h"
#include "updatecheck.h"

#include "bridgefence.h"
#include "bridgequeue.h"
#include "commands.h"
#include "configparams.h"
#include "configtransfer.h"
#include "discoverybroadcaster.h"
#include "fwhandshake.h"
#include "fwuploader.h"
#include "linksettings.h"
#include "packet.h"
#include "platformservices.h"
#include "profilestore.h"
#include "swdprogrammer.h"
#include "tcpserversimple.h"
#include "udpserversimple.h"
#include "updatemigration.h"

#include "blelink.h"
#include "seriallink.h"
#include "tcplink.h"
#include "udplink.h"
#include "virtuallink.h"

#include <QtCore/QDateTime>
#include <QtCore/QStandardPaths>
#include <QtCore/QTimer>

KelbInterface::KelbInterface(QObject *parent)
    : BoardSession(parent)
    , mGpsFix(std::make_unique<GpsFix>())
    , mGpsScale(std::make_unique<GpsSpeedScale>())
{
    // The models stay empty: their owner loads the definitions, and the
    // firmware-version handshake reloads them for the connected firmware.
    mMcConfig = new ConfigParams(this);
    mAppConfig = new ConfigParams(this);
    mInfoConfig = new ConfigParams(this);
    mFwConfig = new ConfigParams(this);

    connect(this, &KelbInterface::configurationChanged, this, &KelbInterface::updateCycNote);

    // The release check and its two reactions come with the update check.

    mPacket = new Packet(this);
    // The window may have had no turn for a while (a busy machine): what
    // the links already hold is read before a frame is judged stopped.
    mPacket->setBeforeGiveUp([this]() {
        for (const LinkEntry &entry : std::as_const(mLinks)) {
            if (entry.link->isOpen()) {
                entry.link->pullWaiting();
            }
        }
        relayPullWaiting();
    });
    mCommands = new Commands(this);

    FwHandshake::Hooks hooks;
    hooks.overBle = [this]() { return bleConnected(); };
    hooks.uuidPaired = [this](const QString &uuid) { return hasPairedUuid(uuid); };
    hooks.setFwRx = [this](bool rx) { setFwRx(rx); };
    mHandshake = new FwHandshake(this, mCommands, mInfoConfig, hooks, this);
    connect(mHandshake, &FwHandshake::statusMessage, this, &KelbInterface::statusMessage);
    connect(mHandshake, &FwHandshake::messageDialog, this, &KelbInterface::messageDialog);
    connect(mHandshake, &FwHandshake::decisionTaken, this, &KelbInterface::handshakeDecided);

    mFetch = new BoardFetch(
        this, mCommands, [this]() { return getLoadQmlUiOnConnect(); }, this);
    connect(mFetch, &BoardFetch::statusMessage, this, &KelbInterface::statusMessage);
    connect(mFetch, &BoardFetch::messageDialog, this, &KelbInterface::messageDialog);
    connect(mFetch, &BoardFetch::qmlLoadDone, this, &KelbInterface::qmlLoadDone);
    connect(mFetch, &BoardFetch::customConfigLoadDone, this, &KelbInterface::customConfigLoadDone);

    mProfileStore = new ProfileStore(mMcConfig, this);
    connect(mProfileStore, &ProfileStore::profilesUpdated, this, &KelbInterface::profilesUpdated);
    connect(mProfileStore, &ProfileStore::pairingListUpdated, this, &KelbInterface::pairingListUpdated);
    connect(mProfileStore, &ProfileStore::messageDialog, this, &KelbInterface::messageDialog);

    UpdateMigration::Hooks migrationHooks;
    migrationHooks.uploadRunning = [this]() { return isFwUploadRunning(); };
    migrationHooks.configTargetKey = [this]() { return configTargetKey(); };
    migrationHooks.slowLink = [this]() { return isHubRelayConnected(); };
    migrationHooks.restoreVerdict
        = [this](bool ok, const QString &summary, const QStringList &differing, const std::function<void()> &done) {
              configRestoreVerdict(ok, summary, differing, done);
          };
    mMigration = new UpdateMigration(this, mCommands, mMcConfig, mAppConfig, migrationHooks, this);
    connect(mMigration, &UpdateMigration::statusMessage, this, &KelbInterface::statusMessage);
    connect(mMigration, &UpdateMigration::configMigrationUnchanged, this, &KelbInterface::configMigrationUnchanged);
    connect(mMigration, &UpdateMigration::configMigrationOffered, this, &KelbInterface::configMigrationOffered);
    connect(mMigration, &UpdateMigration::scriptRestoreFinished, this, &KelbInterface::scriptRestoreFinished);

    FwUploader::Hooks uploadHooks;
    uploadHooks.connectedAsFriend = [this]() { return isHubFriend(); };
    uploadHooks.dropMigrationOffer = [this]() { mMigration->dropOffer(); };
    uploadHooks.snapshot = [this](bool fwdCan) { return mMigration->snapshot(fwdCan); };
    uploadHooks.hasStoredScript = [this](const QString &name) { return mMigration->hasStoredScript(name); };
    uploadHooks.failed = [this](const QStringList &names) { mMigration->uploadFailed(names); };
    mUploader = new FwUploader(this, mCommands, uploadHooks);
    connect(mUploader, &FwUploader::fwUploadStatus, this, &KelbInterface::fwUploadStatus);
    connect(mUploader, &FwUploader::messageDialog, this, &KelbInterface::messageDialog);
    connect(mUploader, &FwUploader::uploadSucceeded, this, &KelbInterface::fwUploadSucceeded);

    mSwd = new SwdProgrammer(mCommands, this);
    connect(mSwd, &SwdProgrammer::fwUploadStatus, this, &KelbInterface::fwUploadStatus);
    connect(mSwd, &SwdProgrammer::messageDialog, this, &KelbInterface::messageDialog);

    mPollTimer = new QTimer(this);
    mPollTimer->setInterval(20);
    mPollTimer->start();

    mLinkSettings = new LinkSettings(this);
    connect(mLinkSettings, &LinkSettings::useImperialUnitsChanged, this, &KelbInterface::useImperialUnitsChanged);
    const bool clearSecretFound = mLinkSettings->read();

    ConfigBackups::Hooks backupHooks;
    backupHooks.tableChanged = [this]() {
        storeSettings();
        emit configurationBackupsChanged();
    };
    mBackups = new ConfigBackups(this, mLinkSettings->configurationBackups(), backupHooks);
    mUpdateCheck = new UpdateCheck(this);
    connect(mUpdateCheck, &UpdateCheck::finished, this, &KelbInterface::appUpdateCheckFinished);
    connect(mUpdateCheck, &UpdateCheck::changesFetched, this, &KelbInterface::appChangesFetched);

    // The order is the road's: the framed bytes go to the open links in it,
    // and the last open one names the connection.
    mSerial = new SerialLink(this);
    addLink(mSerial, tr("Connected (serial) to %1"), tr("Serial port error: "));
    connect(mSerial, &Link::closed, this, [this]() { setFwRx(false); });

    mTcp = new TcpLink(this);
    addLink(mTcp, tr("Connected (TCP) to %1"), tr("TCP Error") + QStringLiteral(": "));
    connect(mTcp, &Link::opened, this, &KelbInterface::tcpLinkOpened);
    connect(mTcp, &Link::closed, this, [this]() { setFwRx(false); });

    mUdp = new UdpLink(this);
    addLink(mUdp, tr("Connected (UDP) to %1"), tr("UDP Error") + QStringLiteral(": "));
    connect(mUdp, &Link::closed, this, [this]() { setFwRx(false); });

    mVirtual = new VirtualLink(this);
    addLink(mVirtual, tr("Connected to %1"), QString());

    mBle = new BleLink(this);
    addLink(mBle, tr("Connected (BLE) to %1"), QString());
    connect(mBle, &Link::opened, mLinkSettings, &LinkSettings::rememberBle);
    connect(mBle, &Link::closed, this, &KelbInterface::unintentionalBleDisconnect);

    mTcpServer = new TcpServerSimple(this);
    mTcpServer->setUsePacket(true);
    mTcpBridgeQueue = new BridgeQueue(this);
    connect(mTcpServer->packet(), &Packet::packetsReceived, this,
            [this](const QList<QByteArray> &packets) { bridgeAllToBoard(mTcpBridgeQueue, packets); });
    connect(mTcpBridgeQueue, &BridgeQueue::fullChanged, mTcpServer, &TcpServerSimple::setInputHeld);
    // Requests of a client that left are not sent for it any more, and a new
    // client does not wait behind them.
    connect(mTcpServer, &TcpServerSimple::connectionChanged, mTcpBridgeQueue, &BridgeQueue::clear);
    // What the board still answers to a client that left is for nobody: the
    // next client would take it for its own answers.
    mTcpFence = new BridgeFence(this);
    connect(mTcpServer, &TcpServerSimple::connectionChanged, this, [this](bool connected) {
        // The queue has just been emptied, so the mark goes straight after
        // what the link already holds.
        if (!connected && isPortConnected()) {
            QByteArray mark = mTcpFence->raise();
            mPacket->sendPacket(mark);
            flushLinks();
        }
    });
    // What the next client asked while the fence held goes now.
    connect(mTcpFence, &BridgeFence::released, this, [this]() {
        pumpBridges();
        flushLinks();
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
    // A UDP client cannot be held: past its queue's limit its requests are
    // dropped.
    mUdpBridgeQueue = new BridgeQueue(this);
    connect(mUdpServer->packet(), &Packet::packetsReceived, this,
            [this](const QList<QByteArray> &packets) { bridgeAllToBoard(mUdpBridgeQueue, packets); });
    connect(mUdpServer, &UdpServerSimple::connectionChanged, mUdpBridgeQueue, &BridgeQueue::clear);

    mProfileStore->readSettings(mLinkSettings->settings());
    mHandshake->readSettings(mLinkSettings->settings());
    // A clear-text password of an earlier store does not stay on disk.
    if (clearSecretFound) {
        storeSettings();
    }

    mCommands->setAppConfig(mAppConfig);
    mCommands->setMcConfig(mMcConfig);
    mCommands->setConfigSignatureMismatchHandler(
        [this](bool isMc, quint32 signature) { configSignatureMismatch(isMc, signature); });

    connect(mPollTimer, &QTimer::timeout, this, &KelbInterface::timerSlot);
    connect(this, &KelbInterface::portConnectedChanged, this,
            [this]() { PlatformServices::updateConnectionNotice(isPortConnected(), getConnectedPortName()); });
    connect(mPacket, &Packet::dataToSend, this, &KelbInterface::packetDataToSend);
    connect(mPacket, &Packet::packetsReceived, this, &KelbInterface::packetsReceived);
    connect(mCommands, &Commands::dataToSend, this, &KelbInterface::cmdDataToSend);
    connect(mCommands, &Commands::fwVersionReceived, mHandshake, &FwHandshake::fwVersionReceived);
    connect(mCommands, &Commands::ackReceived, this, &KelbInterface::ackReceived);
    connect(mMcConfig, &ConfigParams::updated, this, &KelbInterface::mcconfUpdated);
    connect(mAppConfig, &ConfigParams::updated, this, &KelbInterface::appconfUpdated);
    connect(mCommands, &Commands::customAppDataReceived, this, &KelbInterface::customAppData);
    connect(mCommands, &Commands::mcConfigFromDevice, this, [this]() { configArrived(ConfigMotor, -1); });
    connect(mCommands, &Commands::appConfigFromDevice, this, [this]() { configArrived(ConfigApp, -1); });
    connect(mCommands, &Commands::customConfigFromDevice, this,
            [this](int confInd) { configArrived(ConfigCustom, confInd); });
    connect(mCommands, &Commands::mcConfigWriteSent, this, &KelbInterface::configLimitCheck);
    connect(mCommands->configTransfer(), &ConfigTransfer::writeRefused, this, [this](const QStringList &outside) {
        emit messageDialog(tr("Write Configuration"),
                           tr("Nothing was written: these values lie outside their definition's limits.\n\n%1")
                               .arg(outside.join(QLatin1Char('\n'))),
                           false, false);
    });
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
    RideLogger::Hooks logHooks;
    logHooks.openRtLog = [this](const QString &folder, const QString &prefix) { return openRtLogFile(folder, prefix); };
    logHooks.closeRtLog = [this]() { closeRtLogFile(); };
    logHooks.isRtLogOpen = [this]() { return isRtLogOpen(); };
    logHooks.rtLogPath = [this]() { return rtLogFilePath(); };
    logHooks.setRtLogQuiet = [this](bool quiet) { setRtLogQuiet(quiet); };
    logHooks.liveController = [this]() { return liveController(); };
    mRideLogger = new RideLogger(this, logHooks, this);
    RideControls::Hooks rideHooks;
    rideHooks.settings = [this]() -> QSettings & { return mLinkSettings->settings(); };
    rideHooks.gpsFixCount = [this]() { return gpsFixCount(); };
    rideHooks.gpsSpeed = [this]() { return gpsSpeed(); };
    rideHooks.speedDashFreewheel = [this]() { return speedDashFreewheel(); };
    rideHooks.setSpeedDashUseGps = [this](bool on) { setSpeedDashUseGps(on); };
    rideHooks.setSpeedDashFreewheel = [this](bool on) { setSpeedDashFreewheel(on); };
    mRideControls = new RideControls(this, rideHooks);
    mDeserializeFailed = false;
    connect(mCommands, &Commands::valuesReceived, this, [this](MC_VALUES values, uint mask) {
        Q_UNUSED(mask)
        realtimeLogSample(values);
    });
    connect(mCommands, &Commands::deserializeConfigFailed, this, &KelbInterface::deserializeFailed);
    connect(mCommands, &Commands::customConfigRx, this, &KelbInterface::customConfigRx);
    connect(mCommands, &Commands::customConfigAckReceived, this, &KelbInterface::customConfigWritten);

    QTimer::singleShot(1000, this, [this]() {
        // Read as the application's property, so that a headless run needs
        // nothing of Qt Gui; empty without a GUI application.
        const QString platform = QCoreApplication::instance()
            ? QCoreApplication::instance()->property("platformName").toString()
            : QString();
        const bool checkChannel = updateCheckAutoEnabled() && platform != QLatin1String("offscreen")
            && platform != QLatin1String("minimal");
        checkTestNotice(checkChannel);
    });
}

KelbInterface::~KelbInterface()
{
    storeSettings();
    closeRtLogFile();
    delete mBackups;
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
    return mHandshake->firmwareNow();
}

bool KelbInterface::isPortConnected()
{
    return anyLinkOpen() || mHubRelayConnected;
}

QString KelbInterface::getConnectedUuid()
{
    return isPortConnected() ? mHandshake->uuidStr() : QString();
}

FW_RX_PARAMS KelbInterface::getLastFwRxParams()
{
    return mHandshake->lastParams();
}

FwHandshake *KelbInterface::handshake() const
{
    return mHandshake;
}

SwdProgrammer *KelbInterface::swdProgrammer() const
{
    return mSwd;
}

ProfileStore *KelbInterface::profileStore() const
{
    return mProfileStore;
}

FwUploader *KelbInterface::fwUploader() const
{
    return mUploader;
}

BoardFetch *KelbInterface::boardFetch() const
{
    return mFetch;
}

UpdateMigration *KelbInterface::updateMigration() const
{
    return mMigration;
}

LinkSettings *KelbInterface::linkSettings() const
{
    return mLinkSettings;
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
    if (mTcp->isOpen() && mLinkSettings->getConnectionType() == 3) {
        return QStringLiteral("tcp:%1:%2").arg(mLinkSettings->getLastTcpServer()).arg(mLinkSettings->getLastTcpPort());
    }
    return QString();
}
