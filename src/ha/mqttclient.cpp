/*
 * Runs an MQTT session as a state machine driven by socket signals and three timers, so no call
 * here blocks waiting for the broker. openConnection starts the socket, sendConnect introduces the
 * client once the transport is ready, and an accepting CONNACK in handlePacket opens the session
 * and replays the stored filters. Received bytes gather in mRxBuffer until takePacket can cut
 * whole packets from them. Failures, refusals and requested stops all end in closeConnection,
 * which alone schedules retries. Server, TLS, will and credential settings are only stored, and
 * take effect at the next attempt.
 */
#include "mqttclient.h"

#include "regularfile.h"

#include <QtCore/QFile>
#include <QtCore/QRandomGenerator>
#include <QtCore/QTimer>
#include <QtNetwork/QSslConfiguration>
#include <QtNetwork/QSslSocket>

namespace {

// A bundle of every public authority is a few hundred kilobytes.
constexpr qint64 kMaxCaFile = 4 * 1024 * 1024;

// MQTT integers are big-endian: 300 goes out as 0x01 0x2C.
void appendU16(QByteArray &out, quint16 value)
{
    out.append(char(value >> 8));
    out.append(char(value & 0xFF));
}

// Fields of 64 KiB or more cannot be encoded; only the low 16 bits of the
// length go out.
void appendField(QByteArray &out, const QByteArray &bytes)
{
    appendU16(out, quint16(bytes.size()));
    out.append(bytes);
}

// Gives null for a code outside 1 to 5, which tells the caller to report the bare number instead.
const char *refusedReason(int code)
{
    switch (code) {
    case 1:
        return "refused: protocol version";
    case 2:
        return "refused: client id";
    case 3:
        return "refused: broker unavailable";
    case 4:
        return "refused: bad username or password";
    case 5:
        return "refused: not authorized";
    default:
        return nullptr;
    }
}

} // namespace

MqttClient::MqttClient(QObject *parent)
    : QObject(parent)
    , mSocket(new QSslSocket(this))
    , mPingTimer(new QTimer(this))
    , mAnswerTimer(new QTimer(this))
    , mRetryTimer(new QTimer(this))
{
    mAnswerTimer->setSingleShot(true);
    mRetryTimer->setSingleShot(true);

    // With TLS this signal comes before the handshake. CONNECT carries the password, so it then
    // waits for the encrypted signal.
    connect(mSocket, &QSslSocket::connected, this, [this] {
        if (!mTls)
            sendConnect();
    });
    connect(mSocket, &QSslSocket::encrypted, this, &MqttClient::sendConnect);
    connect(mSocket, &QSslSocket::readyRead, this, &MqttClient::readSocket);
    connect(mSocket, &QSslSocket::disconnected, this, [this] {
        if (!mClosing)
            closeConnection(mLastError.isEmpty() ? QStringLiteral("connection closed") : mLastError, true);
    });
    connect(mSocket, &QSslSocket::errorOccurred, this, [this] {
        if (!mClosing)
            closeConnection(mSocket->errorString(), true);
    });
    // The errors are noted but not ignored, so a failed verification still ends the handshake.
    connect(mSocket, &QSslSocket::sslErrors, this, [this](const QList<QSslError> &errors) {
        if (!errors.isEmpty())
            mLastError = QStringLiteral("TLS: ") + errors.first().errorString();
    });
    connect(mPingTimer, &QTimer::timeout, this, &MqttClient::onPingTick);
    // One timer guards two waits, for the CONNACK and for a ping's answer; whether the session is
    // open tells which one ran out.
    connect(mAnswerTimer, &QTimer::timeout, this, [this] {
        closeConnection(mSessionOpen ? QStringLiteral("the broker stopped answering")
                                     : QStringLiteral("no answer from the broker"),
                        true);
    });
    connect(mRetryTimer, &QTimer::timeout, this, &MqttClient::openConnection);
}

MqttClient::~MqttClient()
{
    // Both flags are set before the abort, so the signals it raises neither reach closeConnection
    // nor schedule a retry.
    mRunning = false;
    mClosing = true;
    mSocket->abort();
}

void MqttClient::setServer(const QString &host, int port)
{
    mHost = host;
    mPort = port;
}

void MqttClient::setTls(bool enabled, const QString &caFile)
{
    mTls = enabled;
    mCaFile = caFile;
}

void MqttClient::setCredentials(const QString &user, const QByteArray &password)
{
    mUser = user;
    mPassword = password;
}

// An empty topic means no will. The broker learns the will only from CONNECT, so a change needs a
// new connection.
void MqttClient::setWill(const QString &topic, const QByteArray &payload, bool retain)
{
    mWillTopic = topic;
    mWillPayload = payload;
    mWillRetain = retain;
}

void MqttClient::setClientId(const QString &id)
{
    mClientId = id;
}

// Forgets the filters for later sessions only; nothing is sent, so an open session keeps those the
// broker already holds.
void MqttClient::clearSubscriptions()
{
    mSubscriptions.clear();
}

void MqttClient::connectToBroker()
{
    mRunning = true;
    mFailures = 0;
    // An attempt already under way is left to finish.
    if (!mSessionOpen && mSocket->state() == QAbstractSocket::UnconnectedState)
        openConnection();
}

void MqttClient::disconnectFromBroker()
{
    mRunning = false;
    mRetryTimer->stop();
    // DISCONNECT makes the broker discard the will instead of publishing it. The flush must come
    // before closeConnection, whose abort drops bytes still buffered.
    if (mSessionOpen) {
        write(buildPacket(0xE0, {}));
        mSocket->flush();
    }
    closeConnection(QStringLiteral("stopped"), false);
}

void MqttClient::reconnect()
{
    if (mSessionOpen) {
        write(buildPacket(0xE0, {}));
        mSocket->flush();
    }
    closeConnection(QStringLiteral("reconnecting"), false);
    // A retry still scheduled would start a second attempt on top of this one.
    mRetryTimer->stop();
    mRunning = true;
    mFailures = 0;
    openConnection();
}

// A filter added without a session is just stored and goes out after the next CONNACK. Duplicates
// are ignored.
void MqttClient::subscribe(const QString &topic)
{
    if (mSubscriptions.contains(topic))
        return;
    mSubscriptions.append(topic);
    if (mSessionOpen)
        sendSubscribe(topic);
}

// True means the socket accepted the whole packet, not that the broker received it. Without a
// session the message is dropped, not queued.
bool MqttClient::publish(const QString &topic, const QByteArray &payload, bool retain)
{
    if (!mSessionOpen)
        return false;
    const QByteArray packet = buildPublish(topic, payload, retain);
    if (mSocket->state() != QAbstractSocket::ConnectedState)
        return false;
    return mSocket->write(packet) == packet.size();
}

int MqttClient::pendingRetryMs() const
{
    // The interval is the full delay the timer was started with, not the time left.
    return mRetryTimer->isActive() ? mRetryTimer->interval() : -1;
}

bool MqttClient::isConnected() const
{
    return mSessionOpen;
}

QByteArray MqttClient::encodeLength(int length)
{
    // Seven bits per byte, lowest first, with 0x80 marking that more follow: 321 becomes 0xC1
    // 0x02. The loop runs at least once because a length of zero still takes one byte.
    QByteArray out;
    do {
        quint8 digit = quint8(length % 128);
        length /= 128;
        if (length > 0)
            digit |= 0x80;
        out.append(char(digit));
    } while (length > 0);
    return out;
}

QByteArray MqttClient::buildPacket(quint8 header, const QByteArray &body)
{
    QByteArray out;
    out.append(char(header));
    out.append(encodeLength(int(body.size())));
    out.append(body);
    return out;
}

QByteArray MqttClient::buildConnect() const
{
    const bool will = !mWillTopic.isEmpty();
    const bool user = !mUser.isEmpty();
    // MQTT 3.1.1 forbids a password without a user name, so a lone password is left out.
    const bool password = user && !mPassword.isEmpty();
    // Starts with the clean session bit. A retained will with user and password gives 0x02 + 0x04
    // + 0x20 + 0x40 + 0x80 = 0xE6.
    quint8 flags = 0x02;
    if (will) {
        flags |= 0x04;
        if (mWillRetain)
            flags |= 0x20;
    }
    if (password)
        flags |= 0x40;
    if (user)
        flags |= 0x80;

    QByteArray body;
    appendField(body, QByteArrayLiteral("MQTT"));
    body.append(char(0x04));
    body.append(char(flags));
    appendU16(body, quint16(mKeepAliveS));
    appendField(body, mClientId.toUtf8());
    // The broker finds these fields by the flags and their fixed order: client id, will topic,
    // will payload, user, password. Flags and fields must therefore use the same conditions.
    if (will) {
        appendField(body, mWillTopic.toUtf8());
        appendField(body, mWillPayload);
    }
    if (user)
        appendField(body, mUser.toUtf8());
    if (password)
        appendField(body, mPassword);
    return buildPacket(0x10, body);
}

QByteArray MqttClient::buildPublish(const QString &topic, const QByteArray &payload, bool retain)
{
    QByteArray body;
    appendField(body, topic.toUtf8());
    body.append(payload);
    // QoS 0 has no packet id, so the payload follows the topic directly and runs to the end of the
    // packet. The lowest header bit is the retain flag.
    return buildPacket(retain ? 0x31 : 0x30, body);
}

QByteArray MqttClient::buildSubscribe(quint16 packetId, const QString &topic)
{
    QByteArray body;
    appendU16(body, packetId);
    appendField(body, topic.toUtf8());
    // The requested QoS is 0. The low header bits 0010 below are fixed by the protocol for
    // SUBSCRIBE.
    body.append(char(0x00));
    return buildPacket(0x82, body);
}

void MqttClient::openConnection()
{
    if (!mRunning)
        return;
    // Part of a packet left from the previous connection would otherwise be read as the start of
    // the new stream.
    mRxBuffer.clear();
    mClosing = false;
    mPingPending = false;
    mLastError.clear();

    if (mTls) {
        QSslConfiguration config = QSslConfiguration::defaultConfiguration();
        if (!mCaFile.isEmpty()) {
            // A device or FIFO named as the authority would be read for ever.
            QByteArray pem;
            RegularFile::read(mCaFile, kMaxCaFile, &pem, nullptr);
            const QList<QSslCertificate> cas = QSslCertificate::fromData(pem, QSsl::Pem);
            // The file is read anew at each attempt, so one corrected later takes effect at the
            // next retry.
            if (cas.isEmpty()) {
                closeConnection(QStringLiteral("no certificate in ") + mCaFile, true);
                return;
            }
            // This replaces the default authorities rather than adding to them.
            config.setCaCertificates(cas);
        }
        config.setPeerVerifyMode(QSslSocket::VerifyPeer);
        mSocket->setSslConfiguration(config);
        mSocket->connectToHostEncrypted(mHost, quint16(mPort));
    } else {
        mSocket->connectToHost(mHost, quint16(mPort));
    }
    // The limit spans the whole way to the CONNACK: name lookup, TCP, the TLS handshake and the
    // broker's reply.
    mAnswerTimer->start(15000);
}

void MqttClient::sendConnect()
{
    write(buildConnect());
}

void MqttClient::write(const QByteArray &bytes)
{
    if (mSocket->state() == QAbstractSocket::ConnectedState)
        mSocket->write(bytes);
}

void MqttClient::sendSubscribe(const QString &topic)
{
    write(buildSubscribe(mNextPacketId, topic));
    // Packet id 0 is not allowed, so the count runs from 1 to 65535 and then returns to 1.
    mNextPacketId = quint16(mNextPacketId % 65535 + 1);
}

// The buffer and both outputs change only when a whole packet is returned, so an incomplete one
// can be tried again after the next read.
MqttClient::Frame MqttClient::takePacket(QByteArray &buffer, quint8 &header, QByteArray &body)
{
    if (buffer.size() < 2)
        return Frame::Incomplete;
    int length = 0;
    int multiplier = 1;
    int lengthBytes = 0;
    bool complete = false;
    for (int i = 1; i <= 4 && i < buffer.size(); ++i) {
        const quint8 b = quint8(buffer.at(i));
        // For length bytes 0xC1 0x02 this adds 65 and then 2 * 128, giving 321; with the header
        // and two length bytes the packet takes 324.
        length += (b & 0x7F) * multiplier;
        multiplier *= 128;
        lengthBytes = i;
        if (!(b & 0x80)) {
            complete = true;
            break;
        }
    }
    if (!complete)
        // With exactly five bytes the fourth length byte may still be the last.
        return lengthBytes == 4 && buffer.size() > 5 ? Frame::Broken : Frame::Incomplete;
    const qsizetype total = 1 + lengthBytes + qsizetype(length);
    // The size is known from the length field, so an oversized packet is given up without waiting
    // for the rest of its body.
    if (buffer.size() < total)
        return total > kMaxIncomingPacket ? Frame::Broken : Frame::Incomplete;
    header = quint8(buffer.at(0));
    body = buffer.mid(1 + lengthBytes, length);
    buffer.remove(0, total);
    return Frame::Packet;
}

void MqttClient::readSocket()
{
    mRxBuffer.append(mSocket->readAll());
    // One read may bring several packets or a fraction of one. A false from handlePacket means the
    // connection was closed meanwhile, so the loop must not go on with the buffer.
    for (;;) {
        quint8 header = 0;
        QByteArray body;
        switch (takePacket(mRxBuffer, header, body)) {
        case Frame::Incomplete:
            return;
        case Frame::Broken:
            closeConnection(QStringLiteral("broken packet from the broker"), true);
            return;
        case Frame::Packet:
            if (!handlePacket(header, body))
                return;
            break;
        }
    }
}

bool MqttClient::parsePublish(quint8 header, const QByteArray &body, QString &topic, QByteArray &payload)
{
    if (body.size() < 2)
        return false;
    const int topicLength = (quint8(body.at(0)) << 8) | quint8(body.at(1));
    qsizetype pos = 2 + topicLength;
    if (body.size() < pos)
        return false;
    topic = QString::fromUtf8(body.mid(2, topicLength));
    // Above QoS 0 a two-byte packet id sits between topic and payload: with a three-byte topic the
    // payload starts at 7 instead of 5.
    if ((header & 0x06) != 0) {
        if (body.size() < pos + 2)
            return false;
        pos += 2;
    }
    payload = body.mid(pos);
    return true;
}

bool MqttClient::handlePacket(quint8 header, const QByteArray &body)
{
    switch (header >> 4) {
    case 0x0D:
        mPingPending = false;
        mAnswerTimer->stop();
        return true;
    case 0x03: {
        QString topic;
        QByteArray payload;
        // A malformed message is skipped and the connection kept.
        if (!parsePublish(header, body, topic, payload))
            return true;
        const int qos = (header >> 1) & 0x03;
        if (qos == 1) {
            // parsePublish has already checked that the length, topic and packet id are present.
            // The PUBACK returns that id, and goes out before the receiver runs because the
            // receiver may close the connection.
            const int topicLength = (quint8(body.at(0)) << 8) | quint8(body.at(1));
            QByteArray ack;
            ack.append(body.mid(2 + topicLength, 2));
            write(buildPacket(0x40, ack));
        }
        // Only a receiver that closed the client from its slot ends the
        // parsing: a CONNACK may follow in the same read.
        const quint32 closes = mCloses;
        emit messageReceived(topic, payload);
        return closes == mCloses;
    }
    case 0x02: {
        // A CONNACK too short to hold a code counts as refusal 255.
        const int code = body.size() < 2 ? 255 : quint8(body.at(1));
        if (code == 0) {
            mSessionOpen = true;
            mFailures = 0;
            mAnswerTimer->stop();
            // A clean session starts without filters at the broker, so each one is sent again.
            for (const QString &topic : std::as_const(mSubscriptions))
                sendSubscribe(topic);
            mPingTimer->start(mPingIntervalMs);
            emit connected();
            // A slot of connected() may have closed or restarted the connection, and parsing must
            // then stop.
            return mSessionOpen;
        }
        const char *reason = refusedReason(code);
        closeConnection(reason ? QString::fromLatin1(reason) : QStringLiteral("refused: code %1").arg(code), true);
        return false;
    }
    default:
        return true;
    }
}

void MqttClient::onPingTick()
{
    // While an answer is outstanding no second ping is sent, as that would restart the timer and
    // push back the deadline.
    if (!mSessionOpen || mPingPending)
        return;
    mPingPending = true;
    write(buildPacket(0xC0, {}));
    mAnswerTimer->start(mPingTimeoutMs);
}

void MqttClient::closeConnection(const QString &reason, bool retry)
{
    const bool wasOpen = mSessionOpen;
    mSessionOpen = false;
    ++mCloses;
    mPingTimer->stop();
    mAnswerTimer->stop();
    // The abort can emit disconnected at once; the flag keeps that from entering this method a
    // second time.
    mClosing = true;
    if (mSocket->state() != QAbstractSocket::UnconnectedState)
        mSocket->abort();
    mClosing = false;
    // The general "connection closed" does not overwrite a more precise error noted earlier.
    if (mLastError.isEmpty() || reason != QLatin1String("connection closed"))
        mLastError = reason;
    // One failure may be reported by more than one signal; with a retry already scheduled, the
    // later reports do not count as further failures.
    if (retry && mRunning && !mRetryTimer->isActive()) {
        ++mFailures;
        // The delay doubles from 2000 ms at the first failure to 32000 at the fifth, then stays at
        // 60000. Capping the shift at 6 keeps it from overflowing however long the broker is away.
        const int base = std::min(1000 << std::min(mFailures, 6), mMaxRetryDelayMs);
        // Scales a 32-bit random number to 0 to 499 ms without a division.
        const int jitter = int((quint64(QRandomGenerator::global()->generate()) * 500) >> 32);
        mRetryTimer->start(base + jitter);
    }
    // Failed attempts are reported even if no session was open, while a requested stop is reported
    // only if one was. The signal comes last, so a slot can still cancel the retry scheduled
    // above.
    if (retry || wasOpen)
        emit disconnected(reason);
}
