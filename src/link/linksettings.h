#pragma once

#include "datatypes.h"

#include <QtCore/QHash>
#include <QtCore/QObject>
#include <QtCore/QSettings>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVariant>
#include <QtNetwork/QHostAddress>

// The link settings store: the settings file, the last address of every
// kind of link, the known TCP hub devices and Bluetooth LE names, the stored
// configuration backups and the interface preferences.
class LinkSettings : public QObject
{
    Q_OBJECT

public:
    explicit LinkSettings(QObject *parent = nullptr);

    // The settings file, for what other parts keep in it.
    QSettings &settings();
    // Reads the store. True when an earlier store left a secret in clear
    // text: the caller then stores everything at once, sealed.
    bool read();
    // Writes what this store holds; the caller syncs.
    void store();
    static QHostAddress resolveHost(const QString &server);

    // Where the next link goes; remembered once it is open.
    void setTcpTarget(const QString &server, int port);
    void setTcpHubTarget(const QString &server, int port, const QString &id, const QString &pass);
    void setBleAddr(const QString &address);
    void rememberSerial(const QString &port, int baud);
    void rememberUdp(const QHostAddress &host, int port);
    void rememberVirtual();
    void rememberBle();
    void rememberTcp();
    void rememberRelay();
    // True when the hub device is new to the list (the caller stores then).
    bool rememberTcpHub();

    QString getLastTcpServer() const;
    int getLastTcpPort() const;
    QString getLastUdpServer() const;
    QHostAddress lastUdpAddress() const;
    int getLastUdpPort() const;
    QString getLastSerialPort() const;
    int getLastSerialBaud() const;
    QString getLastTcpHubServer() const;
    // The hub the tool offers before the user names one.
    static QString defaultTcpHubServer();
    int getLastTcpHubPort() const;
    QString getLastTcpHubKelbID() const;
    QString getLastTcpHubKelbPass() const;
    QString getLastBleAddr() const;
    int getConnectionType() const;

    QVariantList getTcpHubDevs() const;
    void clearTcpHubDevs();
    QHash<QString, CONFIG_BACKUP> &configurationBackups();
    bool updateTcpHubPassword(QString uuid, QString newPass);
    void storeBleName(QString address, QString name);
    QString getBleName(QString address);
    void storeBlePreferred(QString address, bool preferred);
    bool getBlePreferred(QString address);

    bool useImperialUnits() const;
    void setUseImperialUnits(bool useImperialUnits);
    bool keepScreenOn() const;
    void setKeepScreenOn(bool on);
    bool useWakeLock() const;
    void setUseWakeLock(bool on);
    bool getLoadQmlUiOnConnect() const;
    void setLoadQmlUiOnConnect(bool loadQmlUiOnConnect);
    bool getAllowScreenRotation() const;
    void setAllowScreenRotation(bool allowScreenRotation);
    bool speedGaugeUseNegativeValues() const;
    void setSpeedGaugeUseNegativeValues(bool useNegativeValues);
    QStringList speedDashGauges() const;
    void setSpeedDashGauges(QStringList gauges);
    bool speedDashUseGps() const;
    void setSpeedDashUseGps(bool useGps);
    bool speedDashGpsScaled() const;
    void setSpeedDashGpsScaled(bool scaled);
    bool speedDashFreewheel() const;
    void setSpeedDashFreewheel(bool freewheel);
    QString speedDashBatteryShows() const;
    void setSpeedDashBatteryShows(QString shows);
    bool simpleUi() const;
    void setSimpleUi(bool simple);
    bool askQmlLoad() const;
    void setAskQmlLoad(bool newAskQmlLoad);

signals:
    void useImperialUnitsChanged(bool useImperialUnits);

private:
    QSettings mSettings;

    int mConnectionType = 0;
    QString mLastSerialPort;
    int mLastSerialBaud = 115200;
    QString mLastTcpServer;
    int mLastTcpPort = 65102;
    QString mLastTcpHubServer;
    int mLastTcpHubPort = 65101;
    QString mLastTcpHubKelbId;
    QString mLastTcpHubKelbPass;
    QHostAddress mLastUdpServer;
    int mLastUdpPort = 65102;
    QString mLastBleAddr;
    QHash<QString, QString> mBleNames;
    QHash<QString, bool> mBlePreferred;
    QVariantList mTcpHubDevices;
    QHash<QString, CONFIG_BACKUP> mConfigurationBackups;

    bool mUseImperialUnits = false;
    bool mKeepScreenOn = true;
    bool mUseWakeLock = false;
    bool mLoadQmlUiOnConnect = true;
    bool mAllowScreenRotation = false;
    bool mSpeedGaugeUseNegativeValues = true;
    QStringList mSpeedDashGauges;
    bool mSpeedDashUseGps = false;
    bool mSpeedDashGpsScaled = false;
    bool mSpeedDashFreewheel = true;
    QString mSpeedDashBatteryShows = QStringLiteral("range");
    bool mSimpleUi = false;
    bool mAskQmlLoad = true;
};
