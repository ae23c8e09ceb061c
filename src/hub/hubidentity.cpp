/*
 * Reads this installation's key and certificate from the hub folder, or makes a new pair with Mbed
 * TLS and stores it. Loading takes the folder's lock, tries the files, and goes on to generating
 * when they are missing or do not parse, but not when they exist and had to be left alone. A new
 * certificate is first written by the library, then taken apart and signed again by the DER
 * helpers before it becomes PEM. The pair in memory ends with a NUL byte, which the parser needs
 * and the file writer removes.
 */
#include "hubidentity.h"

#include "friendids.h"
#include "ownerfiles.h"
#include "regularfile.h"
#include "settingsfolder.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QLockFile>
#include <QtCore/QLoggingCategory>
#include <QtCore/QRegularExpression>
#include <QtCore/QSaveFile>
#include <QtCore/QStandardPaths>
#include <QtCore/QSysInfo>

#include <mbedtls/ctr_drbg.h>
#include <mbedtls/ecp.h>
#include <mbedtls/entropy.h>
#include <mbedtls/pem.h>
#include <mbedtls/pk.h>
#include <mbedtls/x509_crt.h>

#include <QtCore/QCryptographicHash>

namespace {

// One buffer of this size holds the key's PEM, the certificate's DER and the certificate's PEM in
// turn; the writers fail rather than run past it.
constexpr int kPemBufferLen = 4096;
constexpr int kSerialLen = 16;
constexpr int kMaxSubjectLen = 48;
// Exactly 22 bytes: the generator's personalization for this use.
constexpr char kPersonalization[] = "fernwick hub identity1";
// sizeof counts the terminating NUL, so one is taken off here and again where the generator is
// seeded.
static_assert(sizeof(kPersonalization) - 1 == 22);

// ecdsa-with-SHA256 as an AlgorithmIdentifier without parameters: an ECDSA
// signature algorithm carries none, and strict readers refuse the NULL that
// the certificate writer puts there.
const QByteArray kEcdsaSha256Alg = QByteArray::fromHex("300a06082a8648ce3d040302");

// Lengths below 128 are a single byte. Longer ones are a byte with the top bit set and the number
// of digits, then the digits, highest first: 300 becomes 82 01 2C.
QByteArray derLength(qsizetype n)
{
    if (n < 0x80) {
        return QByteArray(1, char(n));
    }
    QByteArray digits;
    while (n > 0) {
        digits.prepend(char(n & 0xFF));
        n >>= 8;
    }
    return char(0x80 | digits.size()) + digits;
}

QByteArray derItem(char tag, const QByteArray &content)
{
    return tag + derLength(content.size()) + content;
}

// The DER item at pos (tag, length, content), or an empty one when the bytes
// do not hold a whole item there; *next is set past it.
QByteArray derTake(const QByteArray &der, qsizetype pos, qsizetype *contentStart, qsizetype *next)
{
    if (pos + 2 > der.size()) {
        return QByteArray();
    }
    qsizetype len = quint8(der.at(pos + 1));
    qsizetype at = pos + 2;
    if (len & 0x80) {
        const int count = int(len & 0x7F);
        // A count of 0 would be the indefinite form, which DER does not allow. At most three
        // length bytes keep the length under 16 MiB, so the additions below cannot overflow.
        if (count < 1 || count > 3 || at + count > der.size()) {
            return QByteArray();
        }
        len = 0;
        for (int i = 0; i < count; ++i) {
            len = (len << 8) | quint8(der.at(at + i));
        }
        at += count;
    }
    if (at + len > der.size()) {
        return QByteArray();
    }
    *contentStart = at;
    *next = at + len;
    // The result includes the tag and length bytes, so it can be copied as it is; contentStart
    // points past them for a caller that steps inside.
    return der.mid(pos, at + len - pos);
}

// The certificate again with both signature algorithm fields written without
// parameters, its to-be-signed part signed anew with the key.
QByteArray withoutAlgorithmParameters(const QByteArray &cert, mbedtls_pk_context *key, mbedtls_ctr_drbg_context *drbg)
{
    qsizetype content = 0;
    qsizetype end = 0;
    // The input must be exactly one item: bytes after it are refused, as is the empty array passed
    // in when the certificate writer failed.
    if (derTake(cert, 0, &content, &end).isEmpty() || end != cert.size()) {
        return QByteArray();
    }
    qsizetype tbsContent = 0;
    qsizetype tbsEnd = 0;
    if (derTake(cert, content, &tbsContent, &tbsEnd).isEmpty()) {
        return QByteArray();
    }
    // version [0], serial number, then the signature algorithm
    qsizetype pos = tbsContent;
    qsizetype itemContent = 0;
    qsizetype itemEnd = 0;
    // The inner items have varying lengths, so the algorithm field is found by stepping over the
    // two before it.
    for (int i = 0; i < 2; ++i) {
        if (derTake(cert, pos, &itemContent, &itemEnd).isEmpty()) {
            return QByteArray();
        }
        pos = itemEnd;
    }
    const qsizetype algStart = pos;
    if (derTake(cert, algStart, &itemContent, &itemEnd).isEmpty() || itemEnd > tbsEnd) {
        return QByteArray();
    }
    // The outer header is built anew because the content gets shorter when the NULL's two bytes
    // go; the old length would reach past the end. Everything before and after the algorithm field
    // is copied unchanged.
    const QByteArray tbs = derItem(
        0x30, cert.mid(tbsContent, algStart - tbsContent) + kEcdsaSha256Alg + cert.mid(itemEnd, tbsEnd - itemEnd));

    // The signature covers the whole to-be-signed item, header included. Its bytes have changed,
    // so the writer's own signature no longer fits and is dropped.
    const QByteArray hash = QCryptographicHash::hash(tbs, QCryptographicHash::Sha256);
    unsigned char sig[MBEDTLS_PK_SIGNATURE_MAX_SIZE];
    size_t sigLen = 0;
    if (mbedtls_pk_sign(key, MBEDTLS_MD_SHA256, reinterpret_cast<const unsigned char *>(hash.constData()),
                        size_t(hash.size()), sig, &sigLen, mbedtls_ctr_drbg_random, drbg)
        != 0) {
        return QByteArray();
    }
    // A BIT STRING begins with the number of unused bits in its last byte; a signature is whole
    // bytes, so that is 0.
    const QByteArray bits
        = derItem(0x03, QByteArray(1, '\0') + QByteArray(reinterpret_cast<const char *>(sig), qsizetype(sigLen)));
    return derItem(0x30, tbs + kEcdsaSha256Alg + bits);
}

// One function shared by all instances, made at first use, so it does not depend on the order in
// which static objects are set up.
std::function<QString()> &hostNameSource()
{
    static std::function<QString()> source;
    return source;
}

QString hostName()
{
    return hostNameSource() ? hostNameSource()() : QSysInfo::machineHostName();
}

// By the library that made it: Qt's certificate class would start its TLS
// backend, which the window then loads and sets up at start-up only for its
// connection screen to list the paired devices.
bool certParses(QByteArray pem)
{
    // Mbed TLS recognises PEM by a final NUL that is counted in the length; without it the text
    // would be taken for DER and fail.
    if (!pem.endsWith('\0')) {
        pem.append('\0');
    }
    mbedtls_x509_crt crt;
    mbedtls_x509_crt_init(&crt);
    // The marker is required because the parser would accept plain DER as well. The parser returns
    // a positive number when some certificates of a text failed, so just 0 passes.
    const bool ok = pem.contains("-----BEGIN CERTIFICATE-----")
        && mbedtls_x509_crt_parse(&crt, reinterpret_cast<const unsigned char *>(pem.constData()), size_t(pem.size()))
            == 0;
    mbedtls_x509_crt_free(&crt);
    return ok;
}

// Reads a whole certificate or key; false when it cannot be opened, is no
// regular file, or is larger than any PEM file of ours.
bool readWhole(const QString &path, QByteArray *out)
{
    return RegularFile::read(path, 1024 * 1024, out, nullptr);
}

// Initialises every context up front, so that each early return in makeKeyAndCert frees them all,
// including those not used yet. The writer keeps pointers to the key, so the key is freed after
// it. Copying is disabled because two copies would free the same memory.
struct MbedContexts
{
    mbedtls_entropy_context entropy;
    mbedtls_ctr_drbg_context drbg;
    mbedtls_pk_context key;
    mbedtls_x509write_cert writer;
    mbedtls_mpi serial;

    MbedContexts()
    {
        mbedtls_entropy_init(&entropy);
        mbedtls_ctr_drbg_init(&drbg);
        mbedtls_pk_init(&key);
        mbedtls_x509write_crt_init(&writer);
        mbedtls_mpi_init(&serial);
    }
    ~MbedContexts()
    {
        mbedtls_mpi_free(&serial);
        mbedtls_x509write_crt_free(&writer);
        mbedtls_pk_free(&key);
        mbedtls_ctr_drbg_free(&drbg);
        mbedtls_entropy_free(&entropy);
    }
    MbedContexts(const MbedContexts &) = delete;
    MbedContexts &operator=(const MbedContexts &) = delete;
};

}

HubIdentity::HubIdentity(QObject *parent)
    : QObject(parent)
{
}

HubIdentity::~HubIdentity()
{
    wipeBytes(keyPem);
}

QString HubIdentity::hubDataDir()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation) + QStringLiteral("/hub");
}

QString HubIdentity::certPath()
{
    return hubDataDir() + QStringLiteral("/tool_cert.pem");
}

QString HubIdentity::keyPath()
{
    return hubDataDir() + QStringLiteral("/tool_key.pem");
}

void HubIdentity::setHostNameSource(std::function<QString()> source)
{
    hostNameSource() = std::move(source);
}

QString HubIdentity::subjectNameFor(const QString &name)
{
    // "Lab PC/2" becomes "Lab-PC-2". The replacement also removes commas and equals signs, which
    // separate the parts of a subject name, and leaves one byte per character, so the cut cannot
    // split one.
    QString s = name.isEmpty() ? QStringLiteral("kelb-tool") : name;
    static const QRegularExpression outside(QStringLiteral("[^A-Za-z0-9_.-]"));
    s.replace(outside, QStringLiteral("-"));
    return s.left(kMaxSubjectLen);
}

bool HubIdentity::keyParses(const QByteArray &keyPemText)
{
    // The parser needs the final NUL, so it is added to a working copy, which holds the private
    // key and is wiped before returning.
    QByteArray pem = keyPemText;
    if (!pem.endsWith('\0')) {
        pem.append('\0');
    }
    mbedtls_pk_context pk;
    mbedtls_pk_init(&pk);
    // Parsing alone is not enough: an RSA key would parse too, and the type test refuses it.
    const bool ok = mbedtls_pk_parse_key(&pk, reinterpret_cast<const unsigned char *>(pem.constData()),
                                         size_t(pem.size()), nullptr, 0)
            == 0
        && mbedtls_pk_get_type(&pk) == MBEDTLS_PK_ECKEY;
    mbedtls_pk_free(&pk);
    wipeBytes(pem);
    return ok;
}

bool HubIdentity::load()
{
    // Instances started together on a fresh installation would each make an
    // identity of their own, and all but the last written would be lost
    // with what was paired to them: the identity is read, or made, by one
    // instance at a time.
    std::unique_ptr<QLockFile> lock = lockFiles();
    if (!lock) {
        return false;
    }
    // An instance that waited for the lock finds here the files the earlier one made, and uses
    // them instead of making its own.
    if (readFiles()) {
        return true;
    }
    if (mReadBlocked || !lock->isLocked()) {
        // Files that exist but cannot be read are the user's to fix;
        // replacing them would lose every pairing made with them.
        return false;
    }
    // The lock is held until the pointer is destroyed on return, so it covers the writing as well.
    return generate();
}

// Unlike load, this replaces files whatever their state, so it needs a lock that is really held.
// The old pair leaves memory first: when generating fails, the object is unusable until a later
// load or regenerate succeeds.
bool HubIdentity::regenerate()
{
    std::unique_ptr<QLockFile> lock = lockFiles();
    if (!lock || !lock->isLocked()) {
        return false;
    }
    certPem.clear();
    wipeBytes(keyPem);
    return generate();
}

std::unique_ptr<QLockFile> HubIdentity::lockFiles()
{
    const QString dir = hubDataDir();
    if (!ensureOwnerOnlyDir(dir)) {
        // A folder that cannot be made cannot hold an identity either; one
        // that exists read-only may still be read.
        if (!QFileInfo(dir).isDir()) {
            qWarning().noquote()
                << QStringLiteral("hub identity: could not create %1: %2").arg(dir, SettingsFolder::writeProblem(dir));
            return nullptr;
        }
    }
    // Callers must test isLocked() as well as the pointer, since some of the returns below hand
    // back a lock that was not obtained.
    auto lock = std::make_unique<QLockFile>(dir + QStringLiteral("/identity.lock"));
    if (lock->tryLock(kLockWaitMs)) {
        return lock;
    }
    if (lock->error() == QLockFile::PermissionError) {
        // Unlocked, only reading is safe.
        return lock;
    }
    if (lock->error() == QLockFile::LockFailedError) {
        qWarning().noquote() << "hub identity: another instance of the program has held" << dir
                             << "for too long; try again once it has started";
        return nullptr;
    }
    // The lock file itself could not be written (a full disk): nobody holds
    // it, and the folder's own reason says what to fix. Reading what is
    // there is as safe as in a folder that takes no lock.
    const QString reason = SettingsFolder::writeProblem(dir);
    qWarning().noquote() << QStringLiteral("hub identity: could not write in %1: %2; free some space on its disk (or "
                                           "make it writable) and start the program again")
                                .arg(dir,
                                     reason.isEmpty() ? QStringLiteral("its lock file could not be made") : reason);
    return lock;
}

QString HubIdentity::fingerprintText() const
{
    const QByteArray fp = hubCertFingerprint(certPem);
    return fp.isEmpty() ? QString() : fingerprintToText(fp);
}

bool HubIdentity::readFiles()
{
    // Reset on every call, so the flag describes the latest read and an earlier refusal does not
    // keep load from generating.
    mReadBlocked = false;
    const QString cp = certPath();
    const QString kp = keyPath();
    const bool certExists = QFileInfo::exists(cp);
    const bool keyExists = QFileInfo::exists(kp);
    // One file without the other is no identity. The flag stays false, so load then makes a new
    // pair.
    if (!certExists || !keyExists) {
        return false;
    }
    // Checked before the key is read. The certificate gets no such check, as it holds nothing
    // secret.
    if (!isOwnerOnlyFile(kp)) {
        qWarning().noquote() << "hub identity:" << kp
                             << "may be read by others; it is left alone until it is owner-only (chmod 600)";
        mReadBlocked = true;
        return false;
    }
    QByteArray cert;
    QByteArray key;
    if (!readWhole(cp, &cert) || !readWhole(kp, &key)) {
        qWarning().noquote() << "hub identity: could not read" << cp << "or" << kp << "-- leaving them alone";
        mReadBlocked = true;
        wipeBytes(key);
        return false;
    }
    if (!cert.endsWith('\0')) {
        cert.append('\0');
    }
    if (!key.endsWith('\0')) {
        key.append('\0');
    }
    // A file that was read but does not parse leaves mReadBlocked false, which is what lets load
    // go on to generate.
    if (!certParses(cert)) {
        qWarning().noquote() << "hub identity: the stored certificate did not parse, generating a new one -- "
                                "paired devices will have to be paired again";
        wipeBytes(key);
        return false;
    }
    if (!keyParses(key)) {
        qWarning().noquote() << "hub identity: the stored key did not parse, generating a new one -- "
                                "paired devices will have to be paired again";
        wipeBytes(key);
        return false;
    }
    // The members change only once both files have passed, so a failed read keeps the pair that
    // was in memory.
    certPem = cert;
    wipeBytes(keyPem);
    keyPem = key;
    wipeBytes(key);
    return true;
}

// Seeds the generator, makes the key, fills in the certificate and turns both into PEM. The two
// outputs are set together at the end, so a failure leaves the caller's arrays as they were.
bool HubIdentity::makeKeyAndCert(const QString &commonName, QByteArray *certOut, QByteArray *keyOut)
{
    MbedContexts c;
    if (mbedtls_ctr_drbg_seed(&c.drbg, mbedtls_entropy_func, &c.entropy,
                              reinterpret_cast<const unsigned char *>(kPersonalization), sizeof(kPersonalization) - 1)
        != 0) {
        qWarning().noquote() << "hub identity: could not seed the random generator";
        return false;
    }
    if (mbedtls_pk_setup(&c.key, mbedtls_pk_info_from_type(MBEDTLS_PK_ECKEY)) != 0) {
        return false;
    }
    if (mbedtls_ecp_gen_key(MBEDTLS_ECP_DP_SECP256R1, mbedtls_pk_ec(c.key), mbedtls_ctr_drbg_random, &c.drbg) != 0) {
        qWarning().noquote() << "hub identity: key generation failed";
        return false;
    }

    const QByteArray subject = QByteArray("CN=") + commonName.toUtf8();
    unsigned char serial[kSerialLen];
    if (mbedtls_ctr_drbg_random(&c.drbg, serial, sizeof(serial)) != 0) {
        return false;
    }
    // Clearing the top bit keeps the number positive in DER, and setting the lowest makes the
    // first byte non-zero, so the serial is always 16 bytes long: a first byte of 80 becomes 01,
    // and FF becomes 7F.
    serial[0] = (serial[0] & 0x7E) | 0x01;

    mbedtls_x509write_crt_set_version(&c.writer, MBEDTLS_X509_CRT_VERSION_3);
    mbedtls_x509write_crt_set_md_alg(&c.writer, MBEDTLS_MD_SHA256);
    // The same key and name serve as subject and issuer, which makes the certificate self-signed.
    mbedtls_x509write_crt_set_subject_key(&c.writer, &c.key);
    mbedtls_x509write_crt_set_issuer_key(&c.writer, &c.key);
    // The chain stops at the first call that fails. The basic constraints say that this is not a
    // CA; -1 leaves out the path length.
    if (mbedtls_x509write_crt_set_subject_name(&c.writer, subject.constData()) != 0
        || mbedtls_x509write_crt_set_issuer_name(&c.writer, subject.constData()) != 0
        || mbedtls_mpi_read_binary(&c.serial, serial, sizeof(serial)) != 0
        || mbedtls_x509write_crt_set_serial(&c.writer, &c.serial) != 0
        || mbedtls_x509write_crt_set_validity(&c.writer, "19700101000000", "20991231235959") != 0
        || mbedtls_x509write_crt_set_basic_constraints(&c.writer, 0, -1) != 0) {
        return false;
    }

    QByteArray buffer(kPemBufferLen, '\0');
    auto *buf = reinterpret_cast<unsigned char *>(buffer.data());
    bool ok = mbedtls_pk_write_key_pem(&c.key, buf, size_t(buffer.size())) == 0;
    QByteArray key;
    if (ok) {
        // Building from a C string stops at the first NUL and drops the rest of the buffer; one
        // NUL is then added as part of the data.
        key = QByteArray(buffer.constData()) + '\0';
        std::fill(buffer.begin(), buffer.end(), '\0');
        // The writer fills the buffer from its end.
        const int len
            = mbedtls_x509write_crt_der(&c.writer, buf, size_t(buffer.size()), mbedtls_ctr_drbg_random, &c.drbg);
        // With 400 bytes written, the certificate is at offsets 3696 to 4095. A length of 0 or
        // less passes an empty array on, which comes back empty, so the single test of der below
        // covers both failures.
        const QByteArray der = withoutAlgorithmParameters(len > 0 ? buffer.right(len) : QByteArray(), &c.key, &c.drbg);
        std::fill(buffer.begin(), buffer.end(), '\0');
        size_t written = 0;
        ok = !der.isEmpty()
            && mbedtls_pem_write_buffer("-----BEGIN CERTIFICATE-----\n", "-----END CERTIFICATE-----\n",
                                        reinterpret_cast<const unsigned char *>(der.constData()), size_t(der.size()),
                                        buf, size_t(buffer.size()), &written)
                == 0;
    }
    if (ok) {
        *certOut = QByteArray(buffer.constData()) + '\0';
        *keyOut = key;
    }
    wipeBytes(buffer);
    wipeBytes(key);
    return ok;
}

bool HubIdentity::generate()
{
    QByteArray cert;
    QByteArray key;
    if (!makeKeyAndCert(subjectNameFor(hostName()), &cert, &key)) {
        return false;
    }
    // writeFiles takes its data from the members, so they are set before it runs.
    certPem = cert;
    wipeBytes(keyPem);
    keyPem = key;
    wipeBytes(key);
    // A pair that did not reach the disk would be gone at the next start, along with pairings made
    // with it, so it is not kept in memory either.
    if (!writeFiles()) {
        certPem.clear();
        wipeBytes(keyPem);
        return false;
    }
    return true;
}

bool HubIdentity::writeFiles()
{
    const QString dir = hubDataDir();
    if (!ensureOwnerOnlyDir(dir)) {
        qWarning().noquote() << "hub identity: could not create" << dir;
        return false;
    }
    QByteArray key = keyPem;
    if (key.endsWith('\0')) {
        key.chop(1);
    }
    QString error;
    const bool keyWritten = writeOwnerOnlyFile(keyPath(), key, &error);
    wipeBytes(key);
    if (!keyWritten) {
        qWarning().noquote() << "hub identity: could not write the key:" << error;
        return false;
    }
    QByteArray cert = certPem;
    if (cert.endsWith('\0')) {
        cert.chop(1);
    }
    // QSaveFile writes to a temporary file and puts it in place at commit, so a failed write
    // leaves an earlier certificate whole.
    QSaveFile f(certPath());
    if (!f.open(QIODevice::WriteOnly)) {
        qWarning().noquote() << "hub identity: could not write the certificate";
        return false;
    }
    if (f.write(cert) != cert.size() || !f.commit()) {
        return false;
    }
    return true;
}
