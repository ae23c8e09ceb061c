/*
 * Keeps the list of paired boards in memory and in one JSON file, and holds the two in step.
 * Loading decides whether the store may be changed at all; adding and removing edit the list, save
 * the whole of it, and undo the edit when the save fails. Certificates carry a final NUL in memory
 * but not in the file, and buffers that held the secrets as text are wiped after use.
 */
#include "hubpairings.h"

#include "hubidentity.h"
#include "ownerfiles.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QLoggingCategory>

namespace {

// Gives each certificate the same ending, a newline and then one NUL, whether or not the file's
// text had them: "abc" and "abc\n" end up equal. An empty one stays empty and so fails isValid.
void normaliseCert(QByteArray &cert)
{
    if (cert.isEmpty()) {
        return;
    }
    if (cert.endsWith('\0')) {
        cert.chop(1);
    }
    if (cert.isEmpty() || !cert.endsWith('\n')) {
        cert.append('\n');
    }
    cert.append('\0');
}

}

QString HubPairings::filePath()
{
    return HubIdentity::hubDataDir() + QStringLiteral("/pairings.json");
}

// Adds to the caller's list without clearing it. One bad record does not fail the whole text: an
// entry that is no object reads as empty fields and is skipped like any other invalid record.
bool HubPairings::parse(const QByteArray &json, QList<HubPairing> *records, QString *error)
{
    QJsonParseError pe;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &pe);
    if (pe.error != QJsonParseError::NoError || !doc.isArray()) {
        if (error) {
            *error = pe.error != QJsonParseError::NoError ? pe.errorString() : QStringLiteral("not an array");
        }
        return false;
    }
    const QJsonArray array = doc.array();
    for (const QJsonValue &v : array) {
        const QJsonObject o = v.toObject();
        HubPairing p;
        p.name = o.value(QLatin1String("name")).toString();
        p.cert = o.value(QLatin1String("cert")).toString().toUtf8();
        const QByteArray hex = o.value(QLatin1String("secret")).toString().toLatin1();
        p.secret = QByteArray::fromHex(hex);
        const QJsonValue port = o.value(QLatin1String("relay_port"));
        p.relayHost = o.value(QLatin1String("relay_host")).toString();
        // A port that is missing, is text or is not a whole number gives the default: 4001.5
        // becomes 65103. The range is not tested here but in isComplete.
        p.relayPort = port.isDouble() ? port.toInt(HubPairing::kDefaultRelayPort) : HubPairing::kDefaultRelayPort;
        p.isFriend = o.value(QLatin1String("friend")).toBool(false);
        normaliseCert(p.cert);
        if (p.isValid()) {
            records->append(p);
        } else {
            qWarning().noquote() << "hub pairings: skipping the record for " + p.name + ": certificate "
                    + (p.fingerprint().isEmpty() ? QStringLiteral("does not parse") : QStringLiteral("parses"))
                    + ", secret is " + QString::number(p.secret.size()) + " bytes of " + QString::number(32);
            wipeBytes(p.secret);
        }
    }
    return true;
}

bool HubPairings::load()
{
    for (HubPairing &p : mRecords) {
        wipeBytes(p.secret);
    }
    mRecords.clear();
    const QString path = filePath();
    if (!QFileInfo::exists(path)) {
        // No file means that nothing is paired yet; the store is usable, so the first save can
        // create it.
        mUsable = true;
        return true;
    }
    // Stays false through every early return below, which is what makes save refuse to overwrite a
    // file that was not understood.
    mUsable = false;
    if (!isOwnerOnlyFile(path)) {
        qWarning().noquote() << "hub pairings:" << path
                             << "may be read by others; leaving it alone until it is owner-only (chmod 600)";
        return false;
    }
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        qWarning().noquote() << "hub pairings: could not read" << path;
        return false;
    }
    QByteArray content = f.readAll();
    f.close();
    QString error;
    QList<HubPairing> records;
    const bool ok = parse(content, &records, &error);
    wipeBytes(content);
    if (!ok) {
        qWarning().noquote() << "hub pairings:" << path << "is not readable JSON (" + error + "), leaving it alone";
        return false;
    }
    // Taken over only after the whole text has parsed; on a failure the list stays empty, since
    // the old records were dropped above.
    mRecords = records;
    mUsable = true;
    return true;
}

bool HubPairings::save() const
{
    if (!mUsable) {
        return false;
    }
    const QString dir = HubIdentity::hubDataDir();
    if (!ensureOwnerOnlyDir(dir)) {
        qWarning().noquote() << "hub pairings: could not create" << dir;
        return false;
    }
    QJsonArray array;
    for (const HubPairing &p : mRecords) {
        QByteArray cert = p.cert;
        // The NUL is a matter of memory only; normaliseCert puts it back at the next load.
        if (cert.endsWith('\0')) {
            cert.chop(1);
        }
        QJsonObject o;
        o.insert(QLatin1String("name"), p.name);
        o.insert(QLatin1String("cert"), QString::fromUtf8(cert));
        o.insert(QLatin1String("secret"), QString::fromLatin1(p.secret.toHex()));
        o.insert(QLatin1String("relay_host"), p.relayHost);
        o.insert(QLatin1String("relay_port"), p.relayPort);
        // Written only when true, as a missing entry reads back as false.
        if (p.isFriend) {
            o.insert(QLatin1String("friend"), true);
        }
        array.append(o);
    }
    QByteArray text = QJsonDocument(array).toJson(QJsonDocument::Indented);
    QString error;
    const bool ok = writeOwnerOnlyFile(filePath(), text, &error);
    wipeBytes(text);
    if (!ok) {
        qWarning().noquote() << "hub pairings: could not write" << filePath() << "(" + error + ")";
    }
    return ok;
}

bool HubPairings::addOrReplace(const HubPairing &record)
{
    if (!record.isValid() || !mUsable) {
        return false;
    }
    const QByteArray fp = record.fingerprint();
    const QList<HubPairing> before = mRecords;
    qsizetype at = -1;
    // The fingerprint is tried over the whole list before any name. With "lab" (fingerprint 1) and
    // "shop" (fingerprint 2) stored, a new "lab" with fingerprint 2 replaces the second record,
    // not the first.
    for (qsizetype i = 0; i < mRecords.size() && at < 0; i++) {
        if (mRecords.at(i).fingerprint() == fp) {
            at = i;
        }
    }
    for (qsizetype i = 0; i < mRecords.size() && at < 0; i++) {
        if (mRecords.at(i).name == record.name) {
            at = i;
        }
    }
    if (at >= 0) {
        // Replacing in place keeps the board's position in the list.
        mRecords[at] = record;
    } else {
        mRecords.append(record);
    }
    if (!save()) {
        // What is on disk is what the store holds: a record that could not
        // be saved would vanish at the next start.
        mRecords = before;
        return false;
    }
    return true;
}

bool HubPairings::removeByFingerprint(const QByteArray &fingerprint)
{
    if (!mUsable || fingerprint.isEmpty()) {
        return false;
    }
    for (qsizetype i = 0; i < mRecords.size(); i++) {
        if (mRecords.at(i).fingerprint() == fingerprint) {
            const HubPairing removed = mRecords.takeAt(i);
            if (!save()) {
                // Put back at the same index, so a failed save leaves the order unchanged too.
                // Both paths return, so the loop does not go on over a changed list.
                mRecords.insert(i, removed);
                return false;
            }
            return true;
        }
    }
    return false;
}

HubPairing HubPairings::find(const QByteArray &fingerprint) const
{
    for (const HubPairing &p : mRecords) {
        if (!fingerprint.isEmpty() && p.fingerprint() == fingerprint) {
            return p;
        }
    }
    // Nothing found gives a default record, which the caller can tell by isValid() being false:
    // its secret is empty rather than 32 bytes.
    return HubPairing();
}
