/*
 * Looks for newer application releases, announces their changes and downloads resource archives
 * from the release server. The stored channel, stable or edge, steers both the checks and the
 * download addresses. Requests for the change history wait in mPendingChanges, and
 * appChangesFetched matches each result to the oldest one. Downloads first settle on an address,
 * then go through downloadReleaseArchive into the application data folder. The last methods keep
 * the CAN scan preference and reach saved hub devices.
 */
#include "kelbinterface.h"

#include "configparams.h"
#include "definitionsets.h"
#include "linksettings.h"
#include "netrequests.h"
#include "resourcebundledownload.h"
#include "signalwait.h"
#include "updatecheck.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QResource>
#include <QtCore/QStandardPaths>
#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkReply>

namespace {

// The newest firmware images the release server keeps an archive of.
const QString kNewestFw = QStringLiteral("7.01");

// Downloading and removing both build their paths from this folder, so they must keep using the
// same one to find the same file.
QString appDataFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
}

QString edgeUrl(const QString &path)
{
    return UpdateCheck::releasesBaseUrl() + QStringLiteral("edge/") + path;
}

// Sends a HEAD request, so the status comes without the file itself. Without any HTTP answer the
// attribute is empty and the result is 0, which releaseDownloadUrl does not take for a missing
// file.
int httpStatus(const QString &url)
{
    QNetworkAccessManager manager;
    QNetworkReply *reply = manager.head(NetRequests::makeNetworkRequest(QUrl(url)));
    // The request's own transfer time-out bounds this wait.
    if (!reply->isFinished()) {
        // Waits only for a pending reply: one that has already finished may not signal again, and
        // this wait has no limit of its own.
        SignalWait::wait(reply, &QNetworkReply::finished, SignalWait::kNoTimeout);
    }
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    reply->deleteLater();
    return status;
}

} // namespace

UpdateCheck *KelbInterface::updateCheck() const
{
    return mUpdateCheck;
}

// A missing or unknown stored value counts as stable, so callers need to compare with "edge" only.
QString KelbInterface::updateChannel() const
{
    return mLinkSettings->settings().value(QStringLiteral("updateChannel"), QStringLiteral("stable")).toString()
            == QLatin1String("edge")
        ? QStringLiteral("edge")
        : QStringLiteral("stable");
}

void KelbInterface::setUpdateChannel(QString channel)
{
    mLinkSettings->settings().setValue(QStringLiteral("updateChannel"),
                                       channel == QLatin1String("edge") ? QStringLiteral("edge")
                                                                        : QStringLiteral("stable"));
}

bool KelbInterface::appUpdateCheck() const
{
    return UpdateCheck::autoCheckEnabled();
}

void KelbInterface::setAppUpdateCheck(bool on)
{
    UpdateCheck::setAutoCheckEnabled(on);
}

void KelbInterface::checkAppUpdate(bool manual)
{
    // Set before the check starts, because appUpdateCheckFinished reads it to decide whether a
    // release already announced is announced again.
    mManualUpdateCheck = manual;
    mUpdateCheck->check(updateChannel());
}

void KelbInterface::checkWhatsNew()
{
    QSettings &s = mLinkSettings->settings();
    const QString last = s.value(QStringLiteral("appLastRunBuild"), QString()).toString();
    const QString now = mUpdateCheck->buildCommit();
    // Stored before the history is fetched, so the changes are asked for once per new build, even
    // if that fetch fails. On a first run the old value is empty and nothing is fetched.
    s.setValue(QStringLiteral("appLastRunBuild"), now);
    if (!last.isEmpty() && last != now) {
        // Queued before the fetch so that its result finds an entry to match. The second value is
        // the old build, where the list of changes starts.
        mPendingChanges.append({QStringLiteral("whatsnew"), last});
        mUpdateCheck->fetchChanges(updateChannel());
    }
}

// An automatic check announces a release once; a manual one announces it again. If release A was
// notified before, an automatic check finding A stays quiet, while checkAppUpdate(true) offers it
// anew.
void KelbInterface::appUpdateCheckFinished(bool ok, bool newer, QString release, QString channel, QString error)
{
    Q_UNUSED(error)
    if (ok && newer && (mManualUpdateCheck || release != UpdateCheck::lastNotifiedRelease())) {
        UpdateCheck::setLastNotifiedRelease(release);
        mOfferedReleaseChannel = channel;
        mPendingChanges.append({QStringLiteral("notice"), release});
        mUpdateCheck->fetchChanges(updateChannel());
    }
    // Cleared after every result, so a later automatic check is not treated as manual.
    mManualUpdateCheck = false;
    emit appUpdateChecked(ok, newer, release);
}

void KelbInterface::appChangesFetched(bool ok, QJsonObject history)
{
    if (mPendingChanges.isEmpty()) {
        return;
    }
    // The result carries no mark of its request, so each call must take exactly one entry, also on
    // failure, or later results would be matched to the wrong request.
    const QPair<QString, QString> request = mPendingChanges.takeFirst();
    if (request.first == QLatin1String("notice")) {
        // The update is still announced when the history could not be fetched, just with no list
        // of changes. The range runs from the running build to the offered release.
        const QString changes = ok ? UpdateCheck::changesToHtml(UpdateCheck::releasesBetween(
                                    history, mUpdateCheck->buildCommit(), UpdateCheck::releaseCommit(request.second)))
                                   : QString();
        emit appUpdateAvailable(request.second, UpdateCheck::defaultReleasesBaseUrl(), changes);
        return;
    }
    if (!ok) {
        return;
    }
    // Here the running build is the end of the range and the build of the previous run its start.
    const QString changes = UpdateCheck::changesToHtml(
        UpdateCheck::releasesBetween(history, request.second, mUpdateCheck->buildCommit()));
    if (!changes.isEmpty()) {
        emit appWhatsNew(changes);
    }
}

QString KelbInterface::releasesUrl(QString path)
{
    const QString base = UpdateCheck::releasesBaseUrl();
    // The empty result is passed on, so downloadReleaseArchive can report that no server is
    // configured.
    if (base.isEmpty()) {
        return QString();
    }
    // On the edge channel "archive/res_fw.rcc" becomes "edge/archive/res_fw.rcc" after the base;
    // on stable it follows the base directly.
    return base + (updateChannel() == QLatin1String("edge") ? QStringLiteral("edge/") : QString()) + path;
}

QString KelbInterface::releaseDownloadUrl(QString path)
{
    const QString url = releasesUrl(path);
    if (url.isEmpty() || updateChannel() == QLatin1String("edge")) {
        return url;
    }
    const int status = httpStatus(url);
    // Only these answers lead to a try on edge. A server error or no connection (status 0) keeps
    // the stable address, so the download itself meets the problem.
    if (status == 403 || status == 404) {
        const QString edge = edgeUrl(path);
        if (httpStatus(edge) == 200) {
            emit statusMessage(tr("There is no stable release of this yet; downloading the edge release instead."),
                               true);
            return edge;
        }
    }
    return url;
}

bool KelbInterface::downloadReleaseArchive(const QString &url, const QString &localName, const QString &progressText)
{
    if (url.isEmpty()) {
        emit fwArchiveDlProgress(tr("No release server is configured"), 0);
        return false;
    }
    const QString local = appDataFolder() + QLatin1Char('/') + localName;
    bool registered = false;
    const QString failure = ResourceBundleDownload::fetch(
        QUrl(url), local,
        [this, progressText](qint64 received, qint64 total) {
            // An unknown or zero total gives 0.0 instead of a division by it; 512 of 2048 bytes
            // gives 0.25.
            emit fwArchiveDlProgress(progressText, total > 0 ? double(received) / double(total) : 0.0);
        },
        &registered);
    if (!failure.isEmpty()) {
        qWarning().noquote() << "Downloading" << url << "failed:" << failure;
        emit fwArchiveDlProgress(tr("Download Failed"), 0);
        return false;
    }
    emit fwArchiveDlProgress(tr("Download Done"), 1);
    // The result tells whether the bundle was registered, not merely whether the bytes arrived.
    return registered;
}

bool KelbInterface::downloadFwArchive()
{
    return downloadReleaseArchive(releaseDownloadUrl(QStringLiteral("archive/res_fw.rcc")),
                                  QStringLiteral("res_fw.rcc"), tr("Downloading %1").arg(QStringLiteral("res_fw.rcc")));
}

bool KelbInterface::downloadFwLatest()
{
    const QString newest = QStringLiteral("res_fw_") + kNewestFw + QStringLiteral(".rcc");
    const bool a = downloadReleaseArchive(releaseDownloadUrl(QStringLiteral("archive/") + newest), newest,
                                          tr("Downloading %1").arg(newest));
    const QString esp = QStringLiteral("res_fw_esp32.rcc");
    const bool b = downloadReleaseArchive(releaseDownloadUrl(QStringLiteral("archive/") + esp), esp,
                                          tr("Downloading %1").arg(esp));
    // Both downloads have run by now, so a failed first one does not hold back the second, and one
    // success is enough.
    return a || b;
}

bool KelbInterface::downloadConfigs()
{
    const bool ok = downloadReleaseArchive(releaseDownloadUrl(QStringLiteral("archive/res_config.rcc")),
                                           QStringLiteral("res_config.rcc"), tr("Downloading..."));
    if (ok) {
        qDebug() << "Reloaded config resource successfully";
    }
    return ok;
}

bool KelbInterface::removeDownloadedConfigs()
{
    const QString local = appDataFolder() + QStringLiteral("/res_config.rcc");
    if (!QFileInfo::exists(local)) {
        return true;
    }
    // Done before the file is deleted, with the path it was stored under, so that Qt lets go of
    // the bundle first.
    QResource::unregisterResource(local);
    const bool removed = QFile::remove(local);
    const QList<QPair<int, int>> versions = getSupportedFirmwarePairs();
    if (!versions.isEmpty()
        && DefinitionSets::loadFw(mMcConfig, mAppConfig, mInfoConfig, versions.first().first,
                                  versions.first().second)) {
        emit configurationChanged();
    }
    // Tells only whether the file was deleted; the definitions may have been reloaded either way.
    return removed;
}

// Cached configurations and board interface accessors.

bool KelbInterface::scanCanOnConnect() const
{
    return mLinkSettings->settings().value(QStringLiteral("scanCanOnConnect"), true).toBool();
}

void KelbInterface::setScanCanOnConnect(bool scan)
{
    mLinkSettings->settings().setValue(QStringLiteral("scanCanOnConnect"), scan);
}

void KelbInterface::clearTcpHubDevs()
{
    mLinkSettings->clearTcpHubDevs();
}

// True means that a saved device matched and a connection was requested, not that it succeeded.
// With duplicate uuids the first entry is used.
bool KelbInterface::connectTcpHubUuid(QString uuid)
{
    const QVariantList devices = mLinkSettings->getTcpHubDevs();
    for (const QVariant &v : devices) {
        const TCP_HUB_DEVICE dev = v.value<TCP_HUB_DEVICE>();
        if (dev.uuid() == uuid) {
            connectTcpHub(dev.server, dev.port, dev.id, dev.password);
            return true;
        }
    }
    return false;
}
