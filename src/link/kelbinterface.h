#pragma once

#include "bledevice.h"
#include "boardfetch.h"
#include "boardsession.h"
#include "connectadvice.h"
#include "datatypes.h"
#include "serialportlister.h"

#include <QtCore/QDateTime>
#include <QtCore/QFile>
#include <QtCore/QHash>
#include <QtCore/QJsonObject>
#include <QtCore/QList>
#include <QtCore/QMap>
#include <QtCore/QObject>
#include <QtCore/QPair>
#include <QtCore/QSettings>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVariant>
#include <QtNetwork/QHostAddress>

#include <functional>
#include <memory>

class RideLogger;
struct BoardCodeKeeper;
struct GpsFix;
struct GpsSpeedScale;
struct HubPairing;
class HubPairings;
class RideControls;
class Commands;
class ConfigBackups;
class ConfigParams;
class DiscoveryBroadcaster;
class FwHandshake;
class FwUploader;
class HubClient;
class HubIdentity;
class HubPairingSession;
class Link;
class BridgeFence;
class BridgeQueue;
class LinkSettings;
class Packet;
class ProfileStore;
class QNetworkReply;
class QTimer;
class SerialLink;
class SwdProgrammer;
class TcpLink;
class TcpServerSimple;
class UpdateCheck;
class UpdateMigration;
class UdpLink;
class UdpServerSimple;
class VirtualLink;
class BleLink;

// The one connection object of a running interface: owns the protocol
// objects, the configuration models, every link to a controller and the two
// bridge servers, carries every payload between the links and Commands, and
// is the channel of every user-facing report (statusMessage, messageDialog).
// It is the board session every job takes (BoardSession); the jobs it owns
// and forwards to live with their subsystems: the firmware handshake, uploader
// and SWD programmer (src/firmware), the update migration and configuration
// backups (src/backup), the ride controls, ride logger and profile store
// (src/ride). The link settings store and the board-description fetch stay
// here.
//
// The face is split by concern, one file each; every group of members below
// names in its heading the file that defines them:
//   kelbinterface.cpp            construction, wiring, teardown, queries
//   kelbinterface_settings.cpp   the settings store (LinkSettings)
//   kelbinterface_links.cpp      opening and closing links, serial ports
//   kelbinterface_road.cpp       byte road over the open links, supervision
//   kelbinterface_errors.cpp     link errors, supported firmware, notices
//   kelbinterface_replies.cpp    reactions to controller replies
//   kelbinterface_rtlog.cpp      the realtime log file
//   kelbinterface_dash.cpp       the speed dashboard: hub sensor and GPS
//   kelbinterface_tcp.cpp        TCP completion, hub login, bridge servers
//   kelbinterface_hub.cpp        hub pairing, invites and the relay link
//   kelbinterface_callbacks.cpp  reactions of the long board operations
//   kelbinterface_profiles.cpp   speed profiles, paired boards (ProfileStore)
//   kelbinterface_ride.cpp       ride controls (RideControls), live controller
//   kelbinterface_fwversion.cpp  firmware-version decision (FwHandshake)
//   kelbinterface_fetch.cpp      board descriptions (BoardFetch)
//   kelbinterface_migration.cpp  snapshots, migration, caches (UpdateMigration),
//                                configuration backups (ConfigBackups)
//   kelbinterface_fwupload.cpp   firmware and bootloader upload (FwUploader)
//   kelbinterface_swd.cpp        SWD programmer (SwdProgrammer), CAN bus scan
//   kelbinterface_update.cpp     update channel and release archives
// The links are one Link each (SerialLink, TcpLink, UdpLink, VirtualLink,
// BleLink); the road writes to and drains them through Link alone.
class KelbInterface : public BoardSession
{
    Q_OBJECT
    Q_PROPERTY(QString linkError READ linkError NOTIFY linkErrorChanged)
    Q_PROPERTY(QString linkAdvice READ linkAdvice NOTIFY linkErrorChanged)

public:
    // Construction and teardown (kelbinterface.cpp).
    explicit KelbInterface(QObject *parent = nullptr);
    ~KelbInterface() override;

    // Owned objects; ownership stays here (kelbinterface.cpp).
    Q_INVOKABLE Commands *commands() const override;
    Q_INVOKABLE ConfigParams *mcConfig() override;
    Q_INVOKABLE ConfigParams *appConfig() override;
    Q_INVOKABLE ConfigParams *infoConfig() override;
    Q_INVOKABLE ConfigParams *fwConfig();

    // Realtime log, opened by the ride logging (kelbinterface_rtlog.cpp).
    Q_INVOKABLE void closeRtLogFile();
    Q_INVOKABLE bool isRtLogOpen();
    QList<LOG_DATA> getRtLogData();
    Q_INVOKABLE bool openRtLogFile(QString outDirectory, QString namePrefix = QString());
    Q_INVOKABLE bool openRtLogFileSaf(QString namePrefix = QString());
    Q_INVOKABLE bool openRtLogFileFd(int fd, QString displayName);
    Q_INVOKABLE QString rtLogFilePath();
    Q_INVOKABLE bool loadRtLogFile(QString file);
    bool loadRtLogFile(const QByteArray &data);
    Q_INVOKABLE LOG_DATA getRtLogSample(double progress);
    Q_INVOKABLE LOG_DATA getRtLogSampleAtValTimeFromStart(int time);
    // While quiet, open problems go to the status line (the ride logger's opens).
    void setRtLogQuiet(bool quiet) { mRtLogQuiet = quiet; }
    // Samples kept in memory while recording; the file keeps every row.
    static constexpr qsizetype rtLogDataCapDefault = 100000;
    void setRtLogDataCap(qsizetype cap) { mRtLogDataCap = cap; }
    // One row of the realtime log: 61 values, each followed by ";", then "\n".
    // Times are the arrival times of the samples; an invalid time writes -1.
    static QString realtimeLogRow(const MC_VALUES &values, const QDateTime &now, const SETUP_VALUES &setup,
                                  const QDateTime &setupTime, const IMU_VALUES &imu, const QDateTime &imuTime);

    // Settings (kelbinterface_settings.cpp).
    Q_INVOKABLE void storeSettings();
    Q_INVOKABLE QString getLastTcpServer() const;
    Q_INVOKABLE int getLastTcpPort() const;
    Q_INVOKABLE QString getLastUdpServer() const;
    Q_INVOKABLE int getLastUdpPort() const;
    Q_INVOKABLE QString getLastSerialPort() const;
    Q_INVOKABLE int getLastSerialBaud() const;
    Q_INVOKABLE QString getLastTcpHubServer() const;
    Q_INVOKABLE QString defaultTcpHubServer() const;
    Q_INVOKABLE int getLastTcpHubPort() const;
    Q_INVOKABLE QString getLastTcpHubKelbID() const;
    Q_INVOKABLE QString getLastTcpHubKelbPass() const;
    Q_INVOKABLE QString getLastBleAddr() const;
    Q_INVOKABLE int getConnectionType() const;

    // Preferences shared by the interfaces (kelbinterface_settings.cpp).
    Q_INVOKABLE bool useImperialUnits() const;
    Q_INVOKABLE void setUseImperialUnits(bool useImperialUnits);
    Q_INVOKABLE bool keepScreenOn() const;
    Q_INVOKABLE void setKeepScreenOn(bool on);
    Q_INVOKABLE bool useWakeLock() const;
    Q_INVOKABLE void setUseWakeLock(bool on);
    Q_INVOKABLE bool getLoadQmlUiOnConnect() const;
    Q_INVOKABLE void setLoadQmlUiOnConnect(bool loadQmlUiOnConnect);
    Q_INVOKABLE bool getAllowScreenRotation() const;
    Q_INVOKABLE void setAllowScreenRotation(bool allowScreenRotation);
    Q_INVOKABLE bool speedGaugeUseNegativeValues() const;
    Q_INVOKABLE void setSpeedGaugeUseNegativeValues(bool useNegativeValues);
    Q_INVOKABLE QStringList speedDashGauges() const;
    Q_INVOKABLE void setSpeedDashGauges(QStringList gauges);
    Q_INVOKABLE bool speedDashUseGps() const;
    Q_INVOKABLE void setSpeedDashUseGps(bool useGps);
    Q_INVOKABLE bool speedDashGpsScaled() const;
    Q_INVOKABLE void setSpeedDashGpsScaled(bool scaled);
    Q_INVOKABLE bool speedDashFreewheel() const;
    Q_INVOKABLE void setSpeedDashFreewheel(bool freewheel);
    Q_INVOKABLE QString speedDashBatteryShows() const;
    Q_INVOKABLE void setSpeedDashBatteryShows(QString shows);
    Q_INVOKABLE bool simpleUi() const;
    Q_INVOKABLE void setSimpleUi(bool simple);
    Q_INVOKABLE bool askQmlLoad() const;
    Q_INVOKABLE void setAskQmlLoad(bool newAskQmlLoad);

    // Speed dashboard: hub sensor, GPS and motor speed, in the caller's unit;
    // the screen's wake lock (kelbinterface_dash.cpp).
    Q_INVOKABLE bool setWakeLock(bool lock);
    Q_INVOKABLE bool gpsAvailable() const;
    Q_INVOKABLE void startSpeedGps();
    Q_INVOKABLE void stopSpeedGps();
    Q_INVOKABLE double gpsSpeed();
    Q_INVOKABLE double gpsDistance() const;
    Q_INVOKABLE double updateGpsScaledSpeed(double motorSpeed, double motorCurrent);
    Q_INVOKABLE bool gpsScaleReady() const;
    Q_INVOKABLE double hubSpeed();
    Q_INVOKABLE QVariantMap dashSpeed(double motorSpeed, double motorCurrent);
    void parseHubSpeedLine(const QByteArray &data, qint64 nowMs);
    // The position source writes each fix here (the desktop build has none).
    void positionFix(double groundSpeed, qint64 timeMs, double distanceM);
    // Milliseconds since the epoch; replaceable so tests can step time.
    void setDashClock(std::function<qint64()> clock) { mDashClock = std::move(clock); }

    // Link errors, supported firmware and notices (kelbinterface_errors.cpp).
    QList<QPair<int, int>> getSupportedFirmwarePairs() override;
    // The line a window start prints when target (the host and port it
    // gave connectTcp) gave no board: the link's own reason when it gave up,
    // else what was missing after waitedMs, and what to check for it.
    QString connectFailedText(const QString &target, int waitedMs);
    Q_INVOKABLE QStringList getSupportedFirmwares();
    Q_INVOKABLE QString cycNote() const;
    void setSkipTestNotice(bool skip);
    void setSkipCustomConfigs(bool skip);

    // Opening and closing links, serial ports, CAN interfaces and Bluetooth
    // (kelbinterface_links.cpp).
    Q_INVOKABLE bool connectSerial(QString port, int baudrate = 115200);
    // Why the last attempt to reach a board failed or its link went down, in
    // the link's own words ("Connection refused"); empty once a link opens or
    // another attempt starts.
    QString linkError() const { return mLinkError; }
    // What to check next for that failure (ConnectAdvice's table); empty
    // with no failure.
    QString linkAdvice() const;
    ConnectAdvice::Cause linkFailure() const { return mLinkFailure; }
    Q_INVOKABLE void connectTcp(QString server, int port);
    Q_INVOKABLE void connectTcpHub(QString server, int port, QString id, QString pass);
    Q_INVOKABLE void connectUdp(QString server, int port);
    Q_INVOKABLE void connectBle(QString address);
    Q_INVOKABLE void connectVirtual();
    Q_INVOKABLE bool reconnectLastPort();
    Q_INVOKABLE void disconnectPort() override;
    void restartDecoder() override;
    bool replyArriving() override;
    Q_INVOKABLE QVariantList listSerialPorts();
    // Replaces where serial ports are listed from; an empty source restores
    // the system's list.
    void setSerialPortLister(SerialPortLister::Source source);
    Q_INVOKABLE bool lastPortAvailable();
    Q_INVOKABLE bool autoconnect();
    Q_INVOKABLE bool isAutoconnectOngoing() const;
    Q_INVOKABLE double getAutoconnectProgress() const;
    Q_INVOKABLE QString getConnectedPortName();
    Q_INVOKABLE bool connectCANbus(QString backend, QString ifName, int bitrate);
    Q_INVOKABLE bool isCANbusConnected();
    Q_INVOKABLE void setCANbusReceiverID(int node_ID);
    Q_INVOKABLE void scanCANbus();
    Q_INVOKABLE QStringList listCANbusInterfaces();
    Q_INVOKABLE bool hasBluetooth();
    Q_INVOKABLE BleDevice *bleDevice();
    Q_INVOKABLE void storeBleName(QString address, QString name);
    Q_INVOKABLE QString getBleName(QString address);
    Q_INVOKABLE void storeBlePreferred(QString address, bool preferred);
    Q_INVOKABLE bool getBlePreferred(QString address);
    Q_INVOKABLE QList<int> getCanDevsLast() const;

    // Byte road and supervision (kelbinterface_road.cpp).
    void setFwRx(bool rx) override;
    Q_INVOKABLE void reloadFirmware();
    Q_INVOKABLE void ignoreCanChange(bool ignore) override;
    Q_INVOKABLE bool isIgnoringCanChanges() const override;
    Q_INVOKABLE bool deserializeFailedSinceConnected() const;
    // Text "%1:%2:%3" of the link counter, the CAN-forward flag and the CAN id
    // (-1 when not forwarding): names the board a configuration came from.
    Q_INVOKABLE QString configTargetKey() const;
    // Requests of the TCP bridge's client waiting for the board side, in the
    // bytes they cost (bounded by BridgeQueue).
    qint64 tcpServerQueuedBytes() const;
    // The bytes the open links, the relay and the frames gathered for one
    // write took and have not passed on yet, all added up.
    qint64 linkBytesWaiting() const;

    // Reactions to controller replies (kelbinterface_replies.cpp).
    Q_INVOKABLE void emitConfigurationChanged() override;
    // The question a write of the motor configuration asks first (the
    // touch interfaces ask it in their own dialog); empty when none.
    Q_INVOKABLE QString mcConfigWriteQuestion() const;
    // A touch screen's own current question was answered with Yes for the
    // write it sends next.
    Q_INVOKABLE void currentCheckAnswered();
    // The same for the motor configuration as it will be once settings
    // (each a map with "name" and "value") are applied to it.
    Q_INVOKABLE QString mcConfigWriteQuestionWith(const QVariantList &settings) const;
    // The same for a speed profile, whose limits scale the motor and braking
    // currents of the configuration the board holds.
    Q_INVOKABLE QString profileWriteQuestion(MCCONF_TEMP profile) const;
    Q_INVOKABLE ConfigParams *customConfig(int configNum) override;
    Q_INVOKABLE int customConfigNum() const override;
    Q_INVOKABLE bool customConfigsLoaded() const override;
    Q_INVOKABLE bool customConfigRxDone() const;
    Q_INVOKABLE bool qmlHwLoaded() const;
    Q_INVOKABLE bool qmlAppLoaded() const override;
    Q_INVOKABLE QString qmlHw() const;
    Q_INVOKABLE QString qmlApp() const;

    // TCP link completion, hub login and bridge servers (kelbinterface_tcp.cpp).
    Q_INVOKABLE QVariantList getTcpHubDevs() const;
    Q_INVOKABLE bool updateTcpHubPassword(QString uuid, QString newPass);
    Q_INVOKABLE bool tcpServerStart(int port);
    Q_INVOKABLE void tcpServerStop();
    Q_INVOKABLE bool tcpServerIsRunning();
    Q_INVOKABLE bool tcpServerIsClientConnected();
    Q_INVOKABLE QString tcpServerClientIp();
    Q_INVOKABLE bool tcpServerConnectToHub(QString server, int port, QString id, QString pass);
    Q_INVOKABLE bool udpServerStart(int port);
    Q_INVOKABLE void udpServerStop();
    Q_INVOKABLE bool udpServerIsRunning();
    Q_INVOKABLE bool udpServerIsClientConnected();
    Q_INVOKABLE QString udpServerClientIp();

    // Hub pairing, invites, the paired-board store and the relay link
    // (kelbinterface_hub.cpp).
    Q_INVOKABLE bool connectHubRelay(QString fingerprintHex);
    Q_INVOKABLE bool hubStartPairing(QString name, QString relayHost, int relayPort, bool regenerate = false);
    // Where pairing sends a device unless the user names another relay.
    Q_INVOKABLE QString hubMakerRelayHost() const;
    Q_INVOKABLE int hubMakerRelayPort() const;
    Q_INVOKABLE void hubCancelPairing();
    Q_INVOKABLE bool isHubPairing() const;
    Q_INVOKABLE QString hubFriendId();
    Q_INVOKABLE QString hubIdentityCheckCode();
    Q_INVOKABLE QString hubFriendIdCheckCode(QString text) const;
    Q_INVOKABLE QString hubIdentityFingerprint();
    Q_INVOKABLE bool hubStartInvite(QString friendIdText, QString name, QString relayHost, int relayPort);
    Q_INVOKABLE QVariantMap hubPreviewInvite(QString text) const;
    Q_INVOKABLE bool hubAcceptInvite(QString text, QString name);
    Q_INVOKABLE QVariantList hubPairedDevices();
    Q_INVOKABLE bool hubForgetDevice(QString fingerprintHex);
    Q_INVOKABLE bool hubRenameDevice(QString fingerprintHex, QString name);
    Q_INVOKABLE void hubRequestToolList();
    Q_INVOKABLE void hubRemoveTool(QString fingerprintHex);
    // The stored pairing whose name is exactly the given one; an invalid
    // record when none is (or the hub is not ready).
    HubPairing hubPairingNamed(const QString &name);

    // Reactions of the long board operations (firmware update, migration,
    // restore, downloads), for the operations that wait on them
    // (kelbinterface_callbacks.cpp).
    // Whether a chunk-write reply belongs to the chunk written at chunkOffset.
    static bool chunkReplyMatches(uint chunkOffset, bool hasOffset, uint replyOffset);
    // Collects the chunks of one custom configuration as they arrive.
    struct CustomConfigChunks
    {
        int confInd = -1;
        int lenConf = -1;
        QByteArray data;
        // Appends a chunk that continues what was collected; a repeat, or a
        // chunk that would leave a gap, is dropped. False for a chunk that
        // does not fit the announced total.
        bool add(int confInd, int lenConf, int ofsConf, const QByteArray &chunk);
        bool complete() const { return lenConf >= 0 && data.size() >= lenConf; }
    };
    // Largest custom configuration a board may announce.
    static constexpr int kMaxCustomConfigLen = BoardFetch::kMaxCustomConfigLen;
    // Package information reply: kept when it is not empty and starts with 0.
    static bool keepPackageInfo(const QByteArray &reply);
    // The verdict of a configuration restore: reports it, emits
    // configRestoreVerified, then runs completion.
    void configRestoreVerdict(bool ok, const QString &summary, const QStringList &differing,
                              const std::function<void()> &completion);
    // Progress of a configuration-archive download: reports it and appends
    // what has arrived to file.
    void configDownloadProgress(QNetworkReply *reply, QIODevice *file, qint64 received, qint64 total);

    // Speed profiles, paired controllers and first-run state
    // (kelbinterface_profiles.cpp, ProfileStore).
    Q_INVOKABLE QVariantList getProfiles();
    Q_INVOKABLE void addProfile(QVariant profile);
    Q_INVOKABLE void clearProfiles();
    Q_INVOKABLE void deleteProfile(int index);
    Q_INVOKABLE void moveProfileUp(int index);
    Q_INVOKABLE void moveProfileDown(int index);
    Q_INVOKABLE MCCONF_TEMP getProfile(int index);
    Q_INVOKABLE void updateProfile(int index, QVariant profile);
    Q_INVOKABLE bool isProfileInUse(int index);
    Q_INVOKABLE MCCONF_TEMP createMcconfTemp();
    Q_INVOKABLE void updateMcconfFromProfile(MCCONF_TEMP profile);
    Q_INVOKABLE QStringList getPairedUuids();
    Q_INVOKABLE bool addPairedUuid(QString uuid);
    Q_INVOKABLE bool hasPairedUuid(QString uuid);
    Q_INVOKABLE bool deletePairedUuid(QString uuid);
    Q_INVOKABLE void clearPairedUuids();
    Q_INVOKABLE bool isIntroDone();
    Q_INVOKABLE void setIntroDone(bool done);

    // Firmware-version decision on connect (kelbinterface_fwversion.cpp).
    Q_INVOKABLE bool reconnectLastCan() const;
    Q_INVOKABLE void setReconnectLastCan(bool reconnect);
    Q_INVOKABLE bool showFwUpdateAvailable() const;
    Q_INVOKABLE void setShowFwUpdateAvailable(bool show);
    Q_INVOKABLE bool isBlockFwSwap() const;
    Q_INVOKABLE void setBlockFwSwap(bool block);
    // Whether the motor and app configurations can be read and written
    // although the board's firmware is not fully supported.
    Q_INVOKABLE bool getFwSupportsConfiguration() const;
    // The command ids that pass in limited mode besides the bootloader and
    // upload commands, by the board's firmware version and type.
    // supportsConfiguration (may be null) tells whether the configuration
    // reads and writes are among them.
    static QList<int> limitedCompatibilityCommands(const FW_RX_PARAMS &params, bool hasExactDefinitions,
                                                   bool *supportsConfiguration);
    static bool limitedSupportsFwdAllCan(int major, int minor);
    static bool limitedSupportsEraseBootloader(int major, int minor);
    // Firmware with the maximum-power-loss fault, for which Commands halves
    // the power loss it sends for motor detection.
    static bool maxPowerLossBug(int major, int minor, int isTestFw);
    // A board that asks for pairing is refused over Bluetooth LE unless this
    // installation has paired with it; other links are not checked.
    static bool pairingRefused(bool overBle, bool boardWantsPairing, bool uuidPaired);
    // Asks the board (or canId over CAN) for its firmware version and waits
    // for the reply, which the decision on connect then leaves alone.
    bool fwVersionBlocking(FW_RX_PARAMS *params, int timeoutMs) override;
    bool fwVersionBlockingCan(FW_RX_PARAMS *params, int canId, int timeoutMs) override;

    // Board descriptions fetched after connect (kelbinterface_fetch.cpp).
    // The app interfaces: the package interfaces when a board sent several,
    // else its one app interface; none until the app interface is loaded.
    Q_INVOKABLE int qmlAppCount() const;
    Q_INVOKABLE QString qmlAppAt(int i) const;
    Q_INVOKABLE QString qmlAppName(int i) const override;
    // One chunk request of a board description, sent up to five times; true
    // as soon as a reply of that kind arrives.
    bool requestCustomConfigChunk(int confInd, int len, int offset);
    bool requestQmlHwChunk(int len, int offset);
    bool requestQmlAppChunk(int len, int offset);
    // Atomic write of a board cache file; true when it was committed.
    static bool writeCacheFile(const QString &path, const QByteArray &data);
    // The board cache folder of a hardware-configuration checksum: only the
    // number names it. Empty for 0, which has no cache.
    static QString boardCacheFolder(quint32 hwConfCrc);
    // What the package-interface fetch needs of the code loader.
    using PackageQmlSource = BoardFetch::PackageQmlSource;
    void setPackageQmlSource(const PackageQmlSource &source);
    // Fills the app interface lists from the board's package report, taking
    // each package's QML from the board cache when a valid copy is there.
    void loadPackageQml(const QByteArray &packageReply, const QString &cacheFolder);

    // Update snapshots, configuration migration and caches
    // (kelbinterface_migration.cpp, UpdateMigration)
    // (kelbinterface_migration.cpp).
    // Saves the settings of every board an application upload reaches;
    // returns the names the snapshots were stored under.
    QStringList configMigrationSnapshot(bool fwdCan);
    // Puts the saved scripts back after a failed upload.
    void fwUploadFailedScripts(const QStringList &names);
    // How a board's code and script settings are read before an update and
    // put back after it (the code loader's side, handed in from above).
    void setBoardCodeKeeper(const BoardCodeKeeper &keeper);
    // The stored motor configuration: 1 the board sent it, 0 it answered
    // with the running one, -1 no answer within timeoutMs.
    int readMcconfStoredBlocking(int timeoutMs);
    // The migration on offer after an update, settled by apply or discard.
    Q_INVOKABLE QVariantList configMigrationRows();
    Q_INVOKABLE QDateTime configMigrationTakenAt();
    Q_INVOKABLE bool configMigrationFromRunning();
    // Writes the saved settings back and verifies them on the board; returns
    // the number of settings written back.
    // currentsConfirmed: the restore's current check was asked already (the
    // touch interfaces ask it in their own dialog); otherwise it is asked
    // through the ask seam. -1 when it was declined: nothing was written
    // and the offer stands.
    Q_INVOKABLE int configMigrationApply(bool scriptOnly = false, bool currentsConfirmed = false);
    // The question restoring the offer asks first; empty when none.
    Q_INVOKABLE QString configMigrationWriteQuestion();
    Q_INVOKABLE void configMigrationDiscard();
    // The per-board configuration cache; a write that fails returns false.
    bool cacheConfigXml(ConfigParams *conf, const QString &fileName, const QString &configName, bool controllerOnly);
    Q_INVOKABLE bool cacheMcConf();
    Q_INVOKABLE bool cacheAppConf();
    Q_INVOKABLE bool loadCachedConfigs();

    // Firmware and bootloader upload (kelbinterface_fwupload.cpp).
    // Writes an image to the connected board, or with fwdCan to every board
    // on its CAN bus; the array is consumed on the way. One upload at a time:
    // a call while another runs is refused.
    bool fwUpload(QByteArray &fw, bool isBootloader, bool fwdCan, bool useLzo, bool autoDisconnect);
    Q_INVOKABLE bool fwUpdate(QByteArray newFirmware);
    Q_INVOKABLE void fwUploadCancel();
    // From 0.0 up while an upload runs, -1.0 otherwise.
    Q_INVOKABLE double getFwUploadProgress() const;
    Q_INVOKABLE QString getFwUploadStatus() const;
    Q_INVOKABLE bool isCurrentFwBootloader() const;
    Q_INVOKABLE QObject *rideLog();
    bool isFwUploadRunning() const;
    // What the current or last upload saved and sent.
    int fwUploadSnapshotCount() const;
    bool fwUploadScriptSaved() const;
    bool fwUploadCompressed() const;
    // The three-character model of the custom modules whose bootloader sits
    // at 0x1E000 rather than 0xE000; empty (the default) matches none.
    void setFwLargeBootloaderModel(const QString &model);
    // Waits of the upload, for tests: first chunk reply, whole chunk over
    // its retries, application-buffer erase, bootloader erase (all ms).
    void setFwUploadTimeouts(int chunkReplyMs, int chunkBudgetMs, int eraseBufferMs, int eraseBootloaderMs);

    // SWD programmer and CAN bus scan (kelbinterface_swd.cpp).
    // The connected controller acting as SWD programmer for a chip wired to
    // it; each call blocks until the programmer answered or the wait ended.
    bool swdEraseFlash();
    bool swdUploadFw(QByteArray newFirmware, uint32_t startAddr, bool verify, bool compressionAllowed);
    // Takes effect after the next chunk that is written.
    void swdCancel();
    bool swdReboot();
    // The CAN ids that answer a ping from the connected board; empty without
    // a link or an answer.
    Q_INVOKABLE QList<int> scanCan() override;
    // Points the requests at another board until canTmpOverrideEnd; the
    // forwarding found at the first call of a run is what the end restores.
    Q_INVOKABLE void canTmpOverride(bool fwdCan, int canId) override;
    Q_INVOKABLE void canTmpOverrideEnd() override;
    Q_INVOKABLE bool canTmpOverrideActive() const override { return mCanOverrideActive; }

    // Ride controls of the whole vehicle (kelbinterface_ride.cpp, RideControls).
    // The operations that explain a refusal return it, empty on success.
    // The controller of the vehicle to talk to: -1 the connected board, a CAN
    // id behind it, -2 none. Found once per connection.
    Q_INVOKABLE int liveController();
    Q_INVOKABLE QVariantList vehicleControllerList();
    Q_INVOKABLE QVariantList controllersOnBus();
    Q_INVOKABLE double kmhToErpm(double kmh, int polePairs, double gear, double wheel);
    Q_INVOKABLE double erpmToKmh(double erpm, int polePairs, double gear, double wheel);
    Q_INVOKABLE QString setSpeedLimit(double kmh);
    Q_INVOKABLE QString setDrive(int canId, double scale);
    // The question setting the drive share asks first; empty when none.
    Q_INVOKABLE QString driveWriteQuestion(int canId, double scale);
    Q_INVOKABLE QString setBatteryCurrentTotal(double totalA);
    Q_INVOKABLE QVariantMap tractionStatus();
    Q_INVOKABLE QString setTractionControl(double kmh);
    Q_INVOKABLE QVariantMap cruiseStatus();
    Q_INVOKABLE QString setCruise(bool on, double exitLevel);
    Q_INVOKABLE QVariantList rideModes();
    // pin is asked for ("pin") when the edit would weaken the legal mode ridden.
    Q_INVOKABLE QString saveRideModes(QVariantList modes, QString pin = QString());
    Q_INVOKABLE QString rideModeNow();
    Q_INVOKABLE bool rideModePinSet();
    Q_INVOKABLE QString setRideModePin(QString oldPin, QString pin);
    Q_INVOKABLE QString applyRideMode(QString name, QString pin = QString());
    // The question applying the mode asks first, from each controller's own
    // configuration; empty when none is needed.
    Q_INVOKABLE QString rideModeWriteQuestion(QString name);
    Q_INVOKABLE QVariantList profileSettings(QString profile, int pack, QStringList parts = QStringList(),
                                             int controller = -1);
    Q_INVOKABLE bool profileControllersAlike(QString profile, QStringList parts = QStringList());
    Q_INVOKABLE QVariantMap profileRatings(QString profile, QStringList parts = QStringList(), int controllers = 1);
    Q_INVOKABLE QString applyProfile(QString profile, int pack, QStringList parts = QStringList(),
                                     QVariantList assignment = QVariantList());
    Q_INVOKABLE QString saveUserProfile(QString profile);
    Q_INVOKABLE QVariantList userProfiles();
    Q_INVOKABLE bool removeUserProfile(QString path);
    Q_INVOKABLE QString faultsOf(int canId);
    Q_INVOKABLE QVariantMap throttleStatusOf(int canId);
    Q_INVOKABLE void speedCheckReset();
    Q_INVOKABLE bool speedCheckAdd(double motorSpeed, double motorCurrent);
    Q_INVOKABLE QVariantMap speedCheckResult();
    Q_INVOKABLE QString speedCheckApply(int polePairs, double diameter);
    // Positions received from the GPS source so far.
    int gpsFixCount() const;
    RideControls *rideControls() const;

    // Configuration backups per controller (kelbinterface_migration.cpp,
    // ConfigBackups).
    Q_INVOKABLE bool confStoreBackup(bool can, QString name = QString());
    Q_INVOKABLE bool confRestoreBackup(bool can);
    Q_INVOKABLE bool confLoadBackup(QString uuid);
    Q_INVOKABLE QStringList confListBackups();
    Q_INVOKABLE void confClearBackups();
    Q_INVOKABLE QString confBackupName(QString uuid);
    ConfigBackups *configBackups() const;

    // Update channel and release archives (kelbinterface_update.cpp).
    UpdateCheck *updateCheck() const;
    Q_INVOKABLE QString updateChannel() const;
    // The channel whose file named the release last offered (the edge channel
    // when the stable one fell back to it); a self-update checks its list
    // against it.
    QString offeredReleaseChannel() const { return mOfferedReleaseChannel; }
    Q_INVOKABLE void setUpdateChannel(QString channel);
    Q_INVOKABLE bool appUpdateCheck() const;
    Q_INVOKABLE void setAppUpdateCheck(bool on);
    Q_INVOKABLE void checkAppUpdate(bool manual = false);
    Q_INVOKABLE void checkWhatsNew();
    // Address of path on the release server for the channel; empty when no
    // release server is configured.
    Q_INVOKABLE QString releasesUrl(QString path);
    // The same, falling back to the edge copy when the stable one is missing.
    QString releaseDownloadUrl(QString path);
    // Each archive replaces the one on disk only once it arrived whole; false
    // when it did not (the old one stays registered).
    Q_INVOKABLE bool downloadFwArchive();
    Q_INVOKABLE bool downloadFwLatest();
    Q_INVOKABLE bool downloadConfigs();
    Q_INVOKABLE bool removeDownloadedConfigs();
    Q_INVOKABLE bool scanCanOnConnect() const;
    Q_INVOKABLE void setScanCanOnConnect(bool scan);
    Q_INVOKABLE void clearTcpHubDevs();
    Q_INVOKABLE bool connectTcpHubUuid(QString uuid);

    // Status messages and link-state queries (kelbinterface.cpp).
    Q_INVOKABLE void emitStatusMessage(QString msg, bool isGood) override;
    Q_INVOKABLE void emitMessageDialog(QString title, QString msg, bool isGood, bool richText = false) override;
    Q_INVOKABLE bool fwRx() override;
    Q_INVOKABLE QString getFirmwareNow();
    Q_INVOKABLE bool isPortConnected() override;
    Q_INVOKABLE QString getConnectedUuid();
    Q_INVOKABLE FW_RX_PARAMS getLastFwRxParams() override;
    Q_INVOKABLE bool isHubRelayConnected() const;
    Q_INVOKABLE bool isHubFriend() const;
    Q_INVOKABLE QString mainLinkKey() const;

    // The parts this object hands its jobs to (kelbinterface.cpp).
    FwHandshake *handshake() const;
    SwdProgrammer *swdProgrammer() const;
    ProfileStore *profileStore() const;
    FwUploader *fwUploader() const;
    BoardFetch *boardFetch() const;
    UpdateMigration *updateMigration() const;
    LinkSettings *linkSettings() const;

signals:
    // Each packet from the board, after the protocol object had it; the
    // protocol objects of board code read their replies here.
    void packetReceived(const QByteArray &data);
    void hubPairingProgress(QString message);
    void hubPairingFinished(bool ok, QString message, QString fingerprint);
    void hubInviteReady(QString inviteText, QString deviceCode);
    void hubToolListRx(QVariantList tools, bool ok);
    void hubToolRemoved(bool ok);
    void hubFriendChanged(bool isFriend);
    void fwUploadStatus(QString status, double progress, bool isOngoing);
    void appUpdateAvailable(QString release, QString pageUrl, QString changesHtml);
    void appWhatsNew(QString changesHtml);
    void appUpdateChecked(bool ok, bool newer, QString release);
    void testNoticeDecided(bool shown);
    void configMigrationUnchanged();
    void configMigrationOffered();
    void scriptRestoreFinished(bool ok, QString summary);
    void configRestoreVerified(bool ok, QString summary, QStringList differing);
    void serialPortNotWritable(QString port);
    void autoConnectProgressUpdated(double progress, bool isOngoing);
    void autoConnectFinished();
    void profilesUpdated();
    void pairingListUpdated();
    void unintentionalBleDisconnect();
    void CANbusNewNode(int node);
    void CANbusInterfaceListUpdated();
    void useImperialUnitsChanged(bool useImperialUnits);
    void configurationBackupsChanged();
    void hubDeviceSetUp(bool changed, QString message);
    void qmlLoadDone();
    void fwArchiveDlProgress(QString msg, double prog);
    void linkErrorChanged(QString text);

private slots:
    // The poll tick and the bytes between the links and the protocol
    // (kelbinterface_road.cpp).
    void timerSlot();
    void packetDataToSend(QByteArray &data);
    void packetsReceived(const QList<QByteArray> &packets);
    void cmdDataToSend(QByteArray &data);
    // Configuration replies (kelbinterface_migration.cpp).
    // Kept as a slot of its own while outside helpers still switch the
    // reaction off by name; it forwards to the handshake.
    void appconfUpdated();
    void mcconfUpdated();
    void ackReceived(QString ackType);
    void customConfigRx(int confId, QByteArray data);

private:
    // What follows the handshake's decision: the board descriptions and, after
    // an update, the configurations the migration check compares
    // (kelbinterface_fwversion.cpp).
    void handshakeDecided(const FW_RX_PARAMS &params);

    // Links (kelbinterface_links.cpp): each with the text that names it
    // when connected (%1: its description) and the status text its errors
    // are reported under.
    void addLink(Link *link, const QString &connectedText, const QString &errorPrefix);
    QList<SerialPortLister::Port> serialPorts() const;
    // target and port: where the failed attempt went, as the user gave it.
    void setLinkError(const QString &text, ConnectAdvice::Cause cause = ConnectAdvice::Cause::None,
                      const QString &target = QString(), int port = 0);
    // The link stays silent to every ask for its firmware version: it is
    // closed, and the user told what to check for it.
    void noFirmwareAnswer();

    // TCP link completion (kelbinterface_tcp.cpp): the hub login line, then
    // the link kind is remembered.
    void tcpLinkOpened();

    // Firmware upload (kelbinterface_fwupload.cpp): the finish dialogs of a
    // successful upload, and the links closed after a firmware image.
    void fwUploadSucceeded(bool isBootloader);

    // Byte road (kelbinterface_road.cpp).
    void drainLinks();
    // Forgets what was fetched from the board after its firmware reply.
    void clearFwDependentState();
    void sendDiscovery();
    void fetchMissingCustomConfigs();
    bool bleConnected() const;
    bool anyLinkOpen() const;
    static QStringList networkAddresses();
    // Bridge clients' requests go to the board only while every open link
    // has passed on nearly all it was given; the rest wait in their queue.
    void bridgeToBoard(BridgeQueue *queue, QByteArray &payload);
    void bridgeAllToBoard(BridgeQueue *queue, const QList<QByteArray> &payloads);
    void writeToLinks(const QByteArray &data);
    void flushLinks();
    void pumpBridges();
    bool boardTakesMore() const;
    bool fenced(const BridgeQueue *queue) const;

    // The relay link: bytes waiting in the client are read every tick, so
    // none wait while a nested event loop runs (kelbinterface_hub.cpp).
    void relayPump();
    // As a link's pullWaiting: what the relay's socket holds reaches the
    // decoder now, not on the event loop's next turn.
    void relayPullWaiting();
    void relayWrite(const QByteArray &data);
    void relayDisconnect();

    // Hub services (kelbinterface_hub.cpp).
    bool hubEnsureReady();
    HubPairingSession *hubEnsureSession();
    void hubSetUpDevice(QString relayHost, int relayPort);
    void hubProvisionReceived(QByteArray payload);
    void hubRelayUp();
    void hubRelayDown();
    void hubRefusedForFriend(int packetId);
    void hubPrintReceived(const QString &text);
    bool hubLocalLink() const;
    bool hubOwnerRelayLink() const;
    bool hubProvisioningBlocked() const;

    // Notices (kelbinterface_errors.cpp).
    void updateCycNote();
    void checkTestNotice(bool checkChannel);
    void showTestNotice(const QString &build);
    bool updateCheckAutoEnabled() const;

    // Update checks and release archives (kelbinterface_update.cpp).
    void appUpdateCheckFinished(bool ok, bool newer, QString release, QString channel, QString error);
    void appChangesFetched(bool ok, QJsonObject history);
    bool downloadReleaseArchive(const QString &url, const QString &localName, const QString &progressText);

    // Reactions (kelbinterface_replies.cpp).
    enum ConfigKind {
        ConfigMotor,
        ConfigApp,
        ConfigCustom
    };
    void configLimitCheck(bool checkSet);
    void deserializeFailed(bool isMc, bool isApp);
    void customConfigWritten(int confId);
    void configSignatureMismatch(bool isMc, quint32 signature);
    void customAppData(const QByteArray &data);

    // Configurations as they arrive (kelbinterface_migration.cpp).
    void configArrived(ConfigKind kind, int confInd);

    // Realtime log rows and the problems of opening its file
    // (kelbinterface_rtlog.cpp).
    void realtimeLogSample(const MC_VALUES &values);
    bool finishRtLogOpen(bool ok);
    void reportRtLogProblem(const QString &title, const QString &text);
    bool writeRtLogText(const QString &text);

    FwHandshake *mHandshake = nullptr;
    SwdProgrammer *mSwd = nullptr;
    ProfileStore *mProfileStore = nullptr;
    FwUploader *mUploader = nullptr;
    BoardFetch *mFetch = nullptr;
    UpdateMigration *mMigration = nullptr;
    LinkSettings *mLinkSettings = nullptr;
    UpdateCheck *mUpdateCheck = nullptr;
    ConfigBackups *mBackups = nullptr;
    bool mManualUpdateCheck = false;
    QString mOfferedReleaseChannel;
    // Change lists asked for, oldest first: ("notice", release) or
    // ("whatsnew", the build that ran before).
    QList<QPair<QString, QString>> mPendingChanges;

    ConfigParams *mMcConfig = nullptr;
    ConfigParams *mAppConfig = nullptr;
    ConfigParams *mInfoConfig = nullptr;
    ConfigParams *mFwConfig = nullptr;
    Packet *mPacket = nullptr;
    Commands *mCommands = nullptr;
    QTimer *mPollTimer = nullptr;
    // Every link, in the order the byte road writes to them.
    struct LinkEntry
    {
        Link *link = nullptr;
        QString connectedText;
    };
    QList<LinkEntry> mLinks;
    QString mLinkError;
    ConnectAdvice::Cause mLinkFailure = ConnectAdvice::Cause::None;
    QString mLinkFailedTarget;
    int mLinkFailedPort = 0;
    SerialLink *mSerial = nullptr;
    TcpLink *mTcp = nullptr;
    UdpLink *mUdp = nullptr;
    VirtualLink *mVirtual = nullptr;
    BleLink *mBle = nullptr;
    TcpServerSimple *mTcpServer = nullptr;
    DiscoveryBroadcaster *mDiscovery = nullptr;
    QTimer *mDiscoveryTimer = nullptr;
    QTimer *mCustomConfigTimer = nullptr;
    UdpServerSimple *mUdpServer = nullptr;
    BridgeQueue *mTcpBridgeQueue = nullptr;
    BridgeFence *mTcpFence = nullptr;
    BridgeQueue *mUdpBridgeQueue = nullptr;
    // The frames of one read of a bridge client, gathered to go to the links
    // in one write.
    bool mGatherFrames = false;
    QByteArray mGatheredFrames;
    SerialPortLister::Source mSerialPortLister;

    // Link and connection state.
    int mLinkCounter = 0;
    HubIdentity *mHubIdentity = nullptr;
    std::unique_ptr<HubPairings> mHubPairings;
    bool mHubPairingsUnusable = false;
    HubClient *mHubClient = nullptr;
    HubPairingSession *mHubSession = nullptr;
    QMetaObject::Connection mHubSetUpWait;
    bool mHubRelayConnected = false;
    bool mHubFriend = false;
    bool mHubRelayFriend = false;
    QString mHubRelayName;
    bool mFwRx = false;
    bool mDeserializeFailed = false;
    int mFwVersionMisses = 0;
    int mPollTick = 0;
    bool mLastCanFwd = false;
    int mLastCanId = 0;
    bool mPortWasConnected = false;
    bool mIgnoreCanChanges = false;
    bool mCanOverrideActive = false;
    bool mCanOverrideSavedFwd = false;
    int mCanOverrideSavedId = -1;
    // What the override pointed the requests at, to tell a choice made
    // meanwhile from its own.
    bool mCanOverrideFwd = false;
    int mCanOverrideId = -1;
    bool mAutoconnectOngoing = false;
    double mAutoconnectProgress = 0.0;
    QList<int> mCanDevsLast;
    IMU_VALUES mLastImuValues;
    QDateTime mLastImuTime;
    SETUP_VALUES mLastSetupValues;
    QDateTime mLastSetupTime;
    QString mCycNote;
    bool mSkipTestNotice = false;

    // Whether the supervision saw an upload running at its last tick.
    bool mFwUploadWasRunning = false;

    // Realtime log.
    QFile mRtLogFile;
    QList<LOG_DATA> mRtLogData;
    QString mRtLogDisplayName;
    std::unique_ptr<GpsFix> mGpsFix;
    std::unique_ptr<GpsSpeedScale> mGpsScale;
    int mLastScaledFix = 0;
    double mGpsDistance = 0.0;
    double mHubSpeedValue = -1.0;
    qint64 mHubSpeedTime = 0;
    std::function<qint64()> mDashClock;
    RideLogger *mRideLogger = nullptr;
    bool mRtLogQuiet = false;
    qsizetype mRtLogDataCap = rtLogDataCapDefault;
    int mLiveController = -3;
    bool mLiveControllerBusy = false;
    RideControls *mRideControls = nullptr;
};
