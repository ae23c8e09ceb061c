#include "codeloader.h"

#include "boardbackup.h"
#include "boardsession.h"
#include "codeloaderstore.h"
#include "commands.h"
#include "eventwaits.h"
#include "legacyscriptnames.h"
#include "lispglobals.h"
#include "packagefile.h"
#include "pkgstoreformat.h"
#include "storedimage.h"
#include "updatebackup.h"

#include <QtCore/QDebug>
#include <QtCore/QFile>
#include <QtCore/QHash>
#include <QtCore/QtEndian>

namespace {

constexpr int kPlanInfoWaitMs = 1500;
constexpr int kBeginWaitMs = 20000;
constexpr int kWriteWaitMs = 1000;
constexpr int kWriteTries = 5;
constexpr int kRestartPauseMs = 500;

quint32 roundedEntry(quint32 len)
{
    return (len + 64u + 15u) & ~quint32(15);
}

// Global names of installed packages, keyed by name, code CRC and length, so
// that choosing packages one after another does not read the board's code
// again each time.
QHash<QString, QStringList> &pkgGlobalsCache()
{
    static QHash<QString, QStringList> cache;
    return cache;
}

QString versionTag(const QByteArray &lispData)
{
    return QStringLiteral("%1").arg(lispData.isEmpty() ? 0 : StoredImage::crc(lispData), 4, 16, QLatin1Char('0'));
}

} // namespace

QStringList CodeLoader::lispGlobalNames(const QByteArray &image)
{
    return LispGlobals::names(image);
}

void CodeLoader::collectLispDefines(QStringList &names, const QByteArray &text)
{
    LispGlobals::collectDefines(names, text);
}

int CodeLoader::settingsRangeSize(const QByteArray &code, bool otherHardware)
{
    return LispGlobals::settingsRangeSize(code, otherHardware);
}

QVariantMap CodeLoader::pkgCheckInstallData(QByteArray data, bool takeLegacy)
{
    return pkgCheckInstall(unpackKelbPackage(data), takeLegacy);
}

QVariantMap CodeLoader::pkgCheckInstall(KelbPackage pkg, bool takeLegacy)
{
    QVariantMap plan;
    plan.insert(QStringLiteral("ok"), false);
    plan.insert(QStringLiteral("supported"), false);
    plan.insert(QStringLiteral("fits"), false);
    plan.insert(QStringLiteral("replaces"), false);
    plan.insert(QStringLiteral("legacy"), false);
    plan.insert(QStringLiteral("clashes"), QStringList());
    plan.insert(QStringLiteral("takeLegacyOk"), false);

    if (!pkg.loadOk) {
        plan.insert(QStringLiteral("message"), tr("Package is not valid."));
        return plan;
    }

    const QVariantMap report = pkgInfo(kPlanInfoWaitMs);
    const bool supported = report.value(QStringLiteral("supported")).toBool();
    plan.insert(QStringLiteral("supported"), supported);
    const QVariantList packages = report.value(QStringLiteral("packages")).toList();

    if (!supported) {
        const bool replaces = !packages.isEmpty();
        plan.insert(QStringLiteral("ok"), true);
        plan.insert(QStringLiteral("fits"), true);
        plan.insert(QStringLiteral("replaces"), replaces);
        plan.insert(QStringLiteral("message"),
                    replaces ? tr("This board holds one package; installing replaces the one it has.") : QString());
        return plan;
    }

    const QString name = pkgBoardName(pkg);
    const quint32 codeNeed = pkg.lispData.isEmpty() ? 0 : (quint32(pkg.lispData.size()) + 85u) & ~quint32(15);
    const quint32 qmlNeed = pkg.qmlFile.isEmpty() ? 0 : (quint32(qmlCompress(pkg.qmlFile).size()) + 87u) & ~quint32(15);
    quint32 codeFree = report.value(QStringLiteral("codeFree")).toUInt();
    quint32 qmlFree = report.value(QStringLiteral("qmlFree")).toUInt();
    const QStringList newGlobals = lispGlobalNames(pkg.lispData);

    bool anyLegacy = false;
    bool replaces = false;
    int count = 0;
    QStringList clashes;
    QStringList legacyClashes;
    for (const QVariant &item : packages) {
        const QVariantMap entry = item.toMap();
        const bool legacy = entry.value(QStringLiteral("legacy")).toBool();
        const QString entryName = entry.value(QStringLiteral("name")).toString();
        const quint32 codeLen = entry.value(QStringLiteral("codeLen")).toUInt();
        anyLegacy = anyLegacy || legacy;
        if (!legacy && entryName == name) {
            codeFree += roundedEntry(codeLen);
            replaces = true;
            if (entry.value(QStringLiteral("hasQml")).toBool()) {
                qmlFree += roundedEntry(entry.value(QStringLiteral("qmlLen")).toUInt());
            }
            continue;
        }
        if (!legacy) {
            count++;
        }
        if (entry.value(QStringLiteral("lua")).toBool() || codeLen == 0) {
            continue;
        }
        const int crc = entry.value(QStringLiteral("codeCrc")).toInt();
        const QString key = QStringLiteral("%1/%2/%3").arg(entryName).arg(crc).arg(codeLen);
        QStringList globals;
        auto cached = pkgGlobalsCache().constFind(key);
        if (cached != pkgGlobalsCache().constEnd() && crc != 0) {
            globals = cached.value();
        } else {
            globals = lispGlobalNames(unwrapStoredImage(pkgReadData(PkgStoreFormat::KindCode, entryName)));
            pkgGlobalsCache().insert(key, globals);
        }
        const QString label = entry.value(QStringLiteral("label")).toString();
        QStringList &target = legacy ? legacyClashes : clashes;
        for (const QString &global : std::as_const(globals)) {
            const QString text = global + QStringLiteral(" (") + label + QLatin1Char(')');
            if (newGlobals.contains(global) && !target.contains(text)) {
                target.append(text);
            }
        }
    }

    const int max = report.value(QStringLiteral("max")).toInt();
    const bool room = codeNeed <= codeFree && qmlNeed <= qmlFree;
    const bool takeLegacyOk = anyLegacy && room && (count < max || replaces) && clashes.isEmpty();
    if (!takeLegacy) {
        clashes.append(legacyClashes);
        if (anyLegacy) {
            count++;
        }
    }
    const bool fits = room && (count < max || replaces);
    plan.insert(QStringLiteral("fits"), fits);
    plan.insert(QStringLiteral("replaces"), replaces);
    plan.insert(QStringLiteral("legacy"), anyLegacy);
    plan.insert(QStringLiteral("clashes"), clashes);
    plan.insert(QStringLiteral("takeLegacyOk"), takeLegacyOk);
    plan.insert(QStringLiteral("legacyClashesOnly"), takeLegacyOk && !legacyClashes.isEmpty());

    const int luaBit = pkg.lispData.size() >= 2 ? (pkg.lispData.at(1) & 1) : 0;
    if (!clashes.isEmpty()) {
        plan.insert(QStringLiteral("message"),
                    tr("%1 defines globals another installed package defines too: %2")
                        .arg(name, clashes.join(QStringLiteral(", "))));
    } else if (!fits) {
        plan.insert(QStringLiteral("message"),
                    tr("The board has no room for %1 next to what is installed (%2 bytes free for code, %3 needed).")
                        .arg(name)
                        .arg(codeFree)
                        .arg(codeNeed));
    } else if (!pkg.lispData.isEmpty() && luaBit != report.value(QStringLiteral("lang")).toInt()) {
        plan.insert(QStringLiteral("ok"), true);
        plan.insert(QStringLiteral("message"),
                    tr("%1 is written for the other script engine than this firmware runs; it will be installed but "
                       "not run.")
                        .arg(name));
    } else {
        plan.insert(QStringLiteral("ok"), true);
    }
    return plan;
}

bool CodeLoader::installKelbPackage(QByteArray data)
{
    return installUnpackedPackage(unpackKelbPackage(data), InstallAdd);
}

bool CodeLoader::installKelbPackageFromPath(QString path)
{
    if (path.startsWith(QStringLiteral("file:/"))) {
        path.remove(0, 6);
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > PackageFile::kMaxPayload) {
        dialog(tr("Write Package"), tr("Could not open package file for reading."));
        return false;
    }
    return installUnpackedPackage(unpackKelbPackage(file.readAll()), InstallAdd);
}

bool CodeLoader::installKelbPackageDataMode(QByteArray data, int mode)
{
    return installUnpackedPackage(unpackKelbPackage(data), mode);
}

bool CodeLoader::installUnpackedPackage(KelbPackage pkg, int mode)
{
    if (!pkg.loadOk) {
        dialog(tr("Write Package"), tr("Package is not valid."));
        return false;
    }
    // The install flags hold one install; a second one started from a nested
    // event loop would clear the first one's cancel and interleave writes.
    if (mInstalling) {
        return refuseBusy(tr("Install Package"));
    }
    mInstalling = true;
    mInstallCancelPending = false;
    mInstallCancelled = false;
    mEraseHeldBack = false;
    mEarlierHanded = false;
    emit pkgInstallCancelable(true);
    const bool result = installPackageMode(pkg, mode);
    mEarlierHanded = false;
    mInstalling = false;
    emit pkgInstallCancelable(false);
    return result;
}

bool CodeLoader::installCancelRequested()
{
    if (!mInstallCancelPending) {
        return false;
    }
    // Each caller tells its user once, in its own words (a page's notice,
    // the command line's last line): a log line here said it twice.
    mInstallCancelled = true;
    return true;
}

QMetaObject::Connection CodeLoader::forwardProgress(void (CodeLoader::*signal)(qint64, qint64), qint64 base,
                                                    qint64 total, qint64 *shown)
{
    return connect(this, signal, this, [this, base, total, shown](qint64 bytes, qint64) {
        *shown = qMax(*shown, qMin(total, base + bytes));
        emit pkgInstallProgress(*shown, total);
    });
}

bool CodeLoader::installPackageMode(const KelbPackage &pkg, int mode)
{
    if (mode == InstallReplaceAll) {
        return installReplaceAll(pkg);
    }
    const bool takeLegacy = mode == InstallAddTakeLegacy;
    const QVariantMap plan = pkgCheckInstall(pkg, takeLegacy);
    if (!plan.value(QStringLiteral("supported")).toBool()) {
        return installReplaceAll(pkg);
    }
    if (!plan.value(QStringLiteral("ok")).toBool()) {
        dialog(tr("Install Package"), plan.value(QStringLiteral("message")).toString());
        return false;
    }
    if (!mKelb) {
        return false;
    }

    const QString name = pkgBoardName(pkg);
    const QString version = versionTag(pkg.lispData);
    const bool otherHardware = uploadTarget().hwType != HW_TYPE_KELB;

    const QByteArray codeImage = pkg.lispData.isEmpty() ? QByteArray() : StoredImage::frame(pkg.lispData);
    const QByteArray qmlImage = pkg.qmlFile.isEmpty()
        ? QByteArray()
        : StoredImage::frame(StoredImage::qmlImage(qmlCompress(pkg.qmlFile), pkg.qmlIsFullscreen));
    const qint64 total = codeImage.size() + qmlImage.size();
    emit pkgInstallProgress(0, total);

    if (installCancelRequested()) {
        return false;
    }
    emit pkgInstallCancelable(false);
    if (mBeforeErase) {
        // The store replaces a package of the same name in place: what the
        // board holds goes to the hook before the first write.
        CodeLoaderStore store(mKelb);
        QList<SavedPackage> packages;
        bool supported = false;
        const bool read = readInstalledPackages(&store, packages, supported, 1);
        const QByteArray bundle = packages.isEmpty() ? QByteArray() : writePackageBundle(packages);
        if (!handEarlier(read ? &bundle : nullptr, true, false)) {
            mEraseHeldBack = true;
            emit pkgInstallProgress(total, total);
            return false;
        }
        mEarlierHanded = true;
    }

    qint64 shown = 0;
    QString error;
    bool ok = true;
    QMetaObject::Connection forward = forwardProgress(&CodeLoader::lispUploadProgress, 0, total, &shown);
    if (!codeImage.isEmpty()) {
        ok = pkgWriteImage(PkgStoreFormat::KindCode, name, version, codeImage,
                           settingsRangeSize(pkg.lispData, otherHardware), takeLegacy, error);
        disconnect(forward);
        forward = forwardProgress(&CodeLoader::lispUploadProgress, codeImage.size(), total, &shown);
    }
    if (ok && !qmlImage.isEmpty()) {
        ok = pkgWriteImage(PkgStoreFormat::KindQml, name, version, qmlImage, 0, false, error);
    }
    disconnect(forward);
    emit pkgInstallProgress(total, total);

    if (ok) {
        if (mKelb) {
            mKelb->commands()->lispSetRunning(true);
        }
    } else {
        dialog(tr("Install Package"), tr("Could not install %1: %2.").arg(name, error));
    }
    EventWaits::sleepWithEventLoop(kRestartPauseMs);
    if (mKelb) {
        mKelb->setFwRx(false);
    }
    return ok;
}

bool CodeLoader::pkgWriteImage(int kind, const QString &name, const QString &version, const QByteArray &image,
                               int settingsCount, bool takeLegacy, QString &error)
{
    Busy busy(this);
    if (busy.refused()) {
        error = tr("another transfer is still running on this loader");
        return false;
    }

    QByteArray begin;
    begin.append(char(PkgStoreFormat::Begin));
    begin.append(char(kind));
    begin.append(utf8Cut(name, PkgStoreFormat::kNameBytes));
    begin.append(char(0));
    begin.append(utf8Cut(version, PkgStoreFormat::kVersionBytes));
    begin.append(char(0));
    char numbers[7];
    qToBigEndian<quint32>(quint32(image.size()), numbers);
    qToBigEndian<quint16>(quint16(settingsCount), numbers + 4);
    numbers[6] = takeLegacy ? 1 : 0;
    begin.append(numbers, sizeof(numbers));

    QByteArray reply = pkgRequest(begin, kBeginWaitMs, 1);
    if (reply.size() < 2 || reply.at(1) != 0) {
        error = PkgStoreFormat::statusText(reply);
        return false;
    }

    qsizetype offset = 0;
    while (offset < image.size()) {
        const QByteArray chunk = image.mid(offset, kChunk);
        reply = pkgRequest(PkgStoreFormat::writeRequest(kind, quint32(offset), chunk), kWriteWaitMs, kWriteTries);
        if (reply.size() < 3) {
            error = tr("the board did not answer a write");
            return false;
        }
        if (reply.at(2) != 0) {
            error = tr("write failed");
            return false;
        }
        offset += chunk.size();
        emit lispUploadProgress(offset, image.size());
    }

    QByteArray commit;
    commit.append(char(PkgStoreFormat::Commit));
    commit.append(char(kind));
    reply = pkgRequest(commit, kBeginWaitMs, 1);
    if (reply.size() < 2 || reply.at(1) != 0) {
        error = PkgStoreFormat::statusText(reply);
        return false;
    }
    return true;
}

bool CodeLoader::installReplaceAll(const KelbPackage &pkg)
{
    const bool ok = installWholeAreas(pkg);
    // Held back before the first erase, nothing was written: the caller that
    // held it back says so.
    if (!ok && !mInstallCancelled && !mEraseHeldBack) {
        dialog(tr("Install Package"), tr("Installation failed."));
    }
    return ok;
}

bool CodeLoader::installWholeAreas(const KelbPackage &pkg)
{
    const QByteArray qml = pkg.qmlFile.isEmpty() ? QByteArray() : qmlCompress(pkg.qmlFile);
    const qint64 total = pkg.lispData.size() + qml.size();
    emit pkgInstallProgress(0, total);
    if (installCancelRequested()) {
        return false;
    }
    emit pkgInstallCancelable(false);
    if (!mKelb || !areasHold(pkg.lispData, qml)) {
        emit pkgInstallProgress(total, total);
        return false;
    }
    if (mBeforeErase) {
        // The QML area is erased first: both areas go to the hook before it.
        QByteArray script;
        const bool read = mKelb->isPortConnected() && readStoredScript(&script);
        if (!handEarlier(read ? &script : nullptr, false, true)) {
            mEraseHeldBack = true;
            emit pkgInstallProgress(total, total);
            return false;
        }
        mEarlierHanded = true;
    }

    qint64 shown = 0;
    QMetaObject::Connection forward = forwardProgress(&CodeLoader::qmlUploadProgress, 0, total, &shown);
    bool step = true;
    if (!qml.isEmpty()) {
        step = qmlErase(int(qml.size()) + 100) && qmlUpload(qml, pkg.qmlIsFullscreen);
    } else if (mKelb && mKelb->isPortConnected() && mKelb->getLastFwRxParams().hasQmlApp) {
        step = qmlErase(16);
    }
    disconnect(forward);
    if (!step) {
        emit pkgInstallProgress(total, total);
        return false;
    }

    forward = forwardProgress(&CodeLoader::lispUploadProgress, qml.size(), total, &shown);
    bool ok = false;
    if (!pkg.lispData.isEmpty()) {
        ok = lispErase(int(pkg.lispData.size()) + 100) && lispUpload(pkg.lispData);
        if (ok && mKelb) {
            mKelb->commands()->lispSetRunning(true);
        }
    } else {
        ok = lispErase(16);
    }
    disconnect(forward);
    // Such a board keeps no name: the program keeps it, for the lists that
    // would otherwise call the package only "Installed script".
    if (ok && !qml.isEmpty() && mKelb) {
        LegacyScriptNames::remember(mKelb->getLastFwRxParams().uuid, QString::fromUtf8(qUncompress(qml)), pkg.name);
    }
    emit pkgInstallProgress(total, total);
    EventWaits::sleepWithEventLoop(kRestartPauseMs);
    if (mKelb) {
        mKelb->setFwRx(false);
    }
    return ok;
}
