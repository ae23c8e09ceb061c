/*
 * Declares the bridge, its options and the state its handlers share. Everything runs from signals
 * and timers, so the members are what carries a reach or a broker session from one callback to the
 * next. Broker knowledge is reset with each connection, the per-reach flags with each reach, while
 * the ids and the find request outlive both.
 */
#pragma once

#include "datatypes.h"

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QMetaObject>
#include <QtCore/QObject>
#include <QtCore/QSet>
#include <QtCore/QString>

#include <functional>

class BoardSession;
class MqttClient;
class QTimer;

// Publishes one vehicle to Home Assistant over MQTT while the vehicle cannot
// publish itself: watches the device's availability, takes over and hands
// back, reaches the vehicle and reports its state and position.
class HaBridge : public QObject
{
    Q_OBJECT

public:
    struct Options
    {
        // Empty, or not twelve hex digits, makes start() ask the vehicle for it.
        QString deviceId;
        QString deviceName;
        // Negative means not given: the vehicle's settings or a CAN scan then supply it.
        int canId = -1;
        // Counted from the start of one reach to the next, and raised to at least 1.
        int intervalSec = 60;
        int reachTimeoutSec = 45;
        int listenMs = 2000;
        QString mqttHost;
        int mqttPort = 1883;
        QString mqttUser;
        QByteArray mqttPassword;
        bool mqttTls = false;
        QString mqttCaFile;
    };

    enum Mode {
        ModeIdentify,
        ModeWatch,
        ModeReport,
        ModeStopped
    };
    Q_ENUM(Mode)

    enum Presence {
        PresenceUnknown,
        PresenceOnline,
        PresenceOffline,
        PresenceRemoved
    };

    // kelb is not owned and has to outlive the bridge. connectVehicle opens the link; its success
    // is noticed through the session's signals, not a return value.
    HaBridge(BoardSession *kelb, std::function<void()> connectVehicle, const Options &options,
             QObject *parent = nullptr);
    ~HaBridge() override;

    void start();
    void stop();
    Mode currentMode() const { return mMode; }

signals:
    void modeChanged(HaBridge::Mode mode);
    void reported();
    void log(const QString &line);

private:
    void say(const QString &line);
    void setMode(Mode mode);
    QString topic(const char *leaf) const;
    QString nodeId() const;

    void startWatching();
    void onBrokerConnected();
    void onListenWindowOver();
    void onBrokerDisconnected(const QString &reason);
    void applyWill();
    void takeOver();
    void handBack();

    void reachVehicle();
    void onVehicleLink();
    void onSettings(const QByteArray &data);
    void requestValues();
    void onPingCan(const QList<int> &devs);
    void requestSetup();
    void finishReach(bool answered);
    void onBrokerMessage(const QString &topic, const QByteArray &payload);
    void publishReport();
    void onMsg(const QByteArray &data);
    void adoptDeviceId(const QString &id);

    BoardSession *mKelb;
    std::function<void()> mConnectVehicle;
    Options mOptions;
    MqttClient *mMqtt;
    Mode mMode = ModeStopped;

    QString mDeviceId;
    QString mDeviceName;
    QString mModel;

    Presence mPresence = PresenceUnknown;
    // "online" messages sent by the bridge that have not come back from the broker yet.
    int mOwnOnlineEchoes = 0;
    bool mOnlinePublished = false;
    bool mListenDone = false;
    // Config topics that need no publishing on this connection.
    QSet<QString> mSeenConfigTopics;

    bool mBusy = false;
    bool mLinkUp = false;
    bool mValuesRequested = false;
    bool mSettingsReceived = false;
    bool mSetupReceived = false;
    bool mBmsReceived = false;
    bool mGnssReceived = false;
    bool mFindPending = false;
    int mCanId = -1;
    SETUP_VALUES mSetup;
    BMS_VALUES mBms;
    GNSS_DATA mGnss;
    // Handlers that exist only during a reach; finishReach and the destructor disconnect them.
    QList<QMetaObject::Connection> mVehicleConnections;

    qint64 mLastFindMs = 0;
    // Failures in a row; drives both the offline decision and the identify retry pause.
    int mFailedReaches = 0;

    QTimer *mListenTimer;
    QTimer *mReportTimer;
    QTimer *mReachTimer;
    QTimer *mSettingsTimer;
    QTimer *mValuesTimer;
};
