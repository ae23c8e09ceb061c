/*
 * Reads a board's custom configurations, QML interfaces and per-package QML, taking them from
 * cache files where those are usable. fetch() drives the sequence: configurations, hardware QML,
 * app QML, package QML, then the configuration values. Large items arrive in chunks, which a
 * ChunkBuffer joins while chunkedTransfer() asks for the next one. These waits run the event loop,
 * so a newer fetch can start inside an older one; a generation counter tells the older one to
 * stop. The getters hide a result until its loaded flag is set.
 */
#include "boardfetch.h"

#include "boardsession.h"
#include "boundedinflate.h"
#include "commands.h"
#include "configparams.h"
#include "conversions.h"
#include "fileutil.h"
#include "legacyscriptnames.h"
#include "replywait.h"

#include <QtCore/QDebug>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QRegularExpression>
#include <QtCore/QStandardPaths>

namespace {

constexpr int kChunkAttempts = 5;
constexpr int kChunkWaitMs = 1500;
// The first request is small because its reply is needed mainly for the total length; the bytes it
// brings are kept as the start of the data.
constexpr int kFirstChunkLen = 10;
constexpr int kChunkLen = 400;
// Replies that add nothing (repeats, chunks for another place) before a
// transfer is given up; otherwise a board could keep one going for ever.
constexpr int kMaxStalledChunks = 5;
constexpr int kPackageReplyWaitMs = 400;
// Uncompressed size of a board's QML interface; larger is refused.
constexpr qsizetype kMaxQmlText = 16 * 1024 * 1024;

// A cache file is read only when it is no larger than a board may send.
QByteArray readCacheBlob(QFile &file)
{
    // An oversized file gives empty data, not an error of its own.
    return file.size() <= BoardFetch::kMaxCustomConfigLen ? file.readAll() : QByteArray();
}

} // namespace

// Inflates data and writes *out only on success. With check set, the text must not be blank, must
// hold no null character and must encode back to the same bytes. That last test catches broken
// UTF-8: a lone byte FF decodes to the replacement character, which encodes as the three bytes EF
// BF BD.
bool qmlFromCompressed(const QByteArray &data, QString *out, bool check)
{
    BoundedInflate inflater(kMaxQmlText);
    if (inflater.uncompressQt(data) == BoundedInflate::Result::TooLarge) {
        qWarning().noquote() << inflater.errorString();
    }
    // The result code above only decides on the warning; what counts as failure is an empty
    // output.
    const QByteArray raw = inflater.output();
    if (raw.isEmpty()) {
        return false;
    }

    const QString text = QString::fromUtf8(raw);
    if (check) {
        const bool valid = !text.trimmed().isEmpty() && !text.contains(QChar(0)) && text.toUtf8() == raw;
        if (!valid) {
            qWarning() << "Cached QML seems invalid, reloading...";
            return false;
        }
    }

    if (out) {
        *out = text;
    }
    return true;
}

// fetch() sends a single zero byte as its package command, and only a reply starting with the same
// byte is taken as the answer to it.
bool BoardFetch::keepPackageInfo(const QByteArray &reply)
{
    return !reply.isEmpty() && reply.at(0) == 0;
}

BoardFetch::BoardFetch(BoardSession *kelb, Commands *commands, std::function<bool()> loadQmlUiOnConnect,
                       QObject *parent)
    : QObject(parent)
    , mKelb(kelb)
    , mLoadQmlUiOnConnect(std::move(loadQmlUiOnConnect))
    , mCommands(commands)
{
}

void BoardFetch::setSkipCustomConfigs(bool skip)
{
    mSkipCustomConfigs = skip;
}

// Null for an index out of range, while the set as a whole is not loaded, and for a place left
// empty because the board never answered for it.
ConfigParams *BoardFetch::customConfig(int configNum) const
{
    if (mCustomConfigsLoaded && configNum >= 0 && configNum < mCustomConfigs.size()) {
        return mCustomConfigs.at(configNum);
    }
    return nullptr;
}

int BoardFetch::customConfigNum() const
{
    // Counts places, including those that hold null, so a caller looping up to this number still
    // has to check each customConfig() result.
    return mCustomConfigsLoaded ? int(mCustomConfigs.size()) : 0;
}

bool BoardFetch::customConfigsLoaded() const
{
    return mCustomConfigsLoaded;
}

bool BoardFetch::customConfigRxDone() const
{
    return mCustomConfigRxDone;
}

bool BoardFetch::qmlHwLoaded() const
{
    return mQmlHwLoaded;
}

bool BoardFetch::qmlAppLoaded() const
{
    return mQmlAppLoaded;
}

QString BoardFetch::qmlHw() const
{
    return mQmlHwLoaded ? mQmlHw : QString();
}

QString BoardFetch::qmlApp() const
{
    return mQmlAppLoaded ? mQmlApp : QString();
}

void BoardFetch::clear()
{
    // The configuration objects stay in the list until the next fetch() drops them; until then the
    // cleared flag hides them from customConfig().
    mCustomConfigsLoaded = false;
    mCustomConfigRxDone = false;
    mQmlHwLoaded = false;
    mQmlAppLoaded = false;
    // The texts go with their flags, so no interface outlives its board.
    mQmlHw.clear();
    mQmlApp.clear();
    mQmlApps.clear();
    mQmlAppNames.clear();
}

void BoardFetch::fetchMissingCustomConfigs()
{
    // Values still on their way over a slow link are not asked for again;
    // every copy asked would queue up behind them.
    if (mKelb->replyArriving()) {
        return;
    }
    for (int i = 0; i < mCustomConfigs.size(); i++) {
        // An update count of zero is taken to mean that no values have come in yet. Null entries
        // are the places of configurations the board did not deliver.
        if (mCustomConfigs.at(i) && mCustomConfigs.at(i)->getUpdateCount() == 0) {
            mCommands->customConfigGet(i, false);
        }
    }
}

bool BoardFetch::writeCacheFile(const QString &path, const QByteArray &data)
{
    return FileUtil::writeFileAtomic(path, data);
}

QString BoardFetch::boardCacheFolder(quint32 hwConfCrc)
{
    const QString appData = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    // With a zero CRC or no data location the path is empty, which the fetch methods take as
    // having no cache: they neither read nor write files.
    if (hwConfCrc == 0 || appData.isEmpty()) {
        return QString();
    }
    return appData + QStringLiteral("/hw_cache/") + QString::number(hwConfCrc);
}

int BoardFetch::qmlAppCount() const
{
    if (!mQmlAppLoaded) {
        return 0;
    }
    // Without a list of packages the single app text counts as one, and qmlAppAt(0) returns it.
    return mQmlApps.isEmpty() ? 1 : int(mQmlApps.size());
}

QString BoardFetch::qmlAppAt(int i) const
{
    if (!mQmlAppLoaded || i < 0) {
        return QString();
    }
    if (mQmlApps.isEmpty()) {
        return i == 0 ? mQmlApp : QString();
    }
    return i < mQmlApps.size() ? mQmlApps.at(i) : QString();
}

QString BoardFetch::qmlAppName(int i) const
{
    const QString listed = i >= 0 && i < mQmlAppNames.size() ? mQmlAppNames.at(i) : QString();
    // An empty label counts as none, and the search goes on with the text itself.
    if (!listed.isEmpty()) {
        return listed;
    }
    // A board without a package table names no package. One this program
    // installed there with exactly this text is named as it was built; that
    // name came from a package file, so it is cleaned like the board's own.
    const QString text = qmlAppAt(i);
    QString name = LegacyScriptNames::forQml(text);
    if (name.isEmpty()) {
        // Else the title its page gives its own tab, the one name the board
        // itself carries for it. Read from the text only, as plain words,
        // never run for it.
        static const QRegularExpression title(QStringLiteral("\\btabTitle\\s*:\\s*\"([^\"\\\\\\n]{1,48})\""));
        // Only the first 64 Ki characters are searched. A line with tabTitle: "Motor" gives Motor,
        // while an empty title, one over 48 characters or one containing a backslash does not
        // match.
        const QRegularExpressionMatch m = title.match(text.left(64 * 1024));
        name = m.hasMatch() ? m.captured(1) : QString();
    }
    return LegacyScriptNames::plain(name);
}

namespace {

// Asks until a reply of that kind arrives: a chunk still arriving on a slow
// link is waited for rather than asked again, and a closed link ends the
// asking at once.
template <typename Signal>
bool askChunk(BoardSession *session, Commands *commands, Signal signal, const std::function<void()> &send)
{
    for (int attempt = 0; attempt < kChunkAttempts; attempt++) {
        const ReplyWait::Result got = ReplyWait::waitFrom(session, commands, signal, kChunkWaitMs, send);
        if (got != ReplyWait::Result::NoReply) {
            return got == ReplyWait::Result::Arrived;
        }
    }
    return false;
}

} // namespace

bool BoardFetch::requestCustomConfigChunk(int confInd, int len, int offset)
{
    // The wait is tied to the signal alone, not to its arguments, so a chunk of another
    // configuration or offset can end it as well. Whether the reply helped is judged in
    // chunkedTransfer() by the growth of the buffer.
    return askChunk(mKelb, mCommands, &Commands::customConfigChunkRx,
                    [&]() { mCommands->customConfigGetChunk(confInd, len, offset); });
}

bool BoardFetch::requestQmlHwChunk(int len, int offset)
{
    return askChunk(mKelb, mCommands, &Commands::qmluiHwRx, [&]() { mCommands->qmlUiHwGet(len, offset); });
}

bool BoardFetch::requestQmlAppChunk(int len, int offset)
{
    return askChunk(mKelb, mCommands, &Commands::qmluiAppRx, [&]() { mCommands->qmlUiAppGet(len, offset); });
}

// Takes over the total from a reply of plausible length, even when the chunk itself is then
// refused. With 410 bytes held, a repeat for offset 10 changes no data and a chunk for offset 410
// is appended.
void BoardFetch::ChunkBuffer::add(int len, int ofs, const QByteArray &chunk)
{
    if (len < 0 || len > kMaxCustomConfigLen) {
        return;
    }
    total = len;
    if (chunkContinues(data.size(), len, ofs, chunk.size())) {
        data.append(chunk);
    }
}

// A chunk must start exactly where the data ends and must not run past the total. With 810 of 1000
// bytes held, 190 bytes at offset 810 fit, while 200 are refused as a whole.
bool BoardFetch::chunkContinues(qsizetype collected, int total, int ofs, qsizetype chunkLen)
{
    return total >= 0 && total <= kMaxCustomConfigLen && ofs >= 0 && ofs == collected && collected + chunkLen <= total;
}

// The first request learns the total, and the following ones start where the data ends. An item of
// 1000 bytes takes requests for 10, 400, 400 and 190 bytes at offsets 0, 10, 410 and 810 when each
// is answered in full. The caller must have connected a receiver that fills buf while request()
// waits. Abandoned means that the first request already failed.
BoardFetch::TransferEnd BoardFetch::chunkedTransfer(ChunkBuffer &buf, const std::function<bool(int, int)> &request,
                                                    const std::function<bool()> &stale)
{
    if (!request(kFirstChunkLen, 0)) {
        return TransferEnd::Abandoned;
    }

    int stalled = 0;
    while (!stale() && buf.data.size() < buf.total) {
        const qsizetype before = buf.data.size();
        const int len = int(qMin<qint64>(buf.total - before, kChunkLen));
        if (!request(len, int(before))) {
            break;
        }
        if (buf.data.size() > before) {
            stalled = 0;
        } else if (++stalled >= kMaxStalledChunks) {
            break;
        }
    }

    // A total of zero with no data is complete; a negative total never is.
    return buf.total >= 0 && buf.data.size() == buf.total ? TransferEnd::Complete : TransferEnd::Incomplete;
}

// The update handlers keep confInd, so it has to equal the position at which the set is appended.
// fetchCustomConfigs() ensures this by leaving exactly one entry, a set or null, for each index it
// passes.
ConfigParams *BoardFetch::appendCustomConfig(int confInd)
{
    auto *conf = new ConfigParams(this);
    mCustomConfigs.append(conf);
    connect(conf, &ConfigParams::updateRequested, this,
            [this, confInd]() { mCommands->customConfigGet(confInd, false); });
    connect(conf, &ConfigParams::updateRequestDefault, this,
            [this, confInd]() { mCommands->customConfigGet(confInd, true); });
    return conf;
}

// Returns false only when the fetch was overtaken. A configuration that could not be read still
// returns true and shows in mCustomConfigsLoaded instead, so fetch() goes on to the QML.
bool BoardFetch::fetchCustomConfigs(const FW_RX_PARAMS &params, const QString &cacheFolder,
                                    const std::function<bool()> &stale)
{
    bool loaded = true;
    bool ran = false;

    for (int n = 0; n < params.customConfigNum; n++) {
        ran = true;
        const QString cachePath
            = cacheFolder.isEmpty() ? QString() : cacheFolder + QStringLiteral("/conf_custom_%1.bin").arg(n);

        if (!cachePath.isEmpty()) {
            QFile file(cachePath);
            if (file.open(QIODevice::ReadOnly)) {
                const QByteArray blob = readCacheBlob(file);
                file.close();
                ConfigParams *conf = appendCustomConfig(n);
                if (conf->loadParamsXmlCompressed(blob)) {
                    emit statusMessage(tr("Got cached %1").arg(conf->getLongName(QStringLiteral("hw_name"))), true);
                    continue;
                }
                // The failed set must leave the list again, otherwise the one read from the board
                // would land at n + 1.
                mCustomConfigs.removeLast();
                conf->deleteLater();
            }
        }

        ChunkBuffer buf;
        // A chunk of another configuration must never end up in this one's
        // definitions.
        auto receiver = connect(mCommands, &Commands::customConfigChunkRx, this,
                                [&buf, n](int confInd, int lenConf, int ofsConf, QByteArray data) {
                                    if (confInd == n) {
                                        buf.add(lenConf, ofsConf, data);
                                    }
                                });
        const TransferEnd end = chunkedTransfer(
            buf, [this, n](int len, int offset) { return requestCustomConfigChunk(n, len, offset); }, stale);
        // The receiver writes to the local buf by reference, so it has to be disconnected before
        // buf goes out of scope.
        disconnect(receiver);

        // Tested before the outcome of the transfer: an overtaken fetch shows no dialog and leaves
        // the list alone, which may already belong to the newer one.
        if (stale()) {
            return false;
        }

        if (end == TransferEnd::Abandoned) {
            // The place stays empty, so every later model keeps its board
            // index as its position.
            mCustomConfigs.append(nullptr);
            continue;
        }

        if (end == TransferEnd::Incomplete) {
            emit messageDialog(tr("Get Custom Config"), tr("Could not read custom config from hardware"), false, false);
            // One configuration that breaks off midway hides them all, since customConfig() then
            // returns null for every index.
            loaded = false;
            break;
        }

        ConfigParams *conf = appendCustomConfig(n);
        if (!conf->loadParamsXmlCompressed(buf.data)) {
            // The status is the set's own text; its bold tag is all the
            // markup it can hold, and this dialog shows plain text.
            QString why = conf->getXmlStatus();
            why.remove(QStringLiteral("<b>")).remove(QStringLiteral("</b>"));
            emit messageDialog(tr("Get Custom Config"),
                               tr("Could not load custom config %1 from hardware: %2").arg(n).arg(why), false, false);
            loaded = false;
            break;
        }
        emit statusMessage(tr("Got %1").arg(conf->getLongName(QStringLiteral("hw_name"))), true);
        // Written only after the data has loaded as a configuration, so a definition that cannot
        // be used is not cached.
        if (!cachePath.isEmpty() && writeCacheFile(cachePath, buf.data)) {
            emit statusMessage(tr("Cached %1").arg(cachePath), true);
        }
    }

    if (ran) {
        mCustomConfigsLoaded = loaded;
    }
    return true;
}

// Fetches the app or the hardware interface with the same steps; isApp selects the text, the flag,
// the file and the commands. False again means overtaken only, while a failed read returns true
// with the loaded flag false.
bool BoardFetch::fetchQml(bool isApp, const QString &cacheFolder, const std::function<bool()> &stale)
{
    QString &text = isApp ? mQmlApp : mQmlHw;
    bool &loaded = isApp ? mQmlAppLoaded : mQmlHwLoaded;
    const QString which = isApp ? QStringLiteral("App") : QStringLiteral("HW");
    const QString cachePath = cacheFolder.isEmpty()
        ? QString()
        : cacheFolder + (isApp ? QStringLiteral("/qml_app.bin") : QStringLiteral("/qml_hw.bin"));

    if (!cachePath.isEmpty()) {
        QFile file(cachePath);
        if (file.open(QIODevice::ReadOnly)) {
            const QByteArray blob = readCacheBlob(file);
            file.close();
            // Text from a file gets the stricter check. When it fails, the file is removed and the
            // board is asked as if there had been no cache.
            if (qmlFromCompressed(blob, &text, true)) {
                loaded = true;
                emit statusMessage(tr("Got cached qmlui %1").arg(which), true);
                return true;
            }
            QFile::remove(cachePath);
            emit statusMessage(tr("Cached qmlui %1 unreadable, reading it again").arg(which), false);
        }
    }

    ChunkBuffer buf;
    auto keep = [&buf](int lenQml, int ofsQml, QByteArray data) { buf.add(lenQml, ofsQml, data); };
    auto receiver = isApp ? connect(mCommands, &Commands::qmluiAppRx, this, keep)
                          : connect(mCommands, &Commands::qmluiHwRx, this, keep);
    const TransferEnd end = chunkedTransfer(
        buf,
        [this, isApp](int len, int offset) {
            return isApp ? requestQmlAppChunk(len, offset) : requestQmlHwChunk(len, offset);
        },
        stale);
    disconnect(receiver);

    if (stale()) {
        return false;
    }
    // A board that never answered the first request gets no dialog; fetch() has already cleared
    // text and flag, so the interface just stays absent.
    if (end == TransferEnd::Abandoned) {
        return true;
    }

    // Text straight from the board only has to inflate to something; the stricter check is for
    // cached copies.
    if (end == TransferEnd::Complete && qmlFromCompressed(buf.data, &text, false)) {
        loaded = true;
        emit statusMessage(tr("Got qmlui %1").arg(which), true);
        if (!cachePath.isEmpty() && writeCacheFile(cachePath, buf.data)) {
            emit statusMessage(tr("Cached %1").arg(cachePath), true);
        }
    } else {
        loaded = false;
        text.clear();
        emit messageDialog(tr("Get qmlui %1").arg(which), tr("Could not read qmlui %1 from hardware").arg(which), false,
                           false);
    }
    return true;
}

// Loads the values cached for this board first, so there is something to show while the current
// ones are on their way.
void BoardFetch::loadCachedCustomValues(const FW_RX_PARAMS &params)
{
    // Values are cached per board UUID; a board without one has no cache of
    // its own to read.
    const QString uuid = Conversions::uuid2Str(params.uuid, false);
    const QString appData = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);

    for (int n = 0; n < mCustomConfigs.size(); n++) {
        ConfigParams *conf = mCustomConfigs.at(n);
        if (!conf) {
            continue;
        }
        if (!uuid.isEmpty() && !appData.isEmpty()) {
            const QString path
                = appData + QStringLiteral("/conf_cache/") + uuid + QStringLiteral("/custom_%1.xml").arg(n);
            if (QFile::exists(path) && conf->loadXml(path, QStringLiteral("CustomConfiguration"))) {
                emit statusMessage(tr("Loaded Cached Custom Config"), true);
            }
        }
        // Requested whether or not a cache file was loaded, because the board's own values may
        // have changed since.
        mCommands->customConfigGet(n, false);
    }
}

void BoardFetch::fetch(const FW_RX_PARAMS &params)
{
    // Every wait below runs the event loop, where the link can drop or a new
    // firmware reply can start a fetch of its own; a fetch that finds itself
    // overtaken stops without touching what the newer one built.
    const int generation = ++mFetchGeneration;
    const bool fwRxAtStart = mKelb->fwRx();
    // A lost firmware state counts as overtaken only if it was present at the start; a fetch begun
    // without it would otherwise stop at once.
    const auto stale = [this, generation, fwRxAtStart]() {
        return generation != mFetchGeneration || (fwRxAtStart && !mKelb->fwRx());
    };

    const QString cacheFolder = boardCacheFolder(params.hwConfCrc);
    if (!cacheFolder.isEmpty()) {
        QDir().mkpath(cacheFolder);
    }

    for (ConfigParams *conf : std::as_const(mCustomConfigs)) {
        if (conf) {
            // Deletion is deferred because an older fetch may still be waiting further up the call
            // stack.
            conf->deleteLater();
        }
    }
    mCustomConfigs.clear();
    // Texts of the board before must not show up under this one.
    mQmlHwLoaded = false;
    mQmlAppLoaded = false;
    mQmlHw.clear();
    mQmlApp.clear();

    if (!mSkipCustomConfigs && !fetchCustomConfigs(params, cacheFolder, stale)) {
        return;
    }

    const bool loadQml = mLoadQmlUiOnConnect && mLoadQmlUiOnConnect();
    if (loadQml && params.hasQmlHw && !fetchQml(false, cacheFolder, stale)) {
        return;
    }

    mQmlApps.clear();
    mQmlAppNames.clear();

    if (loadQml && params.hasQmlApp) {
        QByteArray packageReply;
        // Connected before the command goes out and kept through the app transfer, so the reply is
        // caught even if it arrives between two chunks.
        auto receiver = connect(mCommands, &Commands::pkgRx, this, [&packageReply](QByteArray data) {
            if (keepPackageInfo(data)) {
                packageReply = data;
            }
        });
        mCommands->pkgCmd(QByteArray(1, 0));

        const bool current = fetchQml(true, cacheFolder, stale);
        // Waits once more, briefly, only if the reply is still outstanding and there is an app
        // text that a package list could name or replace.
        if (current && packageReply.isEmpty() && mQmlAppLoaded) {
            ReplyWait::waitFrom(mKelb, mCommands, &Commands::pkgRx, kPackageReplyWaitMs);
        }
        disconnect(receiver);
        if (!current || stale()) {
            return;
        }

        loadPackageQml(packageReply, cacheFolder);
        if (stale()) {
            return;
        }
    }

    // Depends on what the board says it has, not on what was read, so it is also emitted when
    // loading is switched off or failed. The loaded flags tell the outcome.
    if (params.hasQmlApp || params.hasQmlHw) {
        emit qmlLoadDone();
    }

    loadCachedCustomValues(params);

    // Set before the signal, so its listeners already see it. It says that the sequence reached
    // its end, not that every configuration loaded.
    mCustomConfigRxDone = true;
    emit customConfigLoadDone();
}

void BoardFetch::setPackageQmlSource(const PackageQmlSource &source)
{
    mPackageQmlSource = source;
}

// With several packages that have QML, collects one text and label for each. With exactly one, the
// app text already read stays in use and only the label is added. Nothing happens unless all three
// source functions are set.
void BoardFetch::loadPackageQml(const QByteArray &packageReply, const QString &cacheFolder)
{
    const PackageQmlSource &src = mPackageQmlSource;
    if (!src.decodePkgInfo || !src.readPkgQml || !src.qmlFromPkgData) {
        return;
    }

    QVariantList withQml;
    const QVariantList packages = src.decodePkgInfo(packageReply).value(QStringLiteral("packages")).toList();
    for (const QVariant &entry : packages) {
        if (entry.toMap().value(QStringLiteral("hasQml")).toBool()) {
            withQml.append(entry);
        }
    }

    if (mQmlAppLoaded && withQml.size() > 1) {
        // readPkgQml() may let a newer fetch start, so the generation is remembered here and
        // compared after each such call.
        const int generation = mFetchGeneration;
        QStringList texts;
        QStringList names;

        for (const QVariant &item : std::as_const(withQml)) {
            const QVariantMap entry = item.toMap();
            const QString label = entry.value(QStringLiteral("label")).toString();
            const quint32 qmlCrc = entry.value(QStringLiteral("qmlCrc")).toUInt();
            // Only the two numbers name the file; the package name from the
            // board never becomes part of a path.
            QString path;
            // The CRC is written as at least four hex digits, followed by the length: CRC 0x1a2
            // and length 5000 give qml_pkg_01a2_5000.bin. A CRC of zero leaves the path empty, and
            // that package is read from the board every time.
            if (!cacheFolder.isEmpty() && qmlCrc != 0) {
                path = QStringLiteral("%1/qml_pkg_%2_%3.bin")
                           .arg(cacheFolder, QStringLiteral("%1").arg(qmlCrc, 4, 16, QLatin1Char('0')))
                           .arg(entry.value(QStringLiteral("qmlLen")).toUInt());
            }

            QString qml;
            if (!path.isEmpty()) {
                QFile file(path);
                if (file.open(QIODevice::ReadOnly)) {
                    const QByteArray blob = readCacheBlob(file);
                    if (!blob.isEmpty()) {
                        qml = src.qmlFromPkgData(blob);
                    }
                }
            }

            if (qml.isEmpty()) {
                const QByteArray blob = src.readPkgQml(entry.value(QStringLiteral("name")).toString());
                // The members are still untouched at this point, so leaving here cannot mix the
                // packages of two fetches.
                if (generation != mFetchGeneration) {
                    return;
                }
                qml = src.qmlFromPkgData(blob);
                if (qml.isEmpty()) {
                    emit statusMessage(tr("Could not read the QML of %1").arg(label), false);
                    // A skipped package is added to neither list, which keeps texts and names
                    // matched by index.
                    continue;
                }
                if (!path.isEmpty()) {
                    writeCacheFile(path, blob);
                }
            }

            texts.append(qml);
            names.append(label);
        }

        // If not one package could be read, the text from fetchQml() stays in place as the only
        // app.
        if (!texts.isEmpty()) {
            mQmlApps = texts;
            mQmlAppNames = names;
            // Keeps qmlApp() and qmlAppAt(0) returning the same text.
            mQmlApp = texts.first();
            emit statusMessage(tr("Got the QML of %1 packages").arg(texts.size()), true);
        }
    } else if (withQml.size() == 1) {
        mQmlAppNames.append(withQml.first().toMap().value(QStringLiteral("label")).toString());
    }
}
