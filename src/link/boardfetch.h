#pragma once

#include "datatypes.h"
#include "packageqmlsource.h"

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVariant>

#include <functional>

class Commands;
class ConfigParams;
class BoardSession;

// The board descriptions fetched after every handled firmware reply: the
// custom configuration definitions, the hardware and app interfaces (package
// interfaces too) and the board cache they are kept in.
class BoardFetch : public QObject
{
    Q_OBJECT

public:
    // What the package-interface fetch needs of the code loader.
    using PackageQmlSource = ::PackageQmlSource;

    // Largest custom configuration a board may announce.
    static constexpr int kMaxCustomConfigLen = 1 << 20;
    // Package information reply: kept when it is not empty and starts with 0.
    static bool keepPackageInfo(const QByteArray &reply);

    // loadQmlUiOnConnect says whether the board's interfaces are fetched at
    // connect (a setting of the owner).
    BoardFetch(BoardSession *session, Commands *commands, std::function<bool()> loadQmlUiOnConnect,
               QObject *parent = nullptr);

    // The fetch sequence; a newer fetch or a lost firmware state makes a
    // running one stop without touching what the newer one built.
    void fetch(const FW_RX_PARAMS &params);
    // Forgets what was fetched from the board.
    void clear();
    // Asks again for the custom configurations that never arrived.
    void fetchMissingCustomConfigs();
    void setSkipCustomConfigs(bool skip);

    ConfigParams *customConfig(int configNum) const;
    int customConfigNum() const;
    bool customConfigsLoaded() const;
    bool customConfigRxDone() const;
    bool qmlHwLoaded() const;
    bool qmlAppLoaded() const;
    QString qmlHw() const;
    QString qmlApp() const;
    int qmlAppCount() const;
    QString qmlAppAt(int i) const;
    QString qmlAppName(int i) const;

    // One chunk request of a board description, sent up to five times; true
    // as soon as a reply of that kind arrives.
    bool requestCustomConfigChunk(int confInd, int len, int offset);
    bool requestQmlHwChunk(int len, int offset);
    bool requestQmlAppChunk(int len, int offset);
    static bool writeCacheFile(const QString &path, const QByteArray &data);
    static QString boardCacheFolder(quint32 hwConfCrc);
    // Whether a chunk of chunkLen bytes at offset ofs continues the
    // collected bytes of a description announced as total bytes: repeats,
    // chunks past a gap (every later byte would shift) and chunks beyond the
    // total or the size limit are not.
    static bool chunkContinues(qsizetype collected, int total, int ofs, qsizetype chunkLen);
    void setPackageQmlSource(const PackageQmlSource &source);
    void loadPackageQml(const QByteArray &packageReply, const QString &cacheFolder);

signals:
    void statusMessage(QString msg, bool isGood);
    void messageDialog(QString title, QString msg, bool isGood, bool richText);
    void qmlLoadDone();
    void customConfigLoadDone();

private:
    // How a chunked transfer ended: no answer to its first request, short of
    // the announced length, or whole.
    enum class TransferEnd {
        Abandoned,
        Incomplete,
        Complete
    };
    struct ChunkBuffer
    {
        QByteArray data;
        qint64 total = -1;
        // Keeps a chunk that continues the buffer and fits the announced
        // total; a repeat or a chunk past a gap is dropped.
        void add(int len, int ofs, const QByteArray &chunk);
    };
    TransferEnd chunkedTransfer(ChunkBuffer &buf, const std::function<bool(int len, int offset)> &request,
                                const std::function<bool()> &stale);
    // Each returns false when a newer fetch or a lost firmware state made
    // the running one stale; it then leaves the state alone.
    bool fetchCustomConfigs(const FW_RX_PARAMS &params, const QString &cacheFolder, const std::function<bool()> &stale);
    bool fetchQml(bool isApp, const QString &cacheFolder, const std::function<bool()> &stale);
    ConfigParams *appendCustomConfig(int confInd);
    void loadCachedCustomValues(const FW_RX_PARAMS &params);

    BoardSession *mKelb;
    std::function<bool()> mLoadQmlUiOnConnect;
    Commands *mCommands;
    int mFetchGeneration = 0;
    PackageQmlSource mPackageQmlSource;
    bool mSkipCustomConfigs = false;
    QList<ConfigParams *> mCustomConfigs;
    bool mCustomConfigsLoaded = false;
    bool mCustomConfigRxDone = false;
    bool mQmlHwLoaded = false;
    bool mQmlAppLoaded = false;
    QString mQmlHw;
    QString mQmlApp;
    QStringList mQmlApps;
    QStringList mQmlAppNames;
};

// The QML text of a compressed board interface (qCompress form). With check,
// text that is blank, holds a NUL or is not exact UTF-8 is refused with a
// warning and out is left alone.
bool qmlFromCompressed(const QByteArray &data, QString *out, bool check);
