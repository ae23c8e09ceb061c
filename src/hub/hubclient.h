#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtNetwork/QSslCertificate>
#include <QtNetwork/QSslError>
#include <QtNetwork/QSslKey>

#include <optional>

class HubIdentity;
class QSslSocket;
class QTimer;

// The link to one paired board through the rendezvous relay: a plain TCP
// request line that joins the board, then TLS with this installation's
// certificate, accepting only the board certificate recorded at pairing.
// Once secure it carries the controller protocol unchanged and sends a
// keep-alive every 5 seconds.
class HubClient : public QObject
{
    Q_OBJECT

public:
    enum HubClientState {
        Idle = 0,
        ConnectingToRelay = 1,
        WaitingForRelay = 2,
        Handshaking = 3,
        Connected = 4
    };
    Q_ENUM(HubClientState)

    static constexpr int kHeartbeatMs = 5000;
    static constexpr int kMaxRelayLine = 256;

    explicit HubClient(QObject *parent = nullptr);
    ~HubClient() override;

    bool connectToDevice(const QString &relayHost, int relayPort, const QByteArray &secret,
                         const QByteArray &deviceCert, HubIdentity *identity);
    void disconnectFromDevice();
    void readPending();
    // As readPending, after the socket has read what the kernel holds for it
    // now: bytes that arrived while the event loop was held, before the loop
    // would tell the socket.
    void pullWaiting();
    HubClientState state() const { return mState; }
    // What writeData took that the socket has not passed on yet.
    qint64 bytesToWrite() const;

    // The time one attempt may take; 20 s unless a test shortens it.
    int attemptTimeoutMs = 20000;

    // The keep-alive frame: the one-byte payload 30, framed.
    static QByteArray heartbeatFrame();

    // One byte of the relay's answer line into the buffer: the line is
    // complete at a line feed (left in the buffer without it), too long past
    // kMaxRelayLine bytes.
    enum RelayLineStep {
        LineMore,
        LineDone,
        LineTooLong
    };
    static RelayLineStep relayLineStep(QByteArray &buffer, char c);

public slots:
    void writeData(const QByteArray &data);

signals:
    void connected();
    void disconnectedFromDevice();
    void dataReceived(QByteArray data);
    void error(QString message);

private slots:
    void onConnected();
    void onReadyRead();
    void onEncrypted();
    void onDisconnected();
    void onSslErrors(const QList<QSslError> &errors);
    void onSocketError();
    void onTimeout();
    void onHeartbeat();

private:
    void startAttempt();
    void readRelayAnswer();
    void fail(const QString &message);
    void teardown();
    void forgetSocket();

    QSslSocket *mSocket = nullptr;
    QTimer *mStateTimer;
    QTimer *mHeartbeat;
    HubClientState mState = Idle;
    QByteArray mRelayToken;
    QByteArray mToolSide;
    QByteArray mPinnedFingerprint;
    QByteArray mPeerFingerprint;
    QByteArray mRelayLineBuffer;
    QString mRelayHost;
    int mRelayPort = 0;
    // Empty until a connection is asked for: made empty, either starts Qt's
    // TLS backend, which a window that never uses the hub need not load.
    std::optional<QSslCertificate> mOwnCert;
    std::optional<QSslKey> mOwnKey;
    bool mRetriedAfterClose = false;
    QString mLastSocketError;
};
