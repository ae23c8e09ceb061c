#pragma once

#include "osmtile.h"

#include <QtCore/QDateTime>
#include <QtCore/QElapsedTimer>
#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtNetwork/QNetworkAccessManager>

class QNetworkReply;

// Supplies map tiles from a tile server with a {z}/{x}/{y} URL template: up
// to 600 in memory (and no more than 600 standard tiles' bytes), every downloaded one in an optional disk cache with a
// sidecar of HTTP freshness data, stale disk tiles revalidated with
// conditional requests, at most 6 downloads at a time. Every lookup answers
// at once, with the tile or with a placeholder saying why it has none.
class OsmClient : public QObject
{
    Q_OBJECT

public:
    // A tile body larger than this is refused: real tiles are a few tens of
    // kilobytes, and the body is held in memory until it is checked.
    static constexpr qint64 kMaxTileBytes = 4 * 1024 * 1024;
    // The only picture sizes decoded, from a server or from disk: a tile's
    // side, and twice that for servers of high-density tiles.
    static constexpr int kTileSide = 256;
    // Pictures held in memory: as much as 600 tiles of 256 px take, so fewer
    // of the larger ones stay.
    static constexpr qint64 kMemoryCacheBytes = qint64(600) * kTileSide * kTileSide * 4;
    static constexpr qint64 kDefaultDiskCacheLimit = qint64(256) * 1024 * 1024;
    static constexpr int kDefaultRetryBackoffMs = 30000;

    explicit OsmClient(QObject *parent = nullptr);

    bool setCacheDir(const QString &folder);
    QString cacheDir() const { return mCacheDir; }
    bool setTileServerUrl(const QString &url);
    QString tileServerUrl() const { return mTileServerUrl; }
    // OpenStreetMap's standard tile server, or the template in KT_TILE_URL
    // when that is set.
    static QString defaultTileServerUrl();
    // The disk cache of a tile template: "osm_tiles/openstreetmap" for
    // OpenStreetMap's own server, and one folder per other template, so that
    // tiles of one server are never shown (or credited) as another's.
    static QString tileCacheDirFor(const QString &url);
    // The cache of defaultTileServerUrl.
    static QString defaultTileCacheDir();

    // res: -1 outside the map, 0 not available (placeholder), 1 from memory,
    // 2 from the disk cache.
    OsmTile getTile(int zoom, int x, int y, int &res);
    // 1 requested or already in flight, 0 held back after a recent failure,
    // -2 refused while 6 downloads run, -3 refused without a server.
    int downloadTile(int zoom, int x, int y);
    bool downloadQueueFull() const;
    void clearCacheMemory();

    int tilesDownloaded() const { return mTilesDownloaded; }
    int tilesFromDisk() const { return mTilesFromDisk; }
    int tilesFromMemory() const { return mTilesFromMemory; }

    // Bytes the disk cache may hold (tiles and sidecars); the oldest tiles go
    // first when a write passes it.
    void setDiskCacheLimit(qint64 bytes);
    qint64 diskCacheLimit() const { return mDiskCacheLimit; }
    // How long a failed tile waits before it may be asked again.
    void setRetryBackoffMs(int ms) { mRetryBackoffMs = ms; }

    // The freshness rule: max-age, else Expires, never sooner than now plus 7
    // days.
    static QDateTime expiryFromHeaders(const QByteArray &cacheControl, const QByteArray &expires, const QDateTime &now);
    // The "expires" of a sidecar, or the tile file's time plus 7 days when it
    // has none.
    static QDateTime sidecarExpiry(const QString &metaPath, const QDateTime &fileTime);
    // A validator is stored and sent only when it is printable and short.
    static bool isCleanValidator(const QByteArray &value);
    // The URL as it may appear in messages: no user, password or query.
    static QString redactedUrl(const QString &url);

signals:
    void tileReady(OsmTile tile);
    void errorGetTile(QString reason);

private slots:
    void fileDownloaded(QNetworkReply *pReply);

private:
    QString tileUrl(const QString &server, int zoom, int x, int y) const;
    QString tilePath(int zoom, int x, int y) const;
    QPixmap placeholderFor(quint64 key) const;
    void addToMemoryCache(quint64 key, const OsmTile &tile);
    void removeFromMemory(quint64 key);
    static qint64 tileBytes(const OsmTile &tile);
    void startDownload(quint64 key, int zoom, int x, int y, const QByteArray &etag, const QByteArray &lastModified);
    void writeMeta(const QString &path, QNetworkReply *reply);
    void publishTile(const OsmTile &tile);
    void markFailed(quint64 key, const QString &reason);
    QString replyErrorText(QNetworkReply *reply) const;
    void accountDiskWrite(qint64 bytes);
    void trimDiskCache();

    QString mCacheDir;
    QString mTileServerUrl;
    QNetworkAccessManager mNetwork;
    QHash<quint64, OsmTile> mMemoryTiles;
    QList<quint64> mMemoryOrder;
    qint64 mMemoryBytes = 0;
    QHash<quint64, bool> mDownloading;
    QHash<quint64, bool> mFailedTiles;
    QList<QPixmap> mPlaceholders;
    int mMemoryLimit = 600;
    int mMaxDownloads = 6;
    int mTilesFromDisk = 0;
    int mTilesDownloaded = 0;
    int mTilesFromMemory = 0;
    QHash<quint64, bool> mRefreshedTiles;

    QHash<quint64, qint64> mFailedAtMs;
    QElapsedTimer mClock;
    int mRetryBackoffMs = kDefaultRetryBackoffMs;
    qint64 mDiskCacheLimit = kDefaultDiskCacheLimit;
    // Bytes in the disk cache as last counted; -1 until counted.
    qint64 mDiskBytes = -1;
};
