#include "kelbinterface.h"

#include "settingssecret.h"
#include "themecolors.h"

#include <QtCore/QLocale>
#include <QtNetwork/QHostInfo>

namespace {

// The public TCP hub is a deployment value; this name never resolves, so an
// unconfigured build cannot send a device password anywhere.
const QString kDefaultTcpHubServer = QStringLiteral("hub.fernwick.invalid");

// Reads a secret and, when an earlier store left it in clear text, seals it
// in place at once.
QString readSecret(QSettings &settings, const QString &key)
{
    const QString stored = settings.value(key, QString()).toString();
    if (!stored.isEmpty() && !SettingsSecret::isProtected(stored)) {
        settings.setValue(key, SettingsSecret::protect(stored));
    }
    return SettingsSecret::reveal(stored);
}

QString normalisedUuid(QString uuid)
{
    return uuid.remove(QLatin1Char(' ')).toUpper();
}

} // namespace

QHostAddress KelbInterface::resolveHost(const QString &server)
{
    QHostAddress host;
    if (host.setAddress(server)) {
        return host;
    }
    const QHostInfo info = QHostInfo::fromName(server);
    if (!info.addresses().isEmpty()) {
        return info.addresses().first();
    }
    return QHostAddress();
}

void KelbInterface::readLinkSettings()
{
    mConnectionType = mSettings.value(QStringLiteral("connection_type"), 0).toInt();
    mLastTcpServer = mSettings.value(QStringLiteral("tcp_server"), QStringLiteral("127.0.0.1")).toString();
    mLastTcpPort = mSettings.value(QStringLiteral("tcp_port"), 65102).toInt();
    mLastTcpHubServer = mSettings.value(QStringLiteral("tcp_hub_server"), kDefaultTcpHubServer).toString();
    mLastTcpHubPort = mSettings.value(QStringLiteral("tcp_hub_port"), 65101).toInt();
    mLastTcpHubKelbId = mSettings.value(QStringLiteral("tcp_hub_kelb_id"), QString()).toString();
    mLastTcpHubKelbPass = readSecret(mSettings, QStringLiteral("tcp_hub_kelb_pass"));
    mLastUdpServer = QHostAddress(mSettings.value(QStringLiteral("udp_server"), QStringLiteral("127.0.0.1")).toString());
    mLastUdpPort = mSettings.value(QStringLiteral("udp_port"), 65102).toInt();
}

void KelbInterface::readBleArrays()
{
    int size = mSettings.beginReadArray(QStringLiteral("bleNames"));
    for (int i = 0; i < size; i++) {
        mSettings.setArrayIndex(i);
        mBleNames.insert(mSettings.value(QStringLiteral("address")).toString(),
                         mSettings.value(QStringLiteral("name")).toString());
    }
    mSettings.endArray();

    size = mSettings.beginReadArray(QStringLiteral("blePreferred"));
    for (int i = 0; i < size; i++) {
        mSettings.setArrayIndex(i);
        mBlePreferred.insert(mSettings.value(QStringLiteral("address")).toString(),
                             mSettings.value(QStringLiteral("preferred"), false).toBool());
    }
    mSettings.endArray();
}

void KelbInterface::readArraysAndPreferences()
{
    int size = mSettings.beginReadArray(QStringLiteral("profiles"));
    for (int i = 0; i < size; i++) {
        mSettings.setArrayIndex(i);
        MCCONF_TEMP p;
        p.current_min_scale = mSettings.value(QStringLiteral("current_min_scale"), 1.0).toDouble();
        p.current_max_scale = mSettings.value(QStringLiteral("current_max_scale"), 1.0).toDouble();
        p.erpm_or_speed_min = mSettings.value(QStringLiteral("erpm_or_speed_min"), 0.0).toDouble();
        p.erpm_or_speed_max = mSettings.value(QStringLiteral("erpm_or_speed_max"), 0.0).toDouble();
        p.duty_min = mSettings.value(QStringLiteral("duty_min"), 0.0).toDouble();
        p.duty_max = mSettings.value(QStringLiteral("duty_max"), 0.0).toDouble();
        p.watt_min = mSettings.value(QStringLiteral("watt_min"), 0.0).toDouble();
        p.watt_max = mSettings.value(QStringLiteral("watt_max"), 0.0).toDouble();
        p.name = mSettings.value(QStringLiteral("name"), QString()).toString();
        mProfiles.append(QVariant::fromValue(p));
    }
    mSettings.endArray();

    size = mSettings.beginReadArray(QStringLiteral("tcpHubDevices"));
    bool clearPassword = false;
    for (int i = 0; i < size; i++) {
        mSettings.setArrayIndex(i);
        TCP_HUB_DEVICE dev;
        dev.server = mSettings.value(QStringLiteral("server")).toString();
        dev.port = mSettings.value(QStringLiteral("port"), 0).toInt();
        dev.id = mSettings.value(QStringLiteral("id")).toString();
        const QString pw = mSettings.value(QStringLiteral("pw")).toString();
        clearPassword = clearPassword || (!pw.isEmpty() && !SettingsSecret::isProtected(pw));
        dev.password = SettingsSecret::reveal(pw);
        mTcpHubDevices.append(QVariant::fromValue(dev));
    }
    mSettings.endArray();

    size = mSettings.beginReadArray(QStringLiteral("pairedUuids"));
    for (int i = 0; i < size; i++) {
        mSettings.setArrayIndex(i);
        mPairedUuids.append(normalisedUuid(mSettings.value(QStringLiteral("uuid")).toString()));
    }
    mSettings.endArray();

    size = mSettings.beginReadArray(QStringLiteral("configurationBackups"));
    for (int i = 0; i < size; i++) {
        mSettings.setArrayIndex(i);
        CONFIG_BACKUP b;
        b.kelb_uuid = mSettings.value(QStringLiteral("uuid")).toString();
        b.mcconf_xml_compressed = mSettings.value(QStringLiteral("mcconf")).toString();
        b.appconf_xml_compressed = mSettings.value(QStringLiteral("appconf")).toString();
        b.customconf_xml_compressed = mSettings.value(QStringLiteral("customconf")).toString();
        b.name = mSettings.value(QStringLiteral("name"), QString()).toString();
        mConfigurationBackups.insert(b.kelb_uuid, b);
    }
    mSettings.endArray();

    size = mSettings.beginReadArray(QStringLiteral("lastFwUuids"));
    for (int i = 0; i < size; i++) {
        mSettings.setArrayIndex(i);
        const QString local = mSettings.value(QStringLiteral("uuidLocal"), QString()).toString().toUpper();
        const QString can = mSettings.value(QStringLiteral("uuidCan"), QString()).toString().toUpper();
        const int canId = mSettings.value(QStringLiteral("canId"), -1).toInt();
        if (!local.isEmpty() && !can.isEmpty() && canId >= 0) {
            mLastFwUuids.insert(local, qMakePair(can, canId));
        }
    }
    mSettings.endArray();

    const bool imperialDefault = QLocale().measurementSystem() == QLocale::ImperialUSSystem;
    mUseImperialUnits = mSettings.value(QStringLiteral("useImperialUnits"), imperialDefault).toBool();
    mKeepScreenOn = mSettings.value(QStringLiteral("keepScreenOn"), true).toBool();
    mUseWakeLock = mSettings.value(QStringLiteral("useWakeLock"), false).toBool();
    mLoadQmlUiOnConnect = mSettings.value(QStringLiteral("loadQmlUiOnConnect"), true).toBool();
    mAllowScreenRotation = mSettings.value(QStringLiteral("allowScreenRotation"), false).toBool();
    mSpeedGaugeUseNegativeValues = mSettings.value(QStringLiteral("speedGaugeUseNegativeValues"), true).toBool();
    mSpeedDashGauges = mSettings.value(QStringLiteral("speedDashGauges"), QStringList()).toStringList();
    mSpeedDashUseGps = mSettings.value(QStringLiteral("speedDashUseGps"), false).toBool();
    mSpeedDashGpsScaled = mSettings.value(QStringLiteral("speedDashGpsScaled"), false).toBool();
    mSpeedDashFreewheel = mSettings.value(QStringLiteral("speedDashFreewheel"), true).toBool();
    mSpeedDashBatteryShows = mSettings.value(QStringLiteral("speedDashBatteryShows"), QStringLiteral("range")).toString();
    mSimpleUi = mSettings.value(QStringLiteral("simpleUi"), false).toBool();
    mAskQmlLoad = mSettings.value(QStringLiteral("askQmlLoad"), true).toBool();
    mReconnectLastCan = mSettings.value(QStringLiteral("reconnectLastCan"), true).toBool();
    mShowFwUpdateAvailable = mSettings.value(QStringLiteral("showFwUpdateAvailable"), true).toBool();

    // A clear-text password of an earlier store does not stay on disk.
    if (clearPassword) {
        storeSettings();
    }
}

void KelbInterface::storeSettings()
{
    mSettings.remove(QStringLiteral("bleNames"));
    mSettings.beginWriteArray(QStringLiteral("bleNames"));
    int i = 0;
    for (auto it = mBleNames.constBegin(); it != mBleNames.constEnd(); ++it) {
        mSettings.setArrayIndex(i++);
        mSettings.setValue(QStringLiteral("address"), it.key());
        mSettings.setValue(QStringLiteral("name"), it.value());
    }
    mSettings.endArray();

    mSettings.remove(QStringLiteral("blePreferred"));
    mSettings.beginWriteArray(QStringLiteral("blePreferred"));
    i = 0;
    for (auto it = mBlePreferred.constBegin(); it != mBlePreferred.constEnd(); ++it) {
        mSettings.setArrayIndex(i++);
        mSettings.setValue(QStringLiteral("address"), it.key());
        mSettings.setValue(QStringLiteral("preferred"), it.value());
    }
    mSettings.endArray();

    mSettings.remove(QStringLiteral("profiles"));
    mSettings.beginWriteArray(QStringLiteral("profiles"));
    for (i = 0; i < mProfiles.size(); i++) {
        mSettings.setArrayIndex(i);
        const MCCONF_TEMP p = mProfiles.at(i).value<MCCONF_TEMP>();
        mSettings.setValue(QStringLiteral("current_min_scale"), p.current_min_scale);
        mSettings.setValue(QStringLiteral("current_max_scale"), p.current_max_scale);
        mSettings.setValue(QStringLiteral("erpm_or_speed_min"), p.erpm_or_speed_min);
        mSettings.setValue(QStringLiteral("erpm_or_speed_max"), p.erpm_or_speed_max);
        mSettings.setValue(QStringLiteral("duty_min"), p.duty_min);
        mSettings.setValue(QStringLiteral("duty_max"), p.duty_max);
        mSettings.setValue(QStringLiteral("watt_min"), p.watt_min);
        mSettings.setValue(QStringLiteral("watt_max"), p.watt_max);
        mSettings.setValue(QStringLiteral("name"), p.name);
    }
    mSettings.endArray();

    mSettings.remove(QStringLiteral("tcpHubDevices"));
    mSettings.beginWriteArray(QStringLiteral("tcpHubDevices"));
    for (i = 0; i < mTcpHubDevices.size(); i++) {
        mSettings.setArrayIndex(i);
        const TCP_HUB_DEVICE dev = mTcpHubDevices.at(i).value<TCP_HUB_DEVICE>();
        mSettings.setValue(QStringLiteral("server"), dev.server);
        mSettings.setValue(QStringLiteral("port"), dev.port);
        mSettings.setValue(QStringLiteral("id"), dev.id);
        mSettings.setValue(QStringLiteral("pw"), SettingsSecret::protect(dev.password));
    }
    mSettings.endArray();

    mSettings.beginWriteArray(QStringLiteral("pairedUuids"));
    for (i = 0; i < mPairedUuids.size(); i++) {
        mSettings.setArrayIndex(i);
        mSettings.setValue(QStringLiteral("uuid"), mPairedUuids.at(i));
    }
    mSettings.endArray();

    mSettings.remove(QStringLiteral("configurationBackups"));
    mSettings.beginWriteArray(QStringLiteral("configurationBackups"));
    i = 0;
    for (auto it = mConfigurationBackups.constBegin(); it != mConfigurationBackups.constEnd(); ++it) {
        mSettings.setArrayIndex(i++);
        mSettings.setValue(QStringLiteral("uuid"), it.key());
        mSettings.setValue(QStringLiteral("mcconf"), it.value().mcconf_xml_compressed);
        mSettings.setValue(QStringLiteral("appconf"), it.value().appconf_xml_compressed);
        mSettings.setValue(QStringLiteral("customconf"), it.value().customconf_xml_compressed);
        mSettings.setValue(QStringLiteral("name"), it.value().name);
    }
    mSettings.endArray();

    mSettings.remove(QStringLiteral("lastFwUuids"));
    mSettings.beginWriteArray(QStringLiteral("lastFwUuids"));
    i = 0;
    for (auto it = mLastFwUuids.constBegin(); it != mLastFwUuids.constEnd(); ++it) {
        mSettings.setArrayIndex(i++);
        mSettings.setValue(QStringLiteral("uuidLocal"), it.key());
        mSettings.setValue(QStringLiteral("uuidCan"), it.value().first);
        mSettings.setValue(QStringLiteral("canId"), it.value().second);
    }
    mSettings.endArray();

    mSettings.setValue(QStringLiteral("useImperialUnits"), mUseImperialUnits);
    mSettings.setValue(QStringLiteral("keepScreenOn"), mKeepScreenOn);
    mSettings.setValue(QStringLiteral("useWakeLock"), mUseWakeLock);
    mSettings.setValue(QStringLiteral("loadQmlUiOnConnect"), mLoadQmlUiOnConnect);
    mSettings.setValue(QStringLiteral("darkMode"), ThemeColors::isDarkMode());
    mSettings.setValue(QStringLiteral("allowScreenRotation"), mAllowScreenRotation);
    mSettings.setValue(QStringLiteral("speedGaugeUseNegativeValues"), mSpeedGaugeUseNegativeValues);
    mSettings.setValue(QStringLiteral("speedDashGauges"), mSpeedDashGauges);
    mSettings.setValue(QStringLiteral("askQmlLoad"), mAskQmlLoad);
    mSettings.setValue(QStringLiteral("reconnectLastCan"), mReconnectLastCan);
    mSettings.setValue(QStringLiteral("showFwUpdateAvailable"), mShowFwUpdateAvailable);

    mSettings.sync();
}

QString KelbInterface::getLastTcpServer() const
{
    return mLastTcpServer;
}

int KelbInterface::getLastTcpPort() const
{
    return mLastTcpPort;
}

QString KelbInterface::getLastUdpServer() const
{
    return mLastUdpServer.isNull() ? QString() : mLastUdpServer.toString();
}

int KelbInterface::getLastUdpPort() const
{
    return mLastUdpPort;
}

QString KelbInterface::getLastSerialPort() const
{
    return mLastSerialPort;
}

int KelbInterface::getLastSerialBaud() const
{
    return mLastSerialBaud;
}

QString KelbInterface::getLastTcpHubServer() const
{
    return mLastTcpHubServer;
}

int KelbInterface::getLastTcpHubPort() const
{
    return mLastTcpHubPort;
}

QString KelbInterface::getLastTcpHubKelbID() const
{
    return mLastTcpHubKelbId;
}

QString KelbInterface::getLastTcpHubKelbPass() const
{
    return mLastTcpHubKelbPass;
}

QString KelbInterface::getLastBleAddr() const
{
    return mLastBleAddr;
}

int KelbInterface::getConnectionType() const
{
    return mConnectionType;
}

bool KelbInterface::useImperialUnits() const
{
    return mUseImperialUnits;
}

void KelbInterface::setUseImperialUnits(bool useImperialUnits)
{
    if (useImperialUnits != mUseImperialUnits) {
        mUseImperialUnits = useImperialUnits;
        emit useImperialUnitsChanged(mUseImperialUnits);
    }
}

bool KelbInterface::keepScreenOn() const
{
    return mKeepScreenOn;
}

void KelbInterface::setKeepScreenOn(bool on)
{
    mKeepScreenOn = on;
}

bool KelbInterface::useWakeLock() const
{
    return mUseWakeLock;
}

void KelbInterface::setUseWakeLock(bool on)
{
    mUseWakeLock = on;
}

bool KelbInterface::getLoadQmlUiOnConnect() const
{
    return mLoadQmlUiOnConnect;
}

void KelbInterface::setLoadQmlUiOnConnect(bool loadQmlUiOnConnect)
{
    mLoadQmlUiOnConnect = loadQmlUiOnConnect;
}

bool KelbInterface::getAllowScreenRotation() const
{
    return mAllowScreenRotation;
}

void KelbInterface::setAllowScreenRotation(bool allowScreenRotation)
{
    // The desktop has no screen-orientation hook to pass it to.
    mAllowScreenRotation = allowScreenRotation;
}

bool KelbInterface::speedGaugeUseNegativeValues() const
{
    return mSpeedGaugeUseNegativeValues;
}

void KelbInterface::setSpeedGaugeUseNegativeValues(bool useNegativeValues)
{
    mSpeedGaugeUseNegativeValues = useNegativeValues;
}

QStringList KelbInterface::speedDashGauges() const
{
    if (mSpeedDashGauges.size() == 6) {
        return mSpeedDashGauges;
    }
    return {QStringLiteral("motor_current"), QStringLiteral("power"), QStringLiteral("duty"),
            QStringLiteral("esc_temp"), QStringLiteral("consumption"), QStringLiteral("motor_temp")};
}

void KelbInterface::setSpeedDashGauges(QStringList gauges)
{
    mSpeedDashGauges = gauges;
    mSettings.setValue(QStringLiteral("speedDashGauges"), gauges);
}

bool KelbInterface::speedDashUseGps() const
{
    return mSpeedDashUseGps;
}

void KelbInterface::setSpeedDashUseGps(bool useGps)
{
    mSpeedDashUseGps = useGps;
    mSettings.setValue(QStringLiteral("speedDashUseGps"), useGps);
}

bool KelbInterface::speedDashGpsScaled() const
{
    return mSpeedDashGpsScaled;
}

void KelbInterface::setSpeedDashGpsScaled(bool scaled)
{
    mSpeedDashGpsScaled = scaled;
    mSettings.setValue(QStringLiteral("speedDashGpsScaled"), scaled);
}

bool KelbInterface::speedDashFreewheel() const
{
    return mSpeedDashFreewheel;
}

void KelbInterface::setSpeedDashFreewheel(bool freewheel)
{
    mSpeedDashFreewheel = freewheel;
    mSettings.setValue(QStringLiteral("speedDashFreewheel"), freewheel);
}

QString KelbInterface::speedDashBatteryShows() const
{
    return mSpeedDashBatteryShows;
}

void KelbInterface::setSpeedDashBatteryShows(QString shows)
{
    mSpeedDashBatteryShows = shows;
    mSettings.setValue(QStringLiteral("speedDashBatteryShows"), shows);
}

bool KelbInterface::simpleUi() const
{
    return mSimpleUi;
}

void KelbInterface::setSimpleUi(bool simple)
{
    mSimpleUi = simple;
    mSettings.setValue(QStringLiteral("simpleUi"), simple);
}

bool KelbInterface::askQmlLoad() const
{
    return mAskQmlLoad;
}

void KelbInterface::setAskQmlLoad(bool newAskQmlLoad)
{
    mAskQmlLoad = newAskQmlLoad;
}
