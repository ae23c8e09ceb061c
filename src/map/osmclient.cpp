/*
 * Serves map tiles from memory, then from a disk folder, and fetches missing ones from a tile
 * server. getTile answers at once with a picture or a placeholder, and downloadTile starts the
 * fetch. The reply ends in fileDownloaded, which checks the picture, stores it with a sidecar
 * holding its expiry and validators, and emits tileReady through publishTile. An outdated disk
 * tile is still handed out while getTile starts a conditional refresh for it. One packed key per
 * tile ties together the records of memory tiles, running downloads, failures and refreshes. The
 * disk is used once setCacheDir has succeeded, and downloads need a server URL.
 */
#include "osmclient.h"

#include "apptexts.h"
#include "atomicfile.h"
#include "netrequests.h"
#include "tilesidecar.h"

#include <QtCore/QBuffer>
#include <QtCore/QCryptographicHash>
#include <QtCore/QDebug>
#include <QtCore/QDir>
#include <QtCore/QDirIterator>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QLocale>
#include <QtCore/QRegularExpression>
#include <QtCore/QSettings>
#include <QtCore/QStandardPaths>
#include <QtCore/QUrl>
#include <QtGui/QImageReader>
#include <QtGui/QPainter>
#include <QtNetwork/QNetworkReply>
#include <QtNetwork/QNetworkRequest>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// Expiry worked out from reply headers is never earlier than this many days ahead, and a tile
// whose sidecar has no valid expiry gets this lifetime from its file time.
constexpr qint64 kOsmClientFloorDays = 7;
// A server's lifetime beyond this is taken as this; it keeps the arithmetic
// on dates far from any overflow.
constexpr qint64 kOsmClientMaxAgeCapSecs = qint64(10) * 365 * 24 * 3600;
// A longer ETag or Last-Modified value is neither stored in a sidecar nor sent back to the server.
constexpr int kOsmClientMaxValidatorBytes = 1024;
// Name of a dynamic property on the reply. startDownload sets it before aborting, and
// fileDownloaded reads it to tell an oversized tile from a network error.
const char *const kOsmClientTooLarge = "fwTileTooLarge";

// Packs zoom above 25 bits of x above 25 bits of y, so keys are distinct while both coordinates
// lie in 0 to 2^25 - 1. Zoom 1, x 1, y 0 gives 2^50 + 2^25. A negative coordinate would spread its
// sign bits over the other fields.
quint64 osmClientKey(int zoom, int x, int y)
{
    return (quint64(qint64(zoom)) << 50) | (quint64(qint64(x)) << 25) | quint64(qint64(y));
}

QPixmap osmClientPlaceholder(const QString &text, const QColor &fill, const QColor &border)
{
    QPixmap pixmap(512, 512);
    pixmap.fill(Qt::white);
    QPainter painter(&pixmap);
    QPen pen(border);
    pen.setWidth(3);
    pen.setStyle(Qt::SolidLine);
    pen.setCapStyle(Qt::SquareCap);
    pen.setJoinStyle(Qt::MiterJoin);
    painter.setPen(pen);
    painter.setBrush(fill);
    painter.drawRect(3, 3, 505, 505);
    QFont font = painter.font();
    font.setPointSize(32);
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(QRect(0, 0, 512, 512), Qt::AlignCenter, text);
    return pixmap;
}

// Decodes a tile picture, refusing any size but a tile's before the pixels
// are allocated: a small file can name a picture of hundreds of megabytes.
QPixmap osmClientDecode(const QByteArray &data)
{
    // The buffer is declared before the reader because the reader keeps a pointer to it and must
    // be destroyed first.
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // The size comes from the picture's header. A format that cannot report one gives an invalid
    // size, which the check below refuses too.
    const QSize size = reader.size();
    const bool tileSize = size == QSize(OsmClient::kTileSide, OsmClient::kTileSide)
        || size == QSize(2 * OsmClient::kTileSide, 2 * OsmClient::kTileSide);
    if (!tileSize) {
        return QPixmap();
    }
    const QImage image = reader.read();
    if (image.isNull() || image.size() != size) {
        return QPixmap();
    }
    return QPixmap::fromImage(image);
}

// A null pixmap stands alike for a file that cannot be opened, is too big or does not decode. The
// size is checked before the content is read into memory.
QPixmap osmClientLoadFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > OsmClient::kMaxTileBytes) {
        return QPixmap();
    }
    return osmClientDecode(file.readAll());
}

bool osmClientIsTileName(const QString &relative)
{
    static const QRegularExpression re(QStringLiteral("^\\d+/\\d+/\\d+\\.png(\\.meta)?$"));
    return re.match(relative).hasMatch();
}

}

// Needs a running GUI application, because the placeholders are painted into pixmaps here.
OsmClient::OsmClient(QObject *parent)
    : QObject(parent)
{
    qRegisterMetaType<OsmTile>("OsmTile");
    // The back-off after a failed download is measured on this clock, so it has to run before the
    // first request.
    mClock.start();
    connect(&mNetwork, &QNetworkAccessManager::finished, this, &OsmClient::fileDownloaded);
    // The order of the four appends matters, as placeholders are picked by index: 0 downloading, 1
    // waiting, 2 failed, 3 outside the map.
    mPlaceholders.append(
        osmClientPlaceholder(QStringLiteral("Downloading\ntile..."), QColor(200, 255, 200), QColor(127, 200, 127)));
    mPlaceholders.append(osmClientPlaceholder(QStringLiteral("Waiting for\nother downloads..."), QColor(255, 255, 200),
                                              QColor(Qt::yellow)));
    mPlaceholders.append(
        osmClientPlaceholder(QStringLiteral("Download\nerror"), QColor(255, 200, 200), QColor(200, 52, 52)));
    mPlaceholders.append(
        osmClientPlaceholder(QStringLiteral("Tile outside\nof map"), QColor(255, 200, 200), QColor(200, 52, 52)));
}

// Creates the folder if needed. On false the former folder stays in use.
bool OsmClient::setCacheDir(const QString &folder)
{
    if (!folder.isEmpty()) {
        QDir().mkpath(folder);
    }
    if (folder.isEmpty() || !QFileInfo(folder).isDir()) {
        qWarning() << "Invalid cache directory provided.";
        return false;
    }
    mCacheDir = folder;
    // A negative count means unknown, so the next tile written triggers a full count of the new
    // folder.
    mDiskBytes = -1;
    return true;
}

bool OsmClient::setTileServerUrl(const QString &url)
{
    const QUrl parsed(url, QUrl::TolerantMode);
    if (url.isEmpty() || !parsed.isValid()) {
        qWarning() << "Invalid tile server url provided:" << redactedUrl(url);
        return false;
    }
    mTileServerUrl = url;
    // Keys do not name the server, so the old server's failures would hold back requests to the
    // new one, and its refresh marks would stop outdated tiles from being checked again.
    mFailedTiles.clear();
    mFailedAtMs.clear();
    mRefreshedTiles.clear();
    return true;
}

namespace {

const char *const kStandardTileUrl = "https://tile.openstreetmap.org/{z}/{x}/{y}.png";

}

// The environment variable wins over the built-in address; one holding just spaces counts as unset
// after trimming.
QString OsmClient::defaultTileServerUrl()
{
    const QString fromEnv = qEnvironmentVariable("KT_TILE_URL").trimmed();
    if (!fromEnv.isEmpty()) {
        return fromEnv;
    }
    return QString::fromLatin1(kStandardTileUrl);
}

// Gives each address its own folder so that pictures of different servers do not mix. Custom ones
// are named by the first 16 hex digits, 64 bits, of the address's SHA-256; changing that length
// would leave existing folders unused.
QString OsmClient::tileCacheDirFor(const QString &url)
{
    const QString root
        = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/osm_tiles");
    if (url == QLatin1String(kStandardTileUrl)) {
        return root + QStringLiteral("/openstreetmap");
    }
    const QByteArray digest = QCryptographicHash::hash(url.toUtf8(), QCryptographicHash::Sha256).toHex();
    return root + QStringLiteral("/custom/") + QString::fromLatin1(digest.left(16));
}

QString OsmClient::defaultTileCacheDir()
{
    return tileCacheDirFor(defaultTileServerUrl());
}

// Reports through res where the picture came from: -1 outside the map, 0 a placeholder, 1 memory,
// 2 disk. On 0 no download has been started; that is left to the caller and downloadTile.
OsmTile OsmClient::getTile(int zoom, int x, int y, int &res)
{
    res = 0;
    const quint64 key = osmClientKey(zoom, x, y);
    const OsmTile inMemory = mMemoryTiles.value(key, OsmTile());

    // A zoom level has 2^zoom tiles per side, so at zoom 3 valid coordinates run from 0 to 7. The
    // double avoids the overflow an integer shift would meet at a large zoom.
    const double side = std::ldexp(1.0, zoom);
    if (x < 0 || y < 0 || x >= side || y >= side) {
        res = -1;
        return OsmTile(mPlaceholders.at(3), zoom, x, y);
    }
    if (!inMemory.pixmap().isNull()) {
        res = 1;
        mTilesFromMemory++;
        return inMemory;
    }
    if (mCacheDir.isEmpty()) {
        return OsmTile(placeholderFor(key), zoom, x, y);
    }
    const QString path = tilePath(zoom, x, y);
    const QFileInfo info(path);
    if (!info.isFile()) {
        return OsmTile(placeholderFor(key), zoom, x, y);
    }
    const QPixmap picture = osmClientLoadFile(path);
    if (picture.isNull()) {
        // A damaged cache file counts as missing, so a download replaces it.
        return OsmTile(placeholderFor(key), zoom, x, y);
    }
    res = 2;
    const OsmTile tile(picture, zoom, x, y);
    addToMemoryCache(key, tile);
    mTilesFromDisk++;

    const QDateTime expires = sidecarExpiry(path + QStringLiteral(".meta"), info.lastModified().toUTC());
    // The outdated picture is still returned below; this merely asks the server whether a newer
    // one exists. A full queue skips the refresh without marking it, so a later read from disk can
    // try again.
    if (expires < QDateTime::currentDateTimeUtc() && !mRefreshedTiles.contains(key) && !mTileServerUrl.isEmpty()
        && !downloadQueueFull() && !mDownloading.contains(key)) {
        // The mark limits refreshes to one per tile until the server URL is set again. It also
        // makes fileDownloaded keep quiet when the refresh fails.
        mRefreshedTiles.insert(key, true);
        // Sending the stored validators lets the server answer 304 without a body when the picture
        // is unchanged.
        const TileSidecar meta = TileSidecar::read(path + QStringLiteral(".meta"));
        startDownload(key, zoom, x, y, meta.etag, meta.lastModified);
    }
    return tile;
}

// Returns 1 when the tile is on its way, 0 while a recent failure is waited out, -2 when the queue
// is full and -3 without a server. The last two also emit errorGetTile.
int OsmClient::downloadTile(int zoom, int x, int y)
{
    if (mTileServerUrl.isEmpty()) {
        emit errorGetTile(QStringLiteral("Tile server not set."));
        return -3;
    }
    if (downloadQueueFull()) {
        emit errorGetTile(QStringLiteral("Too many tiles downloading."));
        return -2;
    }
    const quint64 key = osmClientKey(zoom, x, y);
    if (mDownloading.contains(key)) {
        return 1;
    }
    // The map asks on every repaint; a tile that just failed would otherwise
    // be requested again at the frame rate.
    if (mFailedTiles.contains(key) && mClock.elapsed() - mFailedAtMs.value(key) < mRetryBackoffMs) {
        return 0;
    }
    // Empty validators make the request unconditional, so the answer carries a whole picture.
    startDownload(key, zoom, x, y, QByteArray(), QByteArray());
    return 1;
}

bool OsmClient::downloadQueueFull() const
{
    return mDownloading.size() >= mMaxDownloads;
}

// The tiles, their eviction order and their byte total describe the same cache and have to be
// reset together.
void OsmClient::clearCacheMemory()
{
    mMemoryTiles.clear();
    mMemoryOrder.clear();
    mMemoryBytes = 0;
}

// A negative limit becomes 0. Nothing is deleted here; the unknown count makes the next tile write
// recount and trim against the new limit.
void OsmClient::setDiskCacheLimit(qint64 bytes)
{
    mDiskCacheLimit = qMax<qint64>(0, bytes);
    mDiskBytes = -1;
}

// A max-age takes precedence over Expires, and the result is kept between seven days and ten years
// from now. With max-age=86400, one day, the floor of seven days is returned; max-age=2592000
// gives 30 days.
QDateTime OsmClient::expiryFromHeaders(const QByteArray &cacheControl, const QByteArray &expires, const QDateTime &now)
{
    const QDateTime floor = now.addDays(kOsmClientFloorDays);
    QDateTime candidate;
    static const QRegularExpression maxAgeRe(QStringLiteral("max-age=(\\d+)"));
    const QRegularExpressionMatch match = maxAgeRe.match(QString::fromLatin1(cacheControl));
    if (match.hasMatch()) {
        bool ok = false;
        qint64 secs = match.captured(1).toLongLong(&ok);
        // The pattern captures digits alone, so a failed conversion means a number too large for
        // 64 bits, which is treated as the cap.
        if (!ok || secs > kOsmClientMaxAgeCapSecs) {
            secs = kOsmClientMaxAgeCapSecs;
        }
        candidate = now.addSecs(secs);
    } else if (!expires.isEmpty()) {
        static const QRegularExpression gmtRe(QStringLiteral("\\s*GMT$"));
        QString text = QString::fromLatin1(expires).trimmed();
        text.remove(gmtRe);
        // The C locale reads the English day and month names whatever the user's language is.
        candidate = QLocale::c().toDateTime(text, QStringLiteral("ddd, dd MMM yyyy HH:mm:ss"));
        if (candidate.isValid()) {
            // The text was parsed as local time. This keeps the clock reading and relabels it as
            // UTC, where a conversion would shift it.
            candidate.setTimeSpec(Qt::UTC);
            if (candidate > now.addSecs(kOsmClientMaxAgeCapSecs)) {
                candidate = now.addSecs(kOsmClientMaxAgeCapSecs);
            }
        }
    }
    if (candidate.isValid() && candidate > floor) {
        return candidate;
    }
    return floor;
}

QDateTime OsmClient::sidecarExpiry(const QString &metaPath, const QDateTime &fileTime)
{
    const QDateTime expires = TileSidecar::read(metaPath).expires;
    if (expires.isValid()) {
        return expires;
    }
    return fileTime.addDays(kOsmClientFloorDays);
}

// Refuses control bytes, among them the carriage return and line feed that would end a header line
// early. An empty value passes, so startDownload tests for that separately.
bool OsmClient::isCleanValidator(const QByteArray &value)
{
    if (value.size() > kOsmClientMaxValidatorBytes) {
        return false;
    }
    return std::none_of(value.begin(), value.end(), [](char c) {
        // Where char is signed, bytes from 0x80 up would be negative and wrongly fall under 0x20
        // without this cast.
        const auto u = static_cast<unsigned char>(c);
        return u < 0x20 || u == 0x7f;
    });
}

QString OsmClient::redactedUrl(const QString &url)
{
    const QUrl parsed(url, QUrl::TolerantMode);
    if (!parsed.isValid()) {
        // Without a parse, keep only what lies before any query or user part.
        QString text = url.section(QLatin1Char('?'), 0, 0);
        // Cutting behind the at sign drops the scheme along with the user part.
        const qsizetype at = text.indexOf(QLatin1Char('@'));
        if (at >= 0) {
            text = text.mid(at + 1);
        }
        return text;
    }
    return parsed.toString(QUrl::RemoveQuery | QUrl::RemoveUserInfo | QUrl::RemoveFragment);
}

void OsmClient::fileDownloaded(QNetworkReply *pReply)
{
    // The reply is still emitting its signal, so it may not be deleted directly; it stays readable
    // until control returns to the event loop.
    pReply->deleteLater();
    // startDownload attached zoom, x and y to the request, which is how the answer finds its tile.
    const QVariantList address = pReply->request().attribute(QNetworkRequest::User).toList();
    if (address.size() != 3) {
        return;
    }
    const int zoom = address.at(0).toInt();
    const int x = address.at(1).toInt();
    const int y = address.at(2).toInt();
    const quint64 key = osmClientKey(zoom, x, y);

    // Done ahead of the outcomes below, so success, failure and 304 alike free the download slot.
    mDownloading.remove(key);
    const int status = pReply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QString path = tilePath(zoom, x, y);
    const bool tooLarge = pReply->property(kOsmClientTooLarge).toBool();

    // Not modified: the picture on disk remains valid and just its sidecar gets a new expiry.
    // Nothing is published, as getTile already returned that picture.
    if (pReply->error() == QNetworkReply::NoError && !tooLarge && status == 304) {
        if (!mCacheDir.isEmpty()) {
            writeMeta(path, pReply);
        }
        return;
    }

    QString failure;
    QPixmap picture;
    QByteArray body;
    if (tooLarge) {
        failure = QStringLiteral("Download error: the tile is larger than 4 MiB");
    } else if (pReply->error() != QNetworkReply::NoError) {
        failure = QStringLiteral("Download error: ") + replyErrorText(pReply);
    } else {
        // Reading one byte past the limit tells a tile of exactly the limit, which is accepted,
        // from a larger one.
        body = pReply->read(kMaxTileBytes + 1);
        if (body.size() > kMaxTileBytes) {
            failure = QStringLiteral("Download error: the tile is larger than 4 MiB");
        } else {
            picture = osmClientDecode(body);
            if (picture.isNull()) {
                failure = QStringLiteral("Download error: the tile is not an image");
            }
        }
    }
    if (!failure.isEmpty()) {
        if (mRefreshedTiles.contains(key)) {
            // The stale disk tile stays in use.
            return;
        }
        markFailed(key, failure);
        return;
    }

    if (!mCacheDir.isEmpty()) {
        QDir().mkpath(mCacheDir + QLatin1Char('/') + QString::number(zoom) + QLatin1Char('/') + QString::number(x));
        // Measured before the commit replaces the file, so that only the growth is booked: 15000
        // bytes over an old 12000 add 3000.
        const qint64 oldBytes = QFileInfo(path).isFile() ? QFileInfo(path).size() : 0;
        AtomicFile file(path);
        // The sidecar follows a successful commit, so a failed write leaves the old one in place.
        // A cache error does not stop the tile from being published below.
        if (file.open() && file.write(body) && file.commit()) {
            writeMeta(path, pReply);
            accountDiskWrite(body.size() - oldBytes);
        } else {
            emit errorGetTile(QStringLiteral("Cache error: ") + file.reason());
        }
    }
    mTilesDownloaded++;
    mFailedTiles.remove(key);
    mFailedAtMs.remove(key);
    // publishTile does not overwrite a tile held in memory, so the old picture has to go first.
    // Its order entry goes too, or that older entry would later evict the new picture early.
    removeFromMemory(key);
    mMemoryOrder.removeAll(key);
    publishTile(OsmTile(picture, zoom, x, y));
}

// An address containing {z} is used as a template; any other is taken as a base to which
// /zoom/x/y.png is appended.
QString OsmClient::tileUrl(const QString &server, int zoom, int x, int y) const
{
    QString url = server;
    if (url.contains(QStringLiteral("{z}"))) {
        url.replace(QStringLiteral("{z}"), QString::number(zoom));
        url.replace(QStringLiteral("{x}"), QString::number(x));
        url.replace(QStringLiteral("{y}"), QString::number(y));
        return url;
    }
    return url + QStringLiteral("/%1/%2/%3.png").arg(zoom).arg(x).arg(y);
}

QString OsmClient::tilePath(int zoom, int x, int y) const
{
    return mCacheDir + QStringLiteral("/%1/%2/%3.png").arg(zoom).arg(x).arg(y);
}

// A running download is tested first, so a retry shows as downloading although the earlier failure
// is still recorded. The failure mark outlasts the back-off and goes on success or when the server
// is set.
QPixmap OsmClient::placeholderFor(quint64 key) const
{
    if (mDownloading.contains(key)) {
        return mPlaceholders.at(0);
    }
    if (mFailedTiles.contains(key)) {
        return mPlaceholders.at(2);
    }
    return mPlaceholders.at(1);
}

// Estimates the pixel memory: 512 by 512 at 32 bits counts as 1048576 bytes. The leading cast
// makes the product 64 bits wide.
qint64 OsmClient::tileBytes(const OsmTile &tile)
{
    const QPixmap &p = tile.pixmap();
    return qint64(p.width()) * p.height() * qMax(p.depth(), 1) / 8;
}

// Leaves mMemoryOrder alone; the caller has to drop the key there. The bytes are subtracted before
// the erase, which invalidates the iterator.
void OsmClient::removeFromMemory(quint64 key)
{
    const auto it = mMemoryTiles.constFind(key);
    if (it != mMemoryTiles.cend()) {
        mMemoryBytes -= tileBytes(it.value());
        mMemoryTiles.erase(it);
    }
}

// The key must not be in mMemoryOrder already, since it is appended without a check; both callers
// add a tile only when memory lacks it.
void OsmClient::addToMemoryCache(quint64 key, const OsmTile &tile)
{
    removeFromMemory(key);
    mMemoryTiles.insert(key, tile);
    mMemoryBytes += tileBytes(tile);
    mMemoryOrder.append(key);
    // Evicts in order of insertion, as memory hits do not move a tile back. The byte limit spares
    // the last tile, so one picture larger than the whole limit can still be held; the count limit
    // has no such exception.
    while (mMemoryOrder.size() > mMemoryLimit || (mMemoryBytes > kMemoryCacheBytes && mMemoryOrder.size() > 1)) {
        removeFromMemory(mMemoryOrder.takeFirst());
    }
}

// Checks neither the queue, the server nor a running download of the same tile; getTile and
// downloadTile do so beforehand.
void OsmClient::startDownload(quint64 key, int zoom, int x, int y, const QByteArray &etag,
                              const QByteArray &lastModified)
{
    QNetworkRequest request = NetRequests::makeNetworkRequest(QUrl(tileUrl(mTileServerUrl, zoom, x, y)));
    request.setHeader(QNetworkRequest::UserAgentHeader,
                      QStringLiteral("Fernwick-Tool/%1 (+%2)").arg(AppTexts::versionText(), AppTexts::siteUrl()));
    if (!etag.isEmpty() && isCleanValidator(etag)) {
        request.setRawHeader("If-None-Match", etag);
    }
    if (!lastModified.isEmpty() && isCleanValidator(lastModified)) {
        request.setRawHeader("If-Modified-Since", lastModified);
    }
    request.setAttribute(QNetworkRequest::User, QVariantList{zoom, x, y});
    QNetworkReply *reply = mNetwork.get(request);
    connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64 total) {
        // The total is -1 when the server names no length, so the bytes received are tested as
        // well. The property is set before the abort because aborting leads to the finished
        // signal, whose handler reads it.
        if (received > kMaxTileBytes || total > kMaxTileBytes) {
            reply->setProperty(kOsmClientTooLarge, true);
            reply->abort();
        }
    });
    mDownloading.insert(key, true);
}

// Serves both a new picture and a 304, and renews the expiry in either case.
void OsmClient::writeMeta(const QString &path, QNetworkReply *reply)
{
    // A validator a later answer does not carry keeps its older value.
    TileSidecar meta = TileSidecar::read(path + QStringLiteral(".meta"));
    const QDateTime now = QDateTime::currentDateTimeUtc();
    meta.expires = expiryFromHeaders(reply->rawHeader("Cache-Control"), reply->rawHeader("Expires"), now);
    const QByteArray etag = reply->rawHeader("ETag");
    if (reply->hasRawHeader("ETag") && isCleanValidator(etag)) {
        meta.etag = etag;
    }
    const QByteArray lastModified = reply->rawHeader("Last-Modified");
    if (reply->hasRawHeader("Last-Modified") && isCleanValidator(lastModified)) {
        meta.lastModified = lastModified;
    }
    if (!meta.write(path + QStringLiteral(".meta"))) {
        emit errorGetTile(QStringLiteral("Cache error: could not write ") + path + QStringLiteral(".meta"));
    }
}

void OsmClient::publishTile(const OsmTile &tile)
{
    const quint64 key = osmClientKey(tile.zoom(), tile.x(), tile.y());
    if (!mMemoryTiles.contains(key)) {
        addToMemoryCache(key, tile);
    }
    emit tileReady(tile);
}

void OsmClient::markFailed(quint64 key, const QString &reason)
{
    // Recorded before the signal goes out, so a slot that asks for the tile again at once already
    // meets the back-off.
    mFailedTiles.insert(key, true);
    mFailedAtMs.insert(key, mClock.elapsed());
    emit errorGetTile(reason);
}

QString OsmClient::replyErrorText(QNetworkReply *reply) const
{
    // Qt's error texts quote the whole URL, and a tile URL may carry an
    // access key in its query.
    QString text = reply->errorString();
    const QUrl url = reply->request().url();
    const QString safe = url.toString(QUrl::RemoveQuery | QUrl::RemoveUserInfo | QUrl::RemoveFragment);
    // The error text may spell the address in different encodings, so each form is replaced whole.
    for (const QString &form : {url.toString(), url.toString(QUrl::FullyEncoded), url.toDisplayString()}) {
        text.replace(form, safe);
    }
    // Catches a query or user part quoted without the rest of the address. Empty ones are skipped
    // because an empty search text matches at every position and would fill the message with dots.
    for (const QString &secret : {url.query(QUrl::FullyDecoded), url.query(QUrl::FullyEncoded), url.userInfo()}) {
        if (!secret.isEmpty()) {
            text.replace(secret, QStringLiteral("..."));
        }
    }
    return text;
}

// Takes the change in size, which is negative when a smaller picture replaced a larger one. With
// the total unknown, the trim counts the file just written itself, so nothing is added.
void OsmClient::accountDiskWrite(qint64 bytes)
{
    if (mDiskBytes < 0) {
        trimDiskCache();
        return;
    }
    // Sidecars are a few dozen bytes each; they are counted at the next trim.
    mDiskBytes += bytes;
    if (mDiskBytes > mDiskCacheLimit) {
        trimDiskCache();
    }
}

void OsmClient::trimDiskCache()
{
    struct CachedTile
    {
        QString path;
        qint64 bytes;
        QDateTime modified;
    };
    QList<CachedTile> tiles;
    qint64 total = 0;
    const QDir base(mCacheDir);
    // Only the cache's own zoom/column/row files are counted and removed;
    // links are not followed, so nothing outside the folder is touched.
    QDirIterator it(mCacheDir, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        if (info.isSymLink()) {
            continue;
        }
        const QString relative = base.relativeFilePath(info.filePath());
        if (!osmClientIsTileName(relative)) {
            continue;
        }
        // Sidecars count toward the total, but just the pictures are listed for removal; a sidecar
        // goes along with its picture.
        total += info.size();
        if (relative.endsWith(QStringLiteral(".png"))) {
            tiles.append({info.filePath(), info.size(), info.lastModified()});
        }
    }
    mDiskBytes = total;
    if (total <= mDiskCacheLimit) {
        return;
    }
    // Oldest modification first, so the tiles written longest ago are removed first. A 304
    // rewrites the sidecar alone and does not make its picture younger here.
    std::sort(tiles.begin(), tiles.end(),
              [](const CachedTile &a, const CachedTile &b) { return a.modified < b.modified; });
    // Trim a tenth below the cap, so the next writes do not count again at once.
    const qint64 target = mDiskCacheLimit - mDiskCacheLimit / 10;
    for (const CachedTile &tile : std::as_const(tiles)) {
        if (mDiskBytes <= target) {
            break;
        }
        const QString metaPath = tile.path + QStringLiteral(".meta");
        // The size has to be taken before the removal, when the file can still be measured.
        const qint64 metaBytes = QFileInfo(metaPath).isFile() ? QFileInfo(metaPath).size() : 0;
        if (QFile::remove(tile.path)) {
            mDiskBytes -= tile.bytes;
        }
        if (metaBytes > 0 && QFile::remove(metaPath)) {
            mDiskBytes -= metaBytes;
        }
    }
}
