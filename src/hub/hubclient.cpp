/*
 * Links this installation to a paired device through a relay, over a single socket that starts in
 * plain text and turns to TLS. The state runs from ConnectingToRelay through WaitingForRelay and
 * Handshaking to Connected, and each socket slot checks it before acting. The device is accepted
 * by the fingerprint of its certificate, not by an authority, and application data moves only once
 * that matched. One timer bounds an attempt, another sends heartbeats on a secure link. Failures
 * go through fail(), which reports them, while teardown() ends a link silently.
 */
#include "hubclient.h"

#include "friendids.h"
#include "hubidentity.h"
#include "packet.h"
#include "relaykeys.h"

#include <QtCore/QCryptographicHash>
#include <QtCore/QLoggingCategory>
#include <QtCore/QTimer>
#include <QtNetwork/QSslConfiguration>
#include <QtNetwork/QSslSocket>

#include <sys/ioctl.h>

namespace {

constexpr quint8 kAliveCommand = 30;

QByteArray withoutNul(QByteArray pem)
{
    if (pem.endsWith('\0')) {
        pem.chop(1);
    }
    return pem;
}

}

HubClient::HubClient(QObject *parent)
    : QObject(parent)
    , mStateTimer(new QTimer(this))
    , mHeartbeat(new QTimer(this))
{
    // Runs once per attempt, from the start of the connection until the fingerprint has matched;
    // no stage gets time of its own.
    mStateTimer->setSingleShot(true);
    mHeartbeat->setInterval(kHeartbeatMs);
    connect(mStateTimer, &QTimer::timeout, this, &HubClient::onTimeout);
    connect(mHeartbeat, &QTimer::timeout, this, &HubClient::onHeartbeat);
}

HubClient::~HubClient()
{
    // Destroying the client ends the link without telling anyone.
    teardown();
}

// The frame is start byte 2, payload length 1, the command, the checksum of the payload alone with
// its high byte first, and end byte 3: six bytes in all.
QByteArray HubClient::heartbeatFrame()
{
    const unsigned char payload = kAliveCommand;
    const unsigned short crc = Packet::crc16(&payload, 1);
    QByteArray frame;
    frame.append(char(2));
    frame.append(char(1));
    frame.append(char(payload));
    frame.append(char(quint8(crc >> 8)));
    frame.append(char(quint8(crc)));
    frame.append(char(3));
    return frame;
}

// Adds one byte to the line being gathered. The newline ends the line and is not stored; a line of
// exactly kMaxRelayLine bytes is still accepted, and one more makes it too long.
HubClient::RelayLineStep HubClient::relayLineStep(QByteArray &buffer, char c)
{
    if (c == '\n') {
        return LineDone;
    }
    buffer.append(c);
    return buffer.size() > kMaxRelayLine ? LineTooLong : LineMore;
}

bool HubClient::connectToDevice(const QString &relayHost, int relayPort, const QByteArray &secret,
                                const QByteArray &deviceCert, HubIdentity *identity)
{
    if (!identity || !identity->isUsable()) {
        qWarning().noquote() << "hub client: this installation has no identity to present";
        return false;
    }
    const QByteArray token = hubRelayToken(secret);
    if (token.isEmpty()) {
        qWarning().noquote() << "hub client: the rendezvous secret is not" << 32 << "bytes";
        return false;
    }
    const QSslCertificate device(withoutNul(deviceCert), QSsl::Pem);
    if (device.isNull()) {
        qWarning().noquote() << "hub client: the paired device's certificate did not parse";
        return false;
    }
    const QSslCertificate own(withoutNul(identity->certPem), QSsl::Pem);
    QByteArray keyText = withoutNul(identity->keyPem);
    const QSslKey key(keyText, QSsl::Ec, QSsl::Pem, QSsl::PrivateKey);
    keyText.fill('\0');
    if (own.isNull() || key.isNull()) {
        qWarning().noquote() << "hub client: this installation's own identity did not parse";
        return false;
    }
    // The checks above leave a running link untouched when they fail. From here on the old link is
    // gone, and it ends without disconnectedFromDevice.
    teardown();
    const QByteArray side = hubToolSide(secret);
    if (side.size() != 8) {
        qWarning().noquote() << "hub client: could not derive this installation's side";
        return false;
    }
    mRelayToken = token;
    mToolSide = side;
    // Hashed over the DER form, as onEncrypted does with the certificate the peer presents, so the
    // two can be compared byte for byte.
    mPinnedFingerprint = QCryptographicHash::hash(device.toDer(), QCryptographicHash::Sha256);
    mRelayHost = relayHost;
    mRelayPort = relayPort;
    mOwnCert = own;
    mOwnKey = key;
    // One retry is allowed for each call. startAttempt must not clear this flag, because the retry
    // itself goes through there.
    mRetriedAfterClose = false;
    mLastSocketError.clear();
    startAttempt();
    return true;
}

void HubClient::forgetSocket()
{
    // Signals are cut before the abort, so closing the old socket cannot call back into this
    // object. The delete is deferred because this may run inside one of that socket's own signals.
    if (mSocket) {
        mSocket->disconnect(this);
        mSocket->abort();
        mSocket->deleteLater();
        mSocket = nullptr;
    }
}

// Serves both the first try and the retry: host, token, pinned fingerprint and own identity stay,
// while the socket and whatever was read from it start afresh.
void HubClient::startAttempt()
{
    forgetSocket();
    mRelayLineBuffer.clear();
    mPeerFingerprint.clear();

    mSocket = new QSslSocket(this);
    if (mOwnCert && mOwnKey) {
        mSocket->setLocalCertificate(*mOwnCert);
        mSocket->setPrivateKey(*mOwnKey);
    }
    // Read after the certificate and key were set, so they are still in the configuration when it
    // is put back.
    QSslConfiguration conf = mSocket->sslConfiguration();
    conf.setProtocol(QSsl::TlsV1_2);
    mSocket->setSslConfiguration(conf);
    // The board's certificate need not chain to any authority: it is checked
    // against the fingerprint recorded at pairing once the handshake is done.
    mSocket->setPeerVerifyMode(QSslSocket::QueryPeer);

    connect(mSocket, &QSslSocket::connected, this, &HubClient::onConnected);
    connect(mSocket, &QSslSocket::readyRead, this, &HubClient::onReadyRead);
    connect(mSocket, &QSslSocket::encrypted, this, &HubClient::onEncrypted);
    connect(mSocket, &QSslSocket::disconnected, this, &HubClient::onDisconnected);
    connect(mSocket, &QSslSocket::sslErrors, this, &HubClient::onSslErrors);
    connect(mSocket, &QSslSocket::errorOccurred, this, &HubClient::onSocketError);

    mState = ConnectingToRelay;
    // Starting the timer again drops the time already used, so a retry gets the full span.
    mStateTimer->start(attemptTimeoutMs);
    mSocket->connectToHost(mRelayHost, quint16(mRelayPort));
}

void HubClient::onConnected()
{
    if (mState != ConnectingToRelay) {
        return;
    }
    mState = WaitingForRelay;
    qInfo().noquote() << "hub client: connected to the relay, asking for the token";
    mSocket->write(hubRelayRequest(mRelayToken, mToolSide));
}

void HubClient::onReadyRead()
{
    // Bytes that arrive in any state but these two are left in the socket.
    if (mState == WaitingForRelay) {
        readRelayAnswer();
        return;
    }
    if (mState == Connected) {
        readPending();
    }
}

void HubClient::readRelayAnswer()
{
    // One byte at a time, so the TLS bytes behind the line stay unread.
    while (mState == WaitingForRelay && mSocket && mSocket->bytesAvailable() > 0) {
        char c = 0;
        if (mSocket->read(&c, 1) != 1) {
            return;
        }
        const RelayLineStep step = relayLineStep(mRelayLineBuffer, c);
        if (step == LineDone) {
            const QByteArray line = mRelayLineBuffer;
            mRelayLineBuffer.clear();
            // The match is exact: a carriage return before the newline would be part of the line
            // and count as a refusal.
            if (line == "ok") {
                mState = Handshaking;
                mSocket->startClientEncryption();
            } else {
                fail(tr("The relay refused the connection: %1").arg(QString::fromUtf8(line)));
            }
            return;
        }
        if (step == LineTooLong) {
            fail(tr("The relay sent a reply that is not one."));
            return;
        }
    }
}

void HubClient::onSslErrors(const QList<QSslError> &errors)
{
    // The four kinds let through concern only who vouches for the certificate and which name it
    // bears, which the pinned fingerprint settles instead. A single error of another kind leaves
    // the whole list unignored.
    for (const QSslError &e : errors) {
        switch (e.error()) {
        case QSslError::SelfSignedCertificate:
        case QSslError::SelfSignedCertificateInChain:
        case QSslError::CertificateUntrusted:
        case QSslError::HostNameMismatch:
            break;
        default:
            qWarning().noquote() << "hub client: refusing the handshake:" << e.errorString();
            return;
        }
    }
    mSocket->ignoreSslErrors(errors);
}

void HubClient::onEncrypted()
{
    if (mState != Handshaking) {
        return;
    }
    const QSslCertificate peer = mSocket->peerCertificate();
    if (peer.isNull()) {
        fail(tr("The device presented no certificate."));
        return;
    }
    mPeerFingerprint = QCryptographicHash::hash(peer.toDer(), QCryptographicHash::Sha256);
    // Must stay ahead of the change to Connected: writeData, readPending and the heartbeat all act
    // on that state alone, so nothing is exchanged with a peer that fails here.
    if (mPeerFingerprint != mPinnedFingerprint) {
        fail(tr("This is not the device that was paired. Expected %1, got %2.")
                 .arg(fingerprintToText(mPinnedFingerprint), fingerprintToText(mPeerFingerprint)));
        return;
    }
    mStateTimer->stop();
    mState = Connected;
    // The timer first fires after a full interval, so one heartbeat goes out at once. It needs
    // mState to be Connected already.
    onHeartbeat();
    mHeartbeat->start();
    emit connected();
    // A slot on connected() may have ended the link, so state and socket are tested again. Data
    // that came along with the end of the handshake is delivered now, as no further readyRead need
    // announce it.
    if (mState == Connected && mSocket && mSocket->bytesAvailable() > 0) {
        readPending();
    }
}

void HubClient::readPending()
{
    if (mState != Connected || !mSocket || mSocket->bytesAvailable() <= 0) {
        return;
    }
    const QByteArray data = mSocket->readAll();
    if (!data.isEmpty()) {
        emit dataReceived(data);
    }
}

void HubClient::pullWaiting()
{
    if (mState != Connected || !mSocket) {
        return;
    }
    // Asked only when the kernel holds some, as a wait that finds nothing is
    // an error of the socket's.
    int waiting = 0;
    if (mSocket->state() == QAbstractSocket::ConnectedState && mSocket->isEncrypted()
        && ::ioctl(int(mSocket->socketDescriptor()), FIONREAD, &waiting) == 0 && waiting > 0) {
        // This can emit readyRead and so deliver the data through onReadyRead. The call below then
        // finds nothing left, or returns early if a receiver closed the link.
        mSocket->waitForReadyRead(0);
    }
    readPending();
}

void HubClient::writeData(const QByteArray &data)
{
    // Data written before the link is secure, or after it ended, is dropped without a word rather
    // than queued.
    if (mState == Connected && mSocket) {
        mSocket->write(data);
    }
}

qint64 HubClient::bytesToWrite() const
{
    return mState == Connected && mSocket ? mSocket->bytesToWrite() : 0;
}

void HubClient::onHeartbeat()
{
    if (mState == Connected && mSocket) {
        mSocket->write(heartbeatFrame());
    }
}

void HubClient::onSocketError()
{
    // The range test relies on the order in which the states are declared. Errors on a secure link
    // are passed over here, as onDisconnected reports its end.
    if (!mSocket || mState < ConnectingToRelay || mState > Handshaking) {
        return;
    }
    const QAbstractSocket::SocketError code = mSocket->error();
    const QString text = mSocket->errorString();
    qWarning().noquote() << "hub client: socket error in state" << int(mState) << int(code) << text;
    if (mState == ConnectingToRelay || mState == WaitingForRelay) {
        fail(tr("Could not reach the relay: %1").arg(text));
        return;
    }
    const bool closed = code == QAbstractSocket::RemoteHostClosedError || code == QAbstractSocket::UnknownSocketError;
    // Only a close during the handshake earns a second try. The error text is kept, because that
    // try may end in a timeout that has no cause of its own to show.
    if (closed && !mRetriedAfterClose) {
        mRetriedAfterClose = true;
        mLastSocketError = text;
        qInfo().noquote() << "hub client: the relay's partner closed before TLS,"
                          << "probably a connection the board left behind; trying again";
        // The old socket is cut off from this object and deleted later, so
        // restarting from inside its own signal is safe.
        startAttempt();
        return;
    }
    // The text only chooses the wording; either way the attempt is over.
    if (text.contains(QLatin1String("unknown ca"), Qt::CaseInsensitive)) {
        fail(tr("The board refused this computer: it is not on the board's list of who may connect. It was never "
                "paired, or its owner removed it. Ask the owner to pair or invite you again."));
    } else {
        fail(tr("The board ended the connection before it was secure (%1). It may not accept this computer: never "
                "paired, or removed by its owner.")
                 .arg(text));
    }
}

void HubClient::onTimeout()
{
    qWarning().noquote() << "hub client: timed out in state" << int(mState);
    switch (mState) {
    case ConnectingToRelay:
        fail(tr("The relay did not answer."));
        break;
    case WaitingForRelay:
        // The relay answered the first try and the partner then closed, so silence on the second
        // is reported with the error saved from the first.
        if (mRetriedAfterClose) {
            fail(tr("The board ended the connection before it was secure (%1). It may not accept this computer: "
                    "never paired, or removed by its owner.")
                     .arg(mLastSocketError));
        } else {
            fail(tr("The device is not waiting at the relay."));
        }
        break;
    case Handshaking:
        fail(tr("The device did not complete the encrypted handshake."));
        break;
    default:
        break;
    }
}

void HubClient::onDisconnected()
{
    const HubClientState was = mState;
    // fail() sets Idle before it aborts the socket, so the signal from that abort stops here and
    // nothing is reported twice.
    if (was == Idle) {
        return;
    }
    if (was != Connected) {
        // A close before the link is secure is a failure of the attempt
        // (and the handshake's one retry), whichever signal comes first.
        onSocketError();
        return;
    }
    mState = Idle;
    mStateTimer->stop();
    mHeartbeat->stop();
    if (was == Connected) {
        emit disconnectedFromDevice();
    }
}

void HubClient::fail(const QString &message)
{
    const HubClientState was = mState;
    // State and timers are settled before any signal goes out, so a slot on error() sees an idle
    // client. The aborted socket stays until forgetSocket() removes it.
    mState = Idle;
    mStateTimer->stop();
    mHeartbeat->stop();
    if (mSocket) {
        mSocket->abort();
    }
    emit error(message);
    if (was == Connected) {
        emit disconnectedFromDevice();
    }
}

// Emits nothing, which lets the destructor and connectToDevice use it; a caller that owes
// disconnectedFromDevice sends it itself.
void HubClient::teardown()
{
    mState = Idle;
    mStateTimer->stop();
    mHeartbeat->stop();
    mRelayLineBuffer.clear();
    mPeerFingerprint.clear();
    forgetSocket();
}

void HubClient::disconnectFromDevice()
{
    // Noted first because teardown() resets it. Giving up an attempt that never became Connected
    // sends no signal.
    const HubClientState was = mState;
    teardown();
    if (was == Connected) {
        emit disconnectedFromDevice();
    }
}
