#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QString>

#include <memory>

class QTcpSocket;
class SimPeer;
class VirtualKelb;

// A board with the hub feature, scripted for tests.
//
// On a pseudo-terminal (a local link, through SimPeer) it answers the hub
// provisioning command 160 as a board does: identity flags, generating an
// identity, its certificate in chunks, the rendezvous secret, acknowledged
// counts for a certificate given to it, the crash-report key with reason
// codes, and its list of tools. Every other request goes to SimPeer's
// simulator.
//
// On the relay it joins with the pairing's token and a side of its own, runs
// TLS as the server with its own certificate, accepts only client
// certificates on its list (others get the "unknown CA" alert), and carries
// the framed packets inside to a VirtualKelb of its own.
class HubBoard : public QObject
{
    Q_OBJECT

public:
    explicit HubBoard(QObject *parent = nullptr);
    ~HubBoard() override;

    SimPeer *peer() const { return mPeer; }
    bool openPty();
    QString ptyName() const;

    // The board's identity. hasIdentity false makes it report no identity
    // until asked to generate one.
    bool hasIdentity = true;
    QByteArray certPem; // without NUL
    QByteArray secret;  // 32 bytes
    QByteArray fingerprint() const;
    void regenerateIdentity();

    // Scripted behaviour of the provisioning dialogue.
    int certChunk = 500;         // bytes per certificate chunk it sends
    int certOffsetOverride = -1; // answer every chunk after the first with this offset
    QByteArray certOverride;     // sent instead of certPem when set
    QList<int> ackScript;        // acknowledged counts, one per chunk given (empty: all)
    int crashKeyRefusal = 0;     // reason code; 0 accepts
    bool generateWorks = true;
    int maxTools = 8;

    struct Tool
    {
        bool isFriend = false;
        QByteArray certPem;
    };
    QList<Tool> tools;
    QList<QByteArray> provisionRequests; // every 160 payload, id included
    QList<int> certOffsetsAsked;

    // The relay side.
    bool joinRelay(const QString &host, quint16 port);
    bool isSecure() const;
    QByteArray plainReceived;  // every decrypted byte from the tool
    bool keepPlain = true;     // off: only counted (benchmarks)
    bool feedSimulator = true; // off: the bytes go nowhere
    qint64 plainCount = 0;
    VirtualKelb *kelb() const { return mKelb; }
    static QByteArray boardSide();
    // Sends bytes to the tool inside the TLS link, once it is secure; with
    // feedSimulator off a test answers plainBytes through this itself.
    void sendPlain(const QByteArray &bytes);

signals:
    void secured();
    void plainBytes(QByteArray bytes);

private:
    struct Tls;
    bool answerProvision(const QByteArray &payload, QList<QByteArray> &replies);
    void onRelayReadable();
    void pumpTls();

    SimPeer *mPeer;
    VirtualKelb *mKelb;
    QByteArray mKeyPem;
    QByteArray mIncomingCert;
    int mGiven = 0;
    QTcpSocket *mRelay = nullptr;
    bool mJoined = false;
    QByteArray mLine;
    QByteArray mCipherIn;
    std::unique_ptr<Tls> mTls;
};
