#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QObject>
#include <QtCore/QString>

class Commands;
class HubIdentity;
class HubPairings;
class QTimer;

// The provisioning dialogue with a board connected over a local link, as a
// step machine driven by the board's replies (20 s per step). Pairing reads
// the board's certificate and secret, gives it this installation's
// certificate and the crash-report owner key, and stores the record; an
// invite gives the board a friend's certificate and makes the invite text.
class HubPairingSession : public QObject
{
    Q_OBJECT

public:
    enum PairingStep {
        Idle = 0,
        AskStatus = 1,
        Generate = 2,
        ReadCert = 3,
        ReadSecret = 4,
        GiveCert = 5,
        GiveCrashKey = 6,
        Confirm = 7,
        ListTools = 8
    };
    Q_ENUM(PairingStep)

    explicit HubPairingSession(QObject *parent = nullptr);
    ~HubPairingSession() override;

    bool start(Commands *commands, HubIdentity *identity, HubPairings *pairings, const QString &name,
               const QString &relayHost, int relayPort, bool regenerate);
    bool startInvite(Commands *commands, const QByteArray &friendCert, const QString &name, const QString &relayHost,
                     int relayPort);
    void cancel();
    void abort(const QString &message);
    bool isRunning() const { return mStep != Idle; }
    PairingStep step() const { return mStep; }

    int stepTimeoutMs = 20000;

signals:
    void progress(QString message);
    void paired(QString relayHost, int relayPort);
    void finished(bool ok, QString message, QString fingerprint);
    void inviteReady(QString inviteText, QString deviceCode);

private slots:
    void onProvisionReply(const QByteArray &payload);
    void onTimeout();

private:
    void reset();
    void attach(Commands *commands);
    // Both dialogues open the same way: record where the board will wait,
    // listen to the link and ask what the board already has.
    void begin(Commands *commands, const QString &name, const QString &relayHost, int relayPort);
    void enterStep(PairingStep step, const QString &text = QString());
    void send(const QByteArray &payload);
    void fail(const QString &message);
    void sendCertChunk(int offset);
    QByteArray certToGive() const;
    void completePairing();
    void completeInvite();
    void onStatus(const QByteArray &payload);
    void onGiveCertReply(const QByteArray &payload);

    Commands *mCommands = nullptr;
    HubIdentity *mIdentity = nullptr;
    HubPairings *mPairings = nullptr;
    QTimer *mTimer;
    PairingStep mStep = Idle;
    bool mRegenerate = false;
    bool mGeneratedOnce = false;
    QString mName;
    QString mRelayHost;
    int mRelayPort = 0;
    QByteArray mDeviceCertBuffer;
    int mCertTotal = 0;
    QByteArray mSecret;
    int mCertAccepted = 0;
    bool mInviteMode = false;
    QByteArray mFriendCert;
};
