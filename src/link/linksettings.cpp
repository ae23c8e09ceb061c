/*
 * Keeps link targets and preferences in member fields and moves them to and from one QSettings
 * object. read fills the fields from the file, and the getters then answer from memory. A target
 * set through setTcpTarget, setTcpHubTarget or setBleAddr stays in memory until the matching
 * remember method writes it along with the connection type. The Bluetooth names and preferences,
 * the hub device list and the configuration backups reach the file only through store, as do
 * several of the preferences; other preference setters write their key at once. Passwords are held
 * revealed in memory and pass through SettingsSecret::protect on their way to the file.
 */
#include "linksettings.h"

#include "settingsarrays.h"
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
    // A missing key reads as an empty string, which skips the sealing below, so no entry is
    // created for a secret that was never set.
    const QString stored = settings.value(key, QString()).toString();
    if (!stored.isEmpty() && !SettingsSecret::isProtected(stored)) {
        settings.setValue(key, SettingsSecret::protect(stored));
    }
    // This passes on the text as it was read, before any sealing above, so reveal is also handed
    // clear text here.
    return SettingsSecret::reveal(stored);
}

} // namespace

LinkSettings::LinkSettings(QObject *parent)
    : QObject(parent)
{
}

// Hands out the live object, not a copy. QSettings resolves keys against its current group, so a
// caller that opens a group or array here has to end it before any method of this class runs, or
// keys such as tcp_server would land inside that group.
QSettings &LinkSettings::settings()
{
    return mSettings;
}

// Changes memory only; rememberTcp writes the target later, so one that never opened does not
// replace the stored one.
void LinkSettings::setTcpTarget(const QString &server, int port)
{
    mLastTcpServer = server;
    mLastTcpPort = port;
    // A direct target has no hub device behind it, so the id and password of an earlier hub target
    // are dropped from memory. The hub server and port stay, and so do the values already in the
    // file.
    mLastTcpHubKelbId.clear();
    mLastTcpHubKelbPass.clear();
}

// Sets all four hub values together, since rememberTcpHub builds its device entry from exactly
// these fields.
void LinkSettings::setTcpHubTarget(const QString &server, int port, const QString &id, const QString &pass)
{
    mLastTcpHubServer = server;
    mLastTcpHubPort = port;
    mLastTcpHubKelbId = id;
    mLastTcpHubKelbPass = pass;
}

void LinkSettings::setBleAddr(const QString &address)
{
    mLastBleAddr = address;
}

// Unlike TCP and Bluetooth, serial has no separate step for setting the target: the port and rate
// arrive here and go to memory and file together.
void LinkSettings::rememberSerial(const QString &port, int baud)
{
    mLastSerialPort = port;
    mLastSerialBaud = baud;
    mSettings.setValue(QStringLiteral("serial_port"), mLastSerialPort);
    mSettings.setValue(QStringLiteral("serial_baud"), mLastSerialBaud);
    // The remember methods each store their own number: 1 serial, 3 TCP, 4 Bluetooth LE, 5 UDP, 6
    // TCP hub, 7 relay, 8 virtual. read falls back to 0 when none was stored. The numbers live in
    // users' settings files, so changing one would make existing files name another kind of link.
    mSettings.setValue(QStringLiteral("connection_type"), 1);
    mConnectionType = 1;
}

void LinkSettings::rememberUdp(const QHostAddress &host, int port)
{
    mLastUdpServer = host;
    mLastUdpPort = port;
    mConnectionType = 5;
    // The address is saved as text, the form from which read builds a QHostAddress again.
    mSettings.setValue(QStringLiteral("udp_server"), host.toString());
    mSettings.setValue(QStringLiteral("udp_port"), port);
    mSettings.setValue(QStringLiteral("connection_type"), 5);
}

void LinkSettings::rememberVirtual()
{
    mConnectionType = 8;
    mSettings.setValue(QStringLiteral("connection_type"), 8);
}

// Saves the address last given to setBleAddr, so that call has to come first; otherwise the
// address loaded by read is written back.
void LinkSettings::rememberBle()
{
    mConnectionType = 4;
    mSettings.setValue(QStringLiteral("connection_type"), 4);
    mSettings.setValue(QStringLiteral("ble_addr"), mLastBleAddr);
}

void LinkSettings::rememberRelay()
{
    mConnectionType = 7;
    mSettings.setValue(QStringLiteral("connection_type"), 7);
}

void LinkSettings::rememberTcp()
{
    mSettings.setValue(QStringLiteral("tcp_server"), mLastTcpServer);
    mSettings.setValue(QStringLiteral("tcp_port"), mLastTcpPort);
    mSettings.setValue(QStringLiteral("connection_type"), 3);
    mConnectionType = 3;
}

// Saves the current hub target in any case, then looks for the device in the list. The result only
// tells whether an entry was added: false means a known device got the current password in its
// existing entry.
bool LinkSettings::rememberTcpHub()
{
    mSettings.setValue(QStringLiteral("tcp_hub_server"), mLastTcpHubServer);
    mSettings.setValue(QStringLiteral("tcp_hub_port"), mLastTcpHubPort);
    mSettings.setValue(QStringLiteral("tcp_hub_kelb_id"), mLastTcpHubKelbId);
    mSettings.setValue(QStringLiteral("tcp_hub_kelb_pass"), SettingsSecret::protect(mLastTcpHubKelbPass));
    mSettings.setValue(QStringLiteral("connection_type"), 6);
    mConnectionType = 6;

    // The entry carries the password in clear, as the list in memory does; store seals it when the
    // list is written.
    TCP_HUB_DEVICE dev;
    dev.server = mLastTcpHubServer;
    dev.port = mLastTcpHubPort;
    dev.id = mLastTcpHubKelbId;
    dev.password = mLastTcpHubKelbPass;

    for (const QVariant &v : std::as_const(mTcpHubDevices)) {
        const TCP_HUB_DEVICE known = v.value<TCP_HUB_DEVICE>();
        if (known.uuid() == dev.uuid()) {
            updateTcpHubPassword(known.uuid(), mLastTcpHubKelbPass);
            // Leaving at once matters: the update has just replaced an element of the list this
            // loop is walking.
            return false;
        }
    }
    // Only the list in memory grows here; the tcpHubDevices array in the file follows with the
    // next store.
    mTcpHubDevices.append(QVariant::fromValue(dev));
    return true;
}

// Returns a copy, so changes made to it do not reach the store; a password is changed through
// updateTcpHubPassword.
QVariantList LinkSettings::getTcpHubDevs() const
{
    return mTcpHubDevices;
}

bool LinkSettings::updateTcpHubPassword(QString uuid, QString newPass)
{
    for (int i = 0; i < mTcpHubDevices.size(); i++) {
        TCP_HUB_DEVICE dev = mTcpHubDevices.at(i).value<TCP_HUB_DEVICE>();
        if (dev.uuid() == uuid) {
            dev.password = newPass;
            // The value taken out of the QVariant is a copy, so the changed device has to be put
            // back at its index for the new password to stick.
            mTcpHubDevices[i] = QVariant::fromValue(dev);
            return true;
        }
    }
    return false;
}

void LinkSettings::storeBleName(QString address, QString name)
{
    mBleNames.insert(address, name);
}

// An address without a stored name gives an empty string.
QString LinkSettings::getBleName(QString address)
{
    return mBleNames.value(address);
}

void LinkSettings::storeBlePreferred(QString address, bool preferred)
{
    mBlePreferred.insert(address, preferred);
}

bool LinkSettings::getBlePreferred(QString address)
{
    return mBlePreferred.value(address, false);
}

QHostAddress LinkSettings::resolveHost(const QString &server)
{
    QHostAddress host;
    if (host.setAddress(server)) {
        return host;
    }
    // This lookup blocks the calling thread until it finishes, and of several addresses the first
    // one is taken.
    const QHostInfo info = QHostInfo::fromName(server);
    if (!info.addresses().isEmpty()) {
        return info.addresses().first();
    }
    return QHostAddress();
}

QString LinkSettings::defaultTcpHubServer()
{
    return kDefaultTcpHubServer;
}

// Assigns the fields directly, so no change signal is emitted. The hub devices are appended to the
// list in memory, so it has to be empty beforehand, while the hashes replace entries with the same
// key.
bool LinkSettings::read()
{
    mConnectionType = mSettings.value(QStringLiteral("connection_type"), 0).toInt();
    mLastTcpServer = mSettings.value(QStringLiteral("tcp_server"), QStringLiteral("127.0.0.1")).toString();
    mLastTcpPort = mSettings.value(QStringLiteral("tcp_port"), 65102).toInt();
    mLastTcpHubServer = mSettings.value(QStringLiteral("tcp_hub_server"), kDefaultTcpHubServer).toString();
    mLastTcpHubPort = mSettings.value(QStringLiteral("tcp_hub_port"), 65101).toInt();
    mLastTcpHubKelbId = mSettings.value(QStringLiteral("tcp_hub_kelb_id"), QString()).toString();
    // This password is sealed in place by readSecret and so does not count towards the return
    // value, which covers the device list only.
    mLastTcpHubKelbPass = readSecret(mSettings, QStringLiteral("tcp_hub_kelb_pass"));
    // The text is parsed as a literal address without a lookup; text that is not one gives a null
    // address, which getLastUdpServer shows as an empty string.
    mLastUdpServer
        = QHostAddress(mSettings.value(QStringLiteral("udp_server"), QStringLiteral("127.0.0.1")).toString());
    mLastUdpPort = mSettings.value(QStringLiteral("udp_port"), 65102).toInt();
    mLastSerialPort = mSettings.value(QStringLiteral("serial_port"), QString()).toString();
    mLastSerialBaud = mSettings.value(QStringLiteral("serial_baud"), 115200).toInt();
    mLastBleAddr = mSettings.value(QStringLiteral("ble_addr"), QString()).toString();

    int size = SettingsArrays::beginRead(mSettings, QStringLiteral("bleNames"));
    for (int i = 0; i < size; i++) {
        mSettings.setArrayIndex(i);
        mBleNames.insert(mSettings.value(QStringLiteral("address")).toString(),
                         mSettings.value(QStringLiteral("name")).toString());
    }
    // Each array has to be ended before the next begins, as the keys that follow would otherwise
    // be looked up inside it.
    mSettings.endArray();

    size = SettingsArrays::beginRead(mSettings, QStringLiteral("blePreferred"));
    for (int i = 0; i < size; i++) {
        mSettings.setArrayIndex(i);
        mBlePreferred.insert(mSettings.value(QStringLiteral("address")).toString(),
                             mSettings.value(QStringLiteral("preferred"), false).toBool());
    }
    mSettings.endArray();

    size = SettingsArrays::beginRead(mSettings, QStringLiteral("tcpHubDevices"));
    bool clearPassword = false;
    for (int i = 0; i < size; i++) {
        mSettings.setArrayIndex(i);
        TCP_HUB_DEVICE dev;
        dev.server = mSettings.value(QStringLiteral("server")).toString();
        dev.port = mSettings.value(QStringLiteral("port"), 0).toInt();
        dev.id = mSettings.value(QStringLiteral("id")).toString();
        const QString pw = mSettings.value(QStringLiteral("pw")).toString();
        // One clear password is enough to set the flag, and later sealed entries do not reset it.
        // Empty passwords do not count. Nothing is rewritten here; sealing these entries takes a
        // store by the caller.
        clearPassword = clearPassword || (!pw.isEmpty() && !SettingsSecret::isProtected(pw));
        dev.password = SettingsSecret::reveal(pw);
        mTcpHubDevices.append(QVariant::fromValue(dev));
    }
    mSettings.endArray();

    size = SettingsArrays::beginRead(mSettings, QStringLiteral("configurationBackups"));
    for (int i = 0; i < size; i++) {
        mSettings.setArrayIndex(i);
        CONFIG_BACKUP b;
        b.kelb_uuid = mSettings.value(QStringLiteral("uuid")).toString();
        b.mcconf_xml_compressed = mSettings.value(QStringLiteral("mcconf")).toString();
        b.appconf_xml_compressed = mSettings.value(QStringLiteral("appconf")).toString();
        b.customconf_xml_compressed = mSettings.value(QStringLiteral("customconf")).toString();
        b.name = mSettings.value(QStringLiteral("name"), QString()).toString();
        // Should two entries carry the same uuid, the later one wins.
        mConfigurationBackups.insert(b.kelb_uuid, b);
    }
    mSettings.endArray();

    // Only the US system counts as imperial here, so a British locale, which Qt reports as
    // ImperialUKSystem, starts out metric. The locale matters only until store has written the
    // key.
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
    mSpeedDashBatteryShows
        = mSettings.value(QStringLiteral("speedDashBatteryShows"), QStringLiteral("range")).toString();
    mSimpleUi = mSettings.value(QStringLiteral("simpleUi"), false).toBool();
    mAskQmlLoad = mSettings.value(QStringLiteral("askQmlLoad"), true).toBool();

    return clearPassword;
}

// Leaves out the last targets and the connection type, which the remember methods write, and the
// preferences whose setters write at once, such as simpleUi.
void LinkSettings::store()
{
    // The old array is removed first because writing replaces only the indices used now: going
    // from three names to two would otherwise leave the keys of the third in the file.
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

    mSettings.remove(QStringLiteral("tcpHubDevices"));
    mSettings.beginWriteArray(QStringLiteral("tcpHubDevices"));
    // The list is written in order, so the devices come back in the same order; the arrays written
    // from hashes have no fixed order.
    for (i = 0; i < mTcpHubDevices.size(); i++) {
        mSettings.setArrayIndex(i);
        const TCP_HUB_DEVICE dev = mTcpHubDevices.at(i).value<TCP_HUB_DEVICE>();
        mSettings.setValue(QStringLiteral("server"), dev.server);
        mSettings.setValue(QStringLiteral("port"), dev.port);
        mSettings.setValue(QStringLiteral("id"), dev.id);
        mSettings.setValue(QStringLiteral("pw"), SettingsSecret::protect(dev.password));
    }
    mSettings.endArray();

    mSettings.remove(QStringLiteral("configurationBackups"));
    mSettings.beginWriteArray(QStringLiteral("configurationBackups"));
    i = 0;
    for (auto it = mConfigurationBackups.constBegin(); it != mConfigurationBackups.constEnd(); ++it) {
        mSettings.setArrayIndex(i++);
        // The uuid is taken from the hash key, not from the kelb_uuid field, so the key decides
        // under which uuid a backup is found after the next read.
        mSettings.setValue(QStringLiteral("uuid"), it.key());
        mSettings.setValue(QStringLiteral("mcconf"), it.value().mcconf_xml_compressed);
        mSettings.setValue(QStringLiteral("appconf"), it.value().appconf_xml_compressed);
        mSettings.setValue(QStringLiteral("customconf"), it.value().customconf_xml_compressed);
        mSettings.setValue(QStringLiteral("name"), it.value().name);
    }
    mSettings.endArray();

    mSettings.setValue(QStringLiteral("useImperialUnits"), mUseImperialUnits);
    mSettings.setValue(QStringLiteral("keepScreenOn"), mKeepScreenOn);
    mSettings.setValue(QStringLiteral("useWakeLock"), mUseWakeLock);
    mSettings.setValue(QStringLiteral("loadQmlUiOnConnect"), mLoadQmlUiOnConnect);
    // The dark mode state belongs to ThemeColors and is only written here; read does not load it.
    mSettings.setValue(QStringLiteral("darkMode"), ThemeColors::isDarkMode());
    mSettings.setValue(QStringLiteral("allowScreenRotation"), mAllowScreenRotation);
    mSettings.setValue(QStringLiteral("speedGaugeUseNegativeValues"), mSpeedGaugeUseNegativeValues);
    mSettings.setValue(QStringLiteral("speedDashGauges"), mSpeedDashGauges);
    mSettings.setValue(QStringLiteral("askQmlLoad"), mAskQmlLoad);
}

QString LinkSettings::getLastTcpServer() const
{
    return mLastTcpServer;
}

int LinkSettings::getLastTcpPort() const
{
    return mLastTcpPort;
}

QString LinkSettings::getLastUdpServer() const
{
    return mLastUdpServer.isNull() ? QString() : mLastUdpServer.toString();
}

QHostAddress LinkSettings::lastUdpAddress() const
{
    return mLastUdpServer;
}

int LinkSettings::getLastUdpPort() const
{
    return mLastUdpPort;
}

QString LinkSettings::getLastSerialPort() const
{
    return mLastSerialPort;
}

int LinkSettings::getLastSerialBaud() const
{
    return mLastSerialBaud;
}

QString LinkSettings::getLastTcpHubServer() const
{
    return mLastTcpHubServer;
}

int LinkSettings::getLastTcpHubPort() const
{
    return mLastTcpHubPort;
}

QString LinkSettings::getLastTcpHubKelbID() const
{
    return mLastTcpHubKelbId;
}

QString LinkSettings::getLastTcpHubKelbPass() const
{
    return mLastTcpHubKelbPass;
}

QString LinkSettings::getLastBleAddr() const
{
    return mLastBleAddr;
}

int LinkSettings::getConnectionType() const
{
    return mConnectionType;
}

bool LinkSettings::useImperialUnits() const
{
    return mUseImperialUnits;
}

// Signals only a real change, so setting true while it is already true does nothing. The new value
// stays in memory until store.
void LinkSettings::setUseImperialUnits(bool useImperialUnits)
{
    if (useImperialUnits != mUseImperialUnits) {
        mUseImperialUnits = useImperialUnits;
        emit useImperialUnitsChanged(mUseImperialUnits);
    }
}

bool LinkSettings::keepScreenOn() const
{
    return mKeepScreenOn;
}

// Changes memory only; the file gets the value with the next store.
void LinkSettings::setKeepScreenOn(bool on)
{
    mKeepScreenOn = on;
}

bool LinkSettings::useWakeLock() const
{
    return mUseWakeLock;
}

void LinkSettings::setUseWakeLock(bool on)
{
    mUseWakeLock = on;
}

bool LinkSettings::getLoadQmlUiOnConnect() const
{
    return mLoadQmlUiOnConnect;
}

void LinkSettings::setLoadQmlUiOnConnect(bool loadQmlUiOnConnect)
{
    mLoadQmlUiOnConnect = loadQmlUiOnConnect;
}

bool LinkSettings::getAllowScreenRotation() const
{
    return mAllowScreenRotation;
}

void LinkSettings::setAllowScreenRotation(bool allowScreenRotation)
{
    // The desktop has no screen-orientation hook to pass it to.
    mAllowScreenRotation = allowScreenRotation;
}

bool LinkSettings::speedGaugeUseNegativeValues() const
{
    return mSpeedGaugeUseNegativeValues;
}

void LinkSettings::setSpeedGaugeUseNegativeValues(bool useNegativeValues)
{
    mSpeedGaugeUseNegativeValues = useNegativeValues;
}

// Returns exactly six names. A list of any other length, such as the empty one of a first start or
// one with five entries, is answered with the default set, while the field keeps what it had.
QStringList LinkSettings::speedDashGauges() const
{
    if (mSpeedDashGauges.size() == 6) {
        return mSpeedDashGauges;
    }
    return {QStringLiteral("motor_current"), QStringLiteral("power"),       QStringLiteral("duty"),
            QStringLiteral("esc_temp"),      QStringLiteral("consumption"), QStringLiteral("motor_temp")};
}

// Takes a list of any length and writes it at once; the check for six entries is made on reading.
void LinkSettings::setSpeedDashGauges(QStringList gauges)
{
    mSpeedDashGauges = gauges;
    mSettings.setValue(QStringLiteral("speedDashGauges"), gauges);
}

bool LinkSettings::speedDashUseGps() const
{
    return mSpeedDashUseGps;
}

// Writes through at once, and has to, because store does not write this key. The same holds for
// the GPS scaling, freewheel, battery and simple interface setters below.
void LinkSettings::setSpeedDashUseGps(bool useGps)
{
    mSpeedDashUseGps = useGps;
    mSettings.setValue(QStringLiteral("speedDashUseGps"), useGps);
}

bool LinkSettings::speedDashGpsScaled() const
{
    return mSpeedDashGpsScaled;
}

void LinkSettings::setSpeedDashGpsScaled(bool scaled)
{
    mSpeedDashGpsScaled = scaled;
    mSettings.setValue(QStringLiteral("speedDashGpsScaled"), scaled);
}

bool LinkSettings::speedDashFreewheel() const
{
    return mSpeedDashFreewheel;
}

void LinkSettings::setSpeedDashFreewheel(bool freewheel)
{
    mSpeedDashFreewheel = freewheel;
    mSettings.setValue(QStringLiteral("speedDashFreewheel"), freewheel);
}

QString LinkSettings::speedDashBatteryShows() const
{
    return mSpeedDashBatteryShows;
}

void LinkSettings::setSpeedDashBatteryShows(QString shows)
{
    mSpeedDashBatteryShows = shows;
    mSettings.setValue(QStringLiteral("speedDashBatteryShows"), shows);
}

bool LinkSettings::simpleUi() const
{
    return mSimpleUi;
}

void LinkSettings::setSimpleUi(bool simple)
{
    mSimpleUi = simple;
    mSettings.setValue(QStringLiteral("simpleUi"), simple);
}

bool LinkSettings::askQmlLoad() const
{
    return mAskQmlLoad;
}

void LinkSettings::setAskQmlLoad(bool newAskQmlLoad)
{
    mAskQmlLoad = newAskQmlLoad;
}

// Empties the list in memory only; the stored devices disappear from the file with the next store,
// which removes the array before writing it.
void LinkSettings::clearTcpHubDevs()
{
    mTcpHubDevices.clear();
}

// Gives direct access to the hash, so callers add and remove backups in place; the changes are
// lost unless store is called afterwards.
QHash<QString, CONFIG_BACKUP> &LinkSettings::configurationBackups()
{
    return mConfigurationBackups;
}
