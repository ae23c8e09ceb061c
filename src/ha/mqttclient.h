#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QStringList>

class QSslSocket;
class QTimer;

// An MQTT 3.1.1 client holding one clean session with one broker over plain
// TCP or TLS: it reconnects with a growing jittered delay, keeps the session
// alive, re-subscribes its filters and publishes at QoS 0.
class MqttClient : public QObject
{
    Q_OBJECT

public:
    explicit MqttClient(QObject *parent = nullptr);
    ~MqttClient() override;

    void setServer(const QString &host, int port);
    void setTls(bool enabled, const QString &caFile);
    void setCredentials(const QString &user, const QByteArray &password);
    void setWill(const QString &topic, const QByteArray &payload, bool retain);
    void setClientId(const QString &id);
    void clearSubscriptions();

    void connectToBroker();
    void disconnectFromBroker();
    void reconnect();
    void subscribe(const QString &topic);
    bool publish(const QString &topic, const QByteArray &payload, bool retain);
    bool isConnected() const;

    // Wire helpers, kept public so the packet layout can be checked byte by
    // byte without a broker.
    static QByteArray encodeLength(int length);
    static QByteArray buildPacket(quint8 header, const QByteArray &body);
    QByteArray buildConnect() const;
    static QByteArray buildPublish(const QString &topic, const QByteArray &payload, bool retain);
    static QByteArray buildSubscribe(quint16 packetId, const QString &topic);
    quint16 nextPacketIdForTest() const { return mNextPacketId; }
    void setNextPacketIdForTest(quint16 id) { mNextPacketId = id; }
    // Delay of the scheduled retry in ms, -1 when none is scheduled.
    int pendingRetryMs() const;

    static constexpr int kMaxIncomingPacket = 262144;

    enum class Frame {
        Incomplete,
        Packet,
        Broken
    };
    // Takes one whole packet off the front of received bytes, or says why it
    // cannot yet (or ever).
    static Frame takePacket(QByteArray &buffer, quint8 &header, QByteArray &body);
    static bool parsePublish(quint8 header, const QByteArray &body, QString &topic, QByteArray &payload);

signals:
    void connected();
    void disconnected(const QString &reason);
    void messageReceived(const QString &topic, const QByteArray &payload);

private:
    void openConnection();
    void sendConnect();
    void readSocket();
    bool handlePacket(quint8 header, const QByteArray &body);
    void closeConnection(const QString &reason, bool retry);
    void write(const QByteArray &bytes);
    void sendSubscribe(const QString &topic);
    void onPingTick();

    QSslSocket *mSocket;
    QTimer *mPingTimer;
    QTimer *mAnswerTimer;
    QTimer *mRetryTimer;

    QString mHost;
    int mPort = 1883;
    bool mTls = false;
    QString mCaFile;
    QString mUser;
    QByteArray mPassword;
    QString mClientId;
    QString mWillTopic;
    QByteArray mWillPayload;
    bool mWillRetain = false;
    const int mKeepAliveS = 60;
    const int mPingIntervalMs = 20000;
    const int mPingTimeoutMs = 10000;
    const int mMaxRetryDelayMs = 60000;
    QStringList mSubscriptions;

    QByteArray mRxBuffer;
    bool mRunning = false;
    bool mSessionOpen = false;
    bool mClosing = false;
    bool mPingPending = false;
    // Counts closes, so a packet handler sees whether its receiver closed.
    quint32 mCloses = 0;
    int mFailures = 0;
    quint16 mNextPacketId = 1;
    QString mLastError;
};
