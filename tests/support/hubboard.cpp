/*
 * Answers provisioning requests on the pseudo-terminal link and acts as a TLS server on the relay
 * link, both from the same identity, secret and tool list. The request hook set in the constructor
 * hands payloads that start with 160 to answerProvision(). joinRelay() opens the socket;
 * onRelayReadable() first reads the relay's text line, then sets up TLS and queues ciphertext in
 * mCipherIn, and pumpTls() drives the handshake and decryption from that queue. Decrypted bytes go
 * to the simulator, whose output returns through sendPlain(). Identity and tools are read when TLS
 * is set up, so later changes count from the next join.
 */
#include "hubboard.h"

#include "friendids.h"
#include "hubidentity.h"
#include "relaykeys.h"
#include "simpeer.h"
#include "virtualkelb.h"

#include <QtCore/QCryptographicHash>
#include <QtCore/QRandomGenerator>
#include <QtNetwork/QTcpSocket>

#include <algorithm>
#include <cstring>

#include <mbedtls/ctr_drbg.h>
#include <mbedtls/entropy.h>
#include <mbedtls/pk.h>
#include <mbedtls/ssl.h>
#include <mbedtls/x509_crt.h>

namespace {

constexpr quint8 kHubProvision = 160;

// Big-endian, low 16 bits only: 500 becomes 01 F4.
QByteArray u16(int v)
{
    QByteArray out;
    out.append(char(quint8(v >> 8)));
    out.append(char(quint8(v)));
    return out;
}

// Inverse of u16(): 01 F4 gives 500. The caller checks that at + 1 is inside b. The casts keep
// bytes from 0x80 up from turning negative.
int u16At(const QByteArray &b, int at)
{
    return (quint8(b.at(at)) << 8) | quint8(b.at(at + 1));
}

// mbedTLS parses PEM only when the given length includes a closing NUL; the one QByteArray keeps
// behind its data is not part of size().
QByteArray nulTerminated(QByteArray pem)
{
    if (!pem.endsWith('\0')) {
        pem.append('\0');
    }
    return pem;
}

}

// The board's TLS server state over the relay socket.
struct HubBoard::Tls
{
    mbedtls_entropy_context entropy;
    mbedtls_ctr_drbg_context drbg;
    mbedtls_ssl_config conf;
    mbedtls_ssl_context ssl;
    mbedtls_x509_crt own;
    mbedtls_x509_crt allowed;
    mbedtls_pk_context key;
    bool handshakeDone = false;
    bool failed = false;

    // Every context is initialised here, so the destructor can free them all even when set-up
    // stopped halfway.
    Tls()
    {
        mbedtls_entropy_init(&entropy);
        mbedtls_ctr_drbg_init(&drbg);
        mbedtls_ssl_config_init(&conf);
        mbedtls_ssl_init(&ssl);
        mbedtls_x509_crt_init(&own);
        mbedtls_x509_crt_init(&allowed);
        mbedtls_pk_init(&key);
    }
    ~Tls()
    {
        // ssl points to conf, and conf to the certificates, key and random generator, so the users
        // go before what they use.
        mbedtls_ssl_free(&ssl);
        mbedtls_ssl_config_free(&conf);
        mbedtls_x509_crt_free(&own);
        mbedtls_x509_crt_free(&allowed);
        mbedtls_pk_free(&key);
        mbedtls_ctr_drbg_free(&drbg);
        mbedtls_entropy_free(&entropy);
    }
};

HubBoard::HubBoard(QObject *parent)
    : QObject(parent)
    , mPeer(new SimPeer(this))
    , mKelb(new VirtualKelb(this))
{
    regenerateIdentity();
    secret.resize(32);
    for (char &c : secret) {
        c = char(QRandomGenerator::global()->bounded(256));
    }
    mPeer->setRequestHook([this](const QByteArray &payload, QList<QByteArray> &replies) {
        if (payload.isEmpty() || quint8(payload.at(0)) != kHubProvision) {
            return false;
        }
        provisionRequests.append(payload);
        answerProvision(payload.mid(1), replies);
        // Claims the payload even when answerProvision() had no answer, so an unknown sub-command
        // stays unanswered.
        return true;
    });
    connect(mKelb, &VirtualKelb::dataToSend, this, [this](QByteArray data) { sendPlain(data); });
}

HubBoard::~HubBoard() = default;

bool HubBoard::openPty()
{
    return mPeer->openPty();
}

QString HubBoard::ptyName() const
{
    return mPeer->ptyName();
}

QByteArray HubBoard::fingerprint() const
{
    return hubCertFingerprint(certPem);
}

void HubBoard::regenerateIdentity()
{
    QByteArray cert;
    QByteArray key;
    HubIdentity::makeKeyAndCert(QStringLiteral("kelb-board"), &cert, &key);
    cert.chop(1);
    certPem = cert;
    mKeyPem = key;
}

QByteArray HubBoard::boardSide()
{
    return QByteArray::fromHex("b0a2d0b0a2d0b0a2");
}

// req starts at the sub-command byte. A reply is 160, the sub-command and its data, often led by a
// 1 or 0 for success; empty or unknown requests return false and add no reply.
bool HubBoard::answerProvision(const QByteArray &req, QList<QByteArray> &replies)
{
    if (req.isEmpty()) {
        return false;
    }
    const quint8 sub = quint8(req.at(0));
    const char id = hasIdentity ? 1 : 0;
    QByteArray r(1, char(sub));
    switch (sub) {
    case 0:
        r += QByteArray(1, id) + QByteArray(1, id) + char(quint8(tools.size())) + QByteArray(1, id)
            + QByteArray(32, '\0');
        break;
    case 1:
        if (generateWorks) {
            regenerateIdentity();
            hasIdentity = true;
        }
        r += char(generateWorks ? 1 : 0);
        break;
    case 2: {
        if (req.size() < 3 || !hasIdentity) {
            r += char(0);
            break;
        }
        const int asked = u16At(req, 1);
        certOffsetsAsked.append(asked);
        const QByteArray cert = certOverride.isEmpty() ? certPem : certOverride;
        // An override changes only the offset reported, not the data sent. mid() gives what is
        // left: with 1200 bytes and chunks of 500, offsets 0, 500 and 1000 yield 500, 500 and 200
        // bytes.
        const int offset = (asked > 0 && certOffsetOverride >= 0) ? certOffsetOverride : asked;
        r += char(1) + u16(offset) + u16(int(cert.size())) + cert.mid(asked, certChunk);
        break;
    }
    case 5:
        r += char(1) + secret;
        break;
    case 3:
    case 9: {
        // Sub-commands 3 and 9 differ only in the isFriend flag stored. Five bytes come before the
        // data: sub-command, offset and total length. A full list refuses every chunk, even of a
        // certificate already on it.
        if (req.size() < 5 || tools.size() >= maxTools) {
            r += char(0);
            break;
        }
        const int offset = u16At(req, 1);
        const int total = u16At(req, 3);
        // Cutting back to offset lets a chunk be sent again: with 700 bytes held and offset 500,
        // the last 200 are replaced.
        mIncomingCert.truncate(offset);
        mIncomingCert.append(req.mid(5));
        int accepted = int(mIncomingCert.size());
        if (!ackScript.isEmpty()) {
            accepted = ackScript.takeFirst();
            // Keeps no more than was acknowledged, so the sender has to go on from that count.
            mIncomingCert.truncate(accepted);
        }
        if (accepted >= total) {
            const QByteArray fp = hubCertFingerprint(mIncomingCert);
            bool found = false;
            // Compared by fingerprint, so giving the same certificate twice leaves one entry, with
            // its first isFriend flag.
            for (Tool &t : tools) {
                if (hubCertFingerprint(t.certPem) == fp) {
                    found = true;
                }
            }
            if (!found) {
                tools.append({sub == 9, mIncomingCert});
            }
            mIncomingCert.clear();
        }
        r += char(1) + u16(accepted);
        break;
    }
    case 7:
        // Refusal code 5 answers 160, 7, 0, 1, 5; acceptance answers 160, 7, 1, 1.
        if (crashKeyRefusal != 0) {
            r += QByteArray::fromHex("0001") + char(crashKeyRefusal);
        } else {
            r += QByteArray::fromHex("0101");
        }
        break;
    case 10:
        r += char(quint8(tools.size()));
        for (const Tool &t : std::as_const(tools)) {
            r += char(t.isFriend ? 1 : 0) + hubCertFingerprint(t.certPem);
        }
        break;
    case 11: {
        const QByteArray fp = req.mid(1);
        bool removed = false;
        for (qsizetype i = 0; i < tools.size(); i++) {
            if (hubCertFingerprint(tools.at(i).certPem) == fp) {
                tools.removeAt(i);
                removed = true;
                break;
            }
        }
        r += char(removed ? 1 : 0);
        break;
    }
    default:
        return false;
    }
    replies.append(QByteArray(1, char(kHubProvision)) + r);
    return true;
}

bool HubBoard::joinRelay(const QString &host, quint16 port)
{
    // State from an earlier join is dropped, so this can be called again. Connecting blocks for up
    // to five seconds, and true means only that the request was written: the relay's answer and
    // the handshake follow through signals, ending in secured().
    delete mRelay;
    mTls.reset();
    mJoined = false;
    mLine.clear();
    mCipherIn.clear();
    mRelay = new QTcpSocket(this);
    connect(mRelay, &QTcpSocket::readyRead, this, &HubBoard::onRelayReadable);
    mRelay->connectToHost(host, port);
    if (!mRelay->waitForConnected(5000)) {
        return false;
    }
    mRelay->write(hubRelayRequest(hubRelayToken(secret), boardSide()));
    return true;
}

bool HubBoard::isSecure() const
{
    return mTls && mTls->handshakeDone;
}

void HubBoard::onRelayReadable()
{
    QByteArray bytes = mRelay->readAll();
    if (!mJoined) {
        // Taken byte by byte, because TLS data may follow the line in the same read: after the
        // newline, what is left in bytes is ciphertext.
        while (!bytes.isEmpty() && !mJoined) {
            const char c = bytes.at(0);
            bytes.remove(0, 1);
            if (c == '\n') {
                if (mLine != "ok") {
                    mRelay->abort();
                    return;
                }
                mJoined = true;
            } else {
                mLine.append(c);
            }
        }
        if (!mJoined) {
            return;
        }
        mTls = std::make_unique<Tls>();
        Tls &t = *mTls;
        const QByteArray cert = nulTerminated(certPem);
        const QByteArray key = nulTerminated(mKeyPem);
        bool ok = mbedtls_ctr_drbg_seed(&t.drbg, mbedtls_entropy_func, &t.entropy, nullptr, 0) == 0
            && mbedtls_x509_crt_parse(&t.own, reinterpret_cast<const unsigned char *>(cert.constData()),
                                      size_t(cert.size()))
                == 0
            && mbedtls_pk_parse_key(&t.key, reinterpret_cast<const unsigned char *>(key.constData()),
                                    size_t(key.size()), nullptr, 0)
                == 0;
        for (const Tool &tool : std::as_const(tools)) {
            const QByteArray pem = nulTerminated(tool.certPem);
            mbedtls_x509_crt_parse(&t.allowed, reinterpret_cast<const unsigned char *>(pem.constData()),
                                   size_t(pem.size()));
        }
        ok = ok
            && mbedtls_ssl_config_defaults(&t.conf, MBEDTLS_SSL_IS_SERVER, MBEDTLS_SSL_TRANSPORT_STREAM,
                                           MBEDTLS_SSL_PRESET_DEFAULT)
                == 0;
        if (ok) {
            mbedtls_ssl_conf_rng(&t.conf, mbedtls_ctr_drbg_random, &t.drbg);
            // The listed certificates are the trust anchors, and with REQUIRED a client that
            // presents none, or one they do not vouch for, fails the handshake.
            mbedtls_ssl_conf_ca_chain(&t.conf, &t.allowed, nullptr);
            mbedtls_ssl_conf_authmode(&t.conf, MBEDTLS_SSL_VERIFY_REQUIRED);
            ok = mbedtls_ssl_conf_own_cert(&t.conf, &t.own, &t.key) == 0 && mbedtls_ssl_setup(&t.ssl, &t.conf) == 0;
        }
        if (!ok) {
            qWarning("hub board: could not set TLS up");
            mRelay->abort();
            return;
        }
        mbedtls_ssl_set_bio(
            &t.ssl, this,
            [](void *ctx, const unsigned char *buf, size_t len) -> int {
                auto *self = static_cast<HubBoard *>(ctx);
                if (!self->mRelay || self->mRelay->state() != QAbstractSocket::ConnectedState) {
                    return MBEDTLS_ERR_SSL_CONN_EOF;
                }
                return int(self->mRelay->write(reinterpret_cast<const char *>(buf), qint64(len)));
            },
            [](void *ctx, unsigned char *buf, size_t len) -> int {
                auto *self = static_cast<HubBoard *>(ctx);
                if (self->mCipherIn.isEmpty()) {
                    // Tells mbedTLS to stop and be called again; pumpTls() returns and resumes
                    // when more bytes arrive.
                    return MBEDTLS_ERR_SSL_WANT_READ;
                }
                const int n = int(std::min<qsizetype>(qsizetype(len), self->mCipherIn.size()));
                std::memcpy(buf, self->mCipherIn.constData(), size_t(n));
                self->mCipherIn.remove(0, n);
                return n;
            },
            nullptr);
    }
    mCipherIn.append(bytes);
    pumpTls();
}

void HubBoard::pumpTls()
{
    if (!mTls || mTls->failed) {
        return;
    }
    Tls &t = *mTls;
    if (!t.handshakeDone) {
        const int rc = mbedtls_ssl_handshake(&t.ssl);
        if (rc == MBEDTLS_ERR_SSL_WANT_READ || rc == MBEDTLS_ERR_SSL_WANT_WRITE) {
            return;
        }
        if (rc != 0) {
            t.failed = true;
            // Any alert mbedTLS wrote during the failed handshake is pushed out before the
            // connection closes.
            mRelay->flush();
            mRelay->disconnectFromHost();
            return;
        }
        t.handshakeDone = true;
        emit secured();
    }
    // Reached straight from the handshake, since the client's first data may have come with its
    // last handshake bytes. Reading goes on until the queue runs dry, because no further signal
    // comes for bytes already in mCipherIn.
    unsigned char buf[4096];
    for (;;) {
        const int n = mbedtls_ssl_read(&t.ssl, buf, sizeof(buf));
        if (n <= 0) {
            if (n != MBEDTLS_ERR_SSL_WANT_READ && n != MBEDTLS_ERR_SSL_WANT_WRITE) {
                mRelay->disconnectFromHost();
            }
            return;
        }
        const QByteArray plain(reinterpret_cast<const char *>(buf), n);
        plainCount += n;
        if (keepPlain) {
            plainReceived.append(plain);
        }
        emit plainBytes(plain);
        if (feedSimulator) {
            mKelb->processData(plain);
        }
    }
}

void HubBoard::sendPlain(const QByteArray &bytes)
{
    if (!isSecure()) {
        return;
    }
    qsizetype done = 0;
    // One call may take only part, at most one TLS record, so the loop goes on from done.
    while (done < bytes.size()) {
        const int n = mbedtls_ssl_write(&mTls->ssl, reinterpret_cast<const unsigned char *>(bytes.constData() + done),
                                        size_t(bytes.size() - done));
        if (n <= 0) {
            return;
        }
        done += n;
    }
}
