/*
 * Saves the application's settings through one shared QSettings object and gives callers one place
 * to read and change connection and display preferences. The getters and setters hold no state of
 * their own: they pass straight to mLinkSettings, so a value set here is what the matching getter
 * asks that object for afterwards. The setters do not call storeSettings, which is the step that
 * gathers link settings, profiles, pairings and handshake data and syncs them together.
 */
#include "kelbinterface.h"

#include "fwhandshake.h"
#include "linksettings.h"
#include "profilestore.h"

// Needs mLinkSettings, mProfileStore and mHandshake to exist, since each is used without a null
// check. tcpLinkOpened also calls this after a hub login.
void KelbInterface::storeSettings()
{
    // Held by reference so that the profile store and the handshake write into the same object
    // that is synced at the end.
    QSettings &settings = mLinkSettings->settings();
    mLinkSettings->store();
    mProfileStore->storeProfiles(settings);
    mProfileStore->storePairedUuids(settings);
    mHandshake->storeSettings(settings);
    // Comes last so that one sync covers what the calls above have put in; without it QSettings
    // would write at a later time of its own choosing.
    settings.sync();
}

QString KelbInterface::getLastTcpServer() const
{
    return mLinkSettings->getLastTcpServer();
}
int KelbInterface::getLastTcpPort() const
{
    return mLinkSettings->getLastTcpPort();
}
QString KelbInterface::getLastUdpServer() const
{
    return mLinkSettings->getLastUdpServer();
}
int KelbInterface::getLastUdpPort() const
{
    return mLinkSettings->getLastUdpPort();
}
QString KelbInterface::getLastSerialPort() const
{
    return mLinkSettings->getLastSerialPort();
}
int KelbInterface::getLastSerialBaud() const
{
    return mLinkSettings->getLastSerialBaud();
}
QString KelbInterface::getLastTcpHubServer() const
{
    return mLinkSettings->getLastTcpHubServer();
}
// Asks the LinkSettings class and not the mLinkSettings instance, so the answer does not depend on
// the hub used last.
QString KelbInterface::defaultTcpHubServer() const
{
    return LinkSettings::defaultTcpHubServer();
}

int KelbInterface::getLastTcpHubPort() const
{
    return mLinkSettings->getLastTcpHubPort();
}
// An empty result matters: tcpLinkOpened takes it to mean a direct TCP connection and sends no
// login line.
QString KelbInterface::getLastTcpHubKelbID() const
{
    return mLinkSettings->getLastTcpHubKelbID();
}
// This is the readable password that tcpLinkOpened puts in the login line, so callers must keep it
// out of logs and messages.
QString KelbInterface::getLastTcpHubKelbPass() const
{
    return mLinkSettings->getLastTcpHubKelbPass();
}
QString KelbInterface::getLastBleAddr() const
{
    return mLinkSettings->getLastBleAddr();
}
int KelbInterface::getConnectionType() const
{
    return mLinkSettings->getConnectionType();
}
bool KelbInterface::useImperialUnits() const
{
    return mLinkSettings->useImperialUnits();
}
void KelbInterface::setUseImperialUnits(bool useImperialUnits)
{
    mLinkSettings->setUseImperialUnits(useImperialUnits);
}
bool KelbInterface::keepScreenOn() const
{
    return mLinkSettings->keepScreenOn();
}
void KelbInterface::setKeepScreenOn(bool on)
{
    mLinkSettings->setKeepScreenOn(on);
}
bool KelbInterface::useWakeLock() const
{
    return mLinkSettings->useWakeLock();
}
void KelbInterface::setUseWakeLock(bool on)
{
    mLinkSettings->setUseWakeLock(on);
}
bool KelbInterface::getLoadQmlUiOnConnect() const
{
    return mLinkSettings->getLoadQmlUiOnConnect();
}
void KelbInterface::setLoadQmlUiOnConnect(bool loadQmlUiOnConnect)
{
    mLinkSettings->setLoadQmlUiOnConnect(loadQmlUiOnConnect);
}
bool KelbInterface::getAllowScreenRotation() const
{
    return mLinkSettings->getAllowScreenRotation();
}
void KelbInterface::setAllowScreenRotation(bool allowScreenRotation)
{
    mLinkSettings->setAllowScreenRotation(allowScreenRotation);
}
bool KelbInterface::speedGaugeUseNegativeValues() const
{
    return mLinkSettings->speedGaugeUseNegativeValues();
}
void KelbInterface::setSpeedGaugeUseNegativeValues(bool useNegativeValues)
{
    mLinkSettings->setSpeedGaugeUseNegativeValues(useNegativeValues);
}
QStringList KelbInterface::speedDashGauges() const
{
    return mLinkSettings->speedDashGauges();
}
void KelbInterface::setSpeedDashGauges(QStringList gauges)
{
    mLinkSettings->setSpeedDashGauges(gauges);
}
bool KelbInterface::speedDashUseGps() const
{
    return mLinkSettings->speedDashUseGps();
}
void KelbInterface::setSpeedDashUseGps(bool useGps)
{
    mLinkSettings->setSpeedDashUseGps(useGps);
}
bool KelbInterface::speedDashGpsScaled() const
{
    return mLinkSettings->speedDashGpsScaled();
}
void KelbInterface::setSpeedDashGpsScaled(bool scaled)
{
    mLinkSettings->setSpeedDashGpsScaled(scaled);
}
bool KelbInterface::speedDashFreewheel() const
{
    return mLinkSettings->speedDashFreewheel();
}
void KelbInterface::setSpeedDashFreewheel(bool freewheel)
{
    mLinkSettings->setSpeedDashFreewheel(freewheel);
}
QString KelbInterface::speedDashBatteryShows() const
{
    return mLinkSettings->speedDashBatteryShows();
}
void KelbInterface::setSpeedDashBatteryShows(QString shows)
{
    mLinkSettings->setSpeedDashBatteryShows(shows);
}
bool KelbInterface::simpleUi() const
{
    return mLinkSettings->simpleUi();
}
void KelbInterface::setSimpleUi(bool simple)
{
    mLinkSettings->setSimpleUi(simple);
}
bool KelbInterface::askQmlLoad() const
{
    return mLinkSettings->askQmlLoad();
}
void KelbInterface::setAskQmlLoad(bool newAskQmlLoad)
{
    mLinkSettings->setAskQmlLoad(newAskQmlLoad);
}
