/*
 * Keeps a P-256 private key on disk and opens reports encrypted to its public half. The public key
 * and the recipient ID are computed from the key file whenever they are asked for, so that file is
 * the only stored state. Opening a report goes in a fixed order: check the header, find the entry
 * with this key's ID, combine the private key with the report's ephemeral point, derive a wrapping
 * key, unwrap the content key and decrypt the body. Each step needs the result of the one before,
 * and key buffers are zeroed once they have been used.
 */
#include "sealedreport.h"

#include "regularfile.h"
#include "relaykeys.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QCryptographicHash>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QStandardPaths>

#include <mbedtls/ctr_drbg.h>
#include <mbedtls/ecdh.h>
#include <mbedtls/ecp.h>
#include <mbedtls/entropy.h>
#include <mbedtls/gcm.h>
#include <mbedtls/platform_util.h>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// The label's 22 bytes, without the terminator, go into the key derivation, so any change to them
// gives another wrapping key.
static_assert(sizeof(kCrashSealLabel) - 1 == 22);

namespace {

constexpr char kMagic[] = "FWKRPT";
constexpr int kSealVersion = 1;
constexpr int kKeyLen = 32;
constexpr int kPointLen = 65;
constexpr int kNonceLen = 12;
constexpr int kTagLen = 16;
constexpr int kIdLen = 8;
// A recipient entry is its ID, the wrapped content key and the tag of that wrap: 8 + 32 + 16 = 56
// bytes.
constexpr int kEntryLen = kIdLen + kKeyLen + kTagLen;
// Magic 6, version 1, recipient count 1, ephemeral point 65 and nonce 12 add up to 85.
// unsealCrashReport reads these fields at literal offsets, which must change together with this
// number.
constexpr int kHeaderFixed = 85;
constexpr int kMinReport = kHeaderFixed + kTagLen;

void setError(QString *error, const QString &text)
{
    if (error) {
        *error = text;
    }
}

// Uses the library's zeroing call, which the compiler may not drop. data() detaches a shared array
// first, so the array should be the sole holder of its bytes when it is wiped.
void wipeReport(QByteArray &bytes)
{
    if (!bytes.isEmpty()) {
        mbedtls_platform_zeroize(bytes.data(), size_t(bytes.size()));
    }
    bytes.clear();
}

const unsigned char *ubytes(const QByteArray &b)
{
    return reinterpret_cast<const unsigned char *>(b.constData());
}

// Chosen for arrays that are not const: data() gives the array its own buffer, so the library can
// write through the pointer without changing a copy. The pointer holds until the array is next
// resized or assigned.
unsigned char *ubytes(QByteArray &b)
{
    return reinterpret_cast<unsigned char *>(b.data());
}

// The random generator of the seal code, freed with its scope.
struct SealRandom
{
    mbedtls_entropy_context entropy;
    mbedtls_ctr_drbg_context drbg;
    // Stays false when no entropy could be gathered; callers must test it before they draw from
    // drbg.
    bool seeded = false;

    SealRandom()
    {
        mbedtls_entropy_init(&entropy);
        mbedtls_ctr_drbg_init(&drbg);
        seeded = mbedtls_ctr_drbg_seed(&drbg, mbedtls_entropy_func, &entropy,
                                       reinterpret_cast<const unsigned char *>(kCrashSealLabel),
                                       sizeof(kCrashSealLabel) - 1)
            == 0;
    }
    ~SealRandom()
    {
        // The generator keeps a pointer to the entropy context, so it is freed first. The same
        // pointer is why the struct must not be copied.
        mbedtls_ctr_drbg_free(&drbg);
        mbedtls_entropy_free(&entropy);
    }
    SealRandom(const SealRandom &) = delete;
    SealRandom &operator=(const SealRandom &) = delete;
};

// The curve objects of one computation, freed with their scope.
struct Curve
{
    mbedtls_ecp_group grp;
    mbedtls_mpi d;
    mbedtls_mpi z;
    mbedtls_ecp_point q;

    Curve()
    {
        // Everything is initialised up front, so the destructor can free all of it wherever a
        // computation stops. Freeing d and z also zeroes the secret numbers they held.
        mbedtls_ecp_group_init(&grp);
        mbedtls_mpi_init(&d);
        mbedtls_mpi_init(&z);
        mbedtls_ecp_point_init(&q);
    }
    ~Curve()
    {
        mbedtls_ecp_point_free(&q);
        mbedtls_mpi_free(&z);
        mbedtls_mpi_free(&d);
        mbedtls_ecp_group_free(&grp);
    }
    Curve(const Curve &) = delete;
    Curve &operator=(const Curve &) = delete;
};

// Decrypts with AES-256-GCM and checks the tag over aad and cipher. The key must be 32 bytes, as
// the library reads 256 bits from it unasked. On failure the output is wiped and *plain stays as
// it was.
bool gcmDecrypt(const QByteArray &key, const QByteArray &nonce, const QByteArray &aad, const QByteArray &cipher,
                const QByteArray &tag, QByteArray *plain)
{
    mbedtls_gcm_context gcm;
    mbedtls_gcm_init(&gcm);
    QByteArray out(cipher.size(), '\0');
    bool ok = mbedtls_gcm_setkey(&gcm, MBEDTLS_CIPHER_ID_AES, ubytes(key), 256) == 0;
    if (ok) {
        ok = mbedtls_gcm_auth_decrypt(&gcm, size_t(cipher.size()), ubytes(nonce), size_t(nonce.size()), ubytes(aad),
                                      size_t(aad.size()), ubytes(tag), size_t(tag.size()), ubytes(cipher), ubytes(out))
            == 0;
    }
    mbedtls_gcm_free(&gcm);
    if (!ok) {
        wipeReport(out);
        return false;
    }
    *plain = out;
    return true;
}

}

QString crashOwnerKeyPath()
{
    // The folder depends on the application and organisation names, so these must be set before
    // the first call, or the key is looked for elsewhere.
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/crash_owner.key");
}

QString crashOwnerKeyLocation()
{
    const QString path = crashOwnerKeyPath();
    return QFileInfo::exists(path) ? path : QStringLiteral("nowhere yet");
}

bool ensureCrashOwnerKey(QString *error)
{
    const QString path = crashOwnerKeyPath();
    if (QFileInfo::exists(path)) {
        return true;
    }
    QDir().mkpath(QFileInfo(path).absolutePath());

    // Holds the private key in the clear, so every way out from here on wipes it.
    QByteArray scalar(kKeyLen, '\0');
    {
        SealRandom random;
        Curve c;
        bool ok = random.seeded && mbedtls_ecp_group_load(&c.grp, MBEDTLS_ECP_DP_SECP256R1) == 0
            && mbedtls_ecp_gen_keypair(&c.grp, &c.d, &c.q, mbedtls_ctr_drbg_random, &random.drbg) == 0
            && mbedtls_mpi_write_binary(&c.d, ubytes(scalar), size_t(kKeyLen)) == 0;
        if (!ok) {
            wipeReport(scalar);
            setError(error, QStringLiteral("Could not generate an owner key"));
            return false;
        }
    }

    // The key goes into a file that is owner-only from its creation (whatever
    // the umask), and is then linked into place, which never replaces a key
    // made meanwhile and never leaves a half-written one.
    QByteArray tmpl = QFile::encodeName(path + QStringLiteral(".XXXXXX"));
    const int fd = ::mkstemp(tmpl.data());
    if (fd < 0) {
        wipeReport(scalar);
        setError(error, QStringLiteral("Could not create %1").arg(path));
        return false;
    }
    if (::fchmod(fd, S_IRUSR | S_IWUSR) != 0) {
        ::close(fd);
        ::unlink(tmpl.constData());
        wipeReport(scalar);
        setError(error, QStringLiteral("Could not restrict the key file's permissions"));
        return false;
    }
    // A short write counts as failure, as a key of fewer than 32 bytes must not be linked into
    // place.
    const bool written = ::write(fd, scalar.constData(), size_t(kKeyLen)) == kKeyLen && ::fsync(fd) == 0;
    ::close(fd);
    wipeReport(scalar);
    // link fails with EEXIST when the path already exists. That counts as success, since another
    // run has made a key by then, and this one is dropped. The temporary name goes either way; a
    // linked key lives on under its final name.
    const bool linked
        = written && (::link(tmpl.constData(), QFile::encodeName(path).constData()) == 0 || errno == EEXIST);
    ::unlink(tmpl.constData());
    if (!linked) {
        setError(error, QStringLiteral("Could not create %1").arg(path));
        return false;
    }
    return true;
}

// Returns exactly 32 bytes or an empty array, so callers need only test for empty. They get the
// raw private key and have to wipe it.
QByteArray readCrashOwnerKey(QString *error)
{
    const QString path = crashOwnerKeyPath();
    const QFileInfo info(path);
    if (!info.exists()) {
        setError(error, QStringLiteral("No owner key. Create one with --crashOwnerKey."));
        return {};
    }
    // Any one of these bits is enough to refuse: mode 0640 fails for the group's read bit alone.
    const QFile::Permissions open
        = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ReadOther | QFileDevice::WriteOther;
    if (info.permissions() & open) {
        setError(error, QStringLiteral("%1 is readable by more than its owner; chmod 600 it").arg(path));
        return {};
    }
    if (const QString refusal = RegularFile::refusal(path); !refusal.isEmpty()) {
        setError(error, refusal);
        return {};
    }
    QByteArray key;
    QString why;
    // Only a reason that starts with "Could not" is reported as a read failure. Other failures
    // fall through to the size check, which then words the error.
    if (!RegularFile::read(path, kKeyLen, &key, &why) && why.startsWith(QLatin1String("Could not"))) {
        setError(error, QStringLiteral("Could not read %1").arg(path));
        return {};
    }
    if (key.size() != kKeyLen) {
        wipeReport(key);
        setError(error, QStringLiteral("%1 is not a 32-byte key").arg(path));
        return {};
    }
    return key;
}

QString crashOwnerPublicKey(QString *error)
{
    QByteArray key = readCrashOwnerKey(error);
    if (key.isEmpty()) {
        return {};
    }
    QByteArray point(kPointLen, '\0');
    size_t len = 0;
    bool ok = false;
    {
        SealRandom random;
        Curve c;
        // The chain stops at the first failure. check_privkey turns down zero and numbers not
        // below the curve's order, and the generator blinds the multiplication. The uncompressed
        // point is a format byte and two 32-byte coordinates, 65 in all, hence 130 hex digits.
        ok = random.seeded && mbedtls_ecp_group_load(&c.grp, MBEDTLS_ECP_DP_SECP256R1) == 0
            && mbedtls_mpi_read_binary(&c.d, ubytes(key), size_t(key.size())) == 0
            && mbedtls_ecp_check_privkey(&c.grp, &c.d) == 0
            && mbedtls_ecp_mul(&c.grp, &c.q, &c.d, &c.grp.G, mbedtls_ctr_drbg_random, &random.drbg) == 0
            && mbedtls_ecp_point_write_binary(&c.grp, &c.q, MBEDTLS_ECP_PF_UNCOMPRESSED, &len, ubytes(point),
                                              size_t(point.size()))
                == 0
            && len == size_t(kPointLen);
    }
    wipeReport(key);
    if (!ok) {
        setError(error, QStringLiteral("Could not derive the public key"));
        return {};
    }
    return QString::fromLatin1(point.toHex());
}

QString crashOwnerRecipientId(QString *error)
{
    const QString publicKey = crashOwnerPublicKey(error);
    if (publicKey.isEmpty()) {
        return {};
    }
    // The hash runs over the 65 binary bytes, not over their hex text.
    const QByteArray digest
        = QCryptographicHash::hash(QByteArray::fromHex(publicKey.toLatin1()), QCryptographicHash::Sha256);
    return QString::fromLatin1(digest.left(kIdLen).toHex());
}

QByteArray unsealCrashReport(const QByteArray &report, QString *error)
{
    // At least 101 bytes, so the fixed fields below can be read without further length checks.
    if (report.size() < kMinReport) {
        setError(error, QStringLiteral("Too short to be a sealed report"));
        return {};
    }
    if (report.left(6) != QByteArray(kMagic)) {
        setError(error, QStringLiteral("Not a sealed report: wrong magic"));
        return {};
    }
    const int version = quint8(report.at(6));
    if (version != kSealVersion) {
        setError(error, QStringLiteral("Seal version %1, this build understands %2").arg(version).arg(kSealVersion));
        return {};
    }
    const int count = quint8(report.at(7));
    const QByteArray ephemeral = report.mid(8, kPointLen);
    const QByteArray nonce = report.mid(73, kNonceLen);

    // Fails with the error already set when the key file is missing or refused.
    const QString ownId = crashOwnerRecipientId(error);
    if (ownId.isEmpty()) {
        return {};
    }
    const QByteArray ownIdBytes = QByteArray::fromHex(ownId.toLatin1());

    // The loop does not stop at a match, so a list cut short anywhere is refused. Should the ID
    // appear twice, the later entry is used.
    int matched = -1;
    for (int i = 0; i < count; i++) {
        const int at = kHeaderFixed + kEntryLen * i;
        if (report.size() < at + kEntryLen) {
            setError(error, QStringLiteral("Truncated recipient list"));
            return {};
        }
        if (report.mid(at, kIdLen) == ownIdBytes) {
            matched = at;
        }
    }
    if (matched < 0) {
        setError(error,
                 QStringLiteral("This key is not one of the %1 recipients (looked for %2)").arg(count).arg(ownId));
        return {};
    }

    QByteArray key = readCrashOwnerKey(error);
    if (key.isEmpty()) {
        return {};
    }
    QByteArray shared(kKeyLen, '\0');
    QString failure;
    {
        SealRandom random;
        Curve c;
        if (mbedtls_ecp_group_load(&c.grp, MBEDTLS_ECP_DP_SECP256R1) != 0) {
            failure = QStringLiteral("Could not load the curve");
        } else if (mbedtls_mpi_read_binary(&c.d, ubytes(key), size_t(key.size())) != 0
                   || mbedtls_ecp_check_privkey(&c.grp, &c.d) != 0) {
            // A scalar outside the curve's range is refused before it is used.
            failure = QStringLiteral("Could not read the owner key");
        } else if (mbedtls_ecp_point_read_binary(&c.grp, &c.q, ubytes(ephemeral), size_t(ephemeral.size())) != 0
                   || mbedtls_ecp_check_pubkey(&c.grp, &c.q) != 0) {
            // The point comes from the report, so it must prove to lie on the curve before the
            // private key is multiplied with it.
            failure = QStringLiteral("The ephemeral key in the report is not a point on the curve");
        } else if (!random.seeded) {
            failure = QStringLiteral("Could not seed the RNG");
        } else if (mbedtls_ecdh_compute_shared(&c.grp, &c.z, &c.q, &c.d, mbedtls_ctr_drbg_random, &random.drbg) != 0) {
            failure = QStringLiteral("ECDH failed");
        } else if (mbedtls_mpi_write_binary(&c.z, ubytes(shared), size_t(kKeyLen)) != 0) {
            // The shared value is written big-endian and padded with leading zeros to 32 bytes, so
            // the derivation gets the same length even when the number is small.
            failure = QStringLiteral("Could not serialise the shared secret");
        }
    }
    wipeReport(key);
    if (!failure.isEmpty()) {
        wipeReport(shared);
        setError(error, failure);
        return {};
    }

    const QByteArray entryId = report.mid(matched, kIdLen);
    // The recipient ID serves as salt, so each recipient's entry has a wrapping key of its own.
    QByteArray kek = hkdfSha256Salted(entryId, shared, QByteArray(kCrashSealLabel), kKeyLen);
    wipeReport(shared);
    if (kek.size() != kKeyLen) {
        setError(error, QStringLiteral("HKDF failed"));
        return {};
    }

    QByteArray contentKey;
    // The wrapped key starts 8 bytes into the entry and its tag 40 bytes in. The ID is
    // authenticated as well, so an entry put under another ID does not unwrap.
    const bool unwrapped = gcmDecrypt(kek, QByteArray(kNonceLen, '\0'), entryId, report.mid(matched + kIdLen, kKeyLen),
                                      report.mid(matched + kIdLen + kKeyLen, kTagLen), &contentKey);
    wipeReport(kek);
    if (!unwrapped) {
        setError(error,
                 QStringLiteral("The content key did not unwrap; wrong owner key, or the report has been altered"));
        return {};
    }

    const int headerLen = kHeaderFixed + kEntryLen * count;
    // With two recipients the header is 85 + 112 = 197 bytes, so a report of 300 bytes has a body
    // of 300 - 197 - 16 = 87. The difference is negative when the list fits but the tag after it
    // does not.
    const int bodyLen = int(report.size()) - headerLen - kTagLen;
    if (bodyLen < 0) {
        wipeReport(contentKey);
        setError(error, QStringLiteral("Truncated report"));
        return {};
    }
    QByteArray plain;
    // The header counts as additional data from the magic to the last entry, so a change to any
    // recipient's entry fails this tag too.
    const bool opened = gcmDecrypt(contentKey, nonce, report.left(headerLen), report.mid(headerLen, bodyLen),
                                   report.right(kTagLen), &plain);
    wipeReport(contentKey);
    if (!opened) {
        setError(error, QStringLiteral("The report did not authenticate; it has been altered"));
        return {};
    }
    return plain;
}
