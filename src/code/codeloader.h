#pragma once

#include "boardsession.h"
#include "datatypes.h"
#include "lispimport.h"
#include "packageqmlsource.h"

#include <QtCore/QByteArray>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtCore/QUrl>
#include <QtCore/QVariantList>
#include <QtCore/QVariantMap>

#include <functional>

class CompatCheck;
class QWidget;

// Moves LispBM scripts, QML interfaces and packages to and from a board
// through its connection, and reads and writes package files. Every board
// operation blocks its caller in nested event loops; one loader runs one
// board operation at a time.
class CodeLoader : public QObject
{
    Q_OBJECT

public:
    // Areas of the wire form of a board's code and QML areas.
    static constexpr int kChunk = 384;
    // An erase of at most this many bytes removes a script: nothing is read
    // and kept for an upload then.
    static constexpr int kRemoveEraseSize = 16;
    static constexpr int kReadChunk = 400;
    static constexpr qsizetype kKelbCodeLimit = 0x1FFFA;
    static constexpr qsizetype kOtherCodeLimit = 0x7FFFFA;
    static constexpr qsizetype kQmlLimit = 122880;
    // A stored package part larger than this is not read, whatever the
    // board announces.
    static constexpr quint32 kMaxPkgRead = 8u * 1024u * 1024u;

    enum InstallMode {
        InstallAdd = 0,
        InstallReplaceAll = 1,
        InstallAddTakeLegacy = 2
    };
    Q_ENUM(InstallMode)

    explicit CodeLoader(QObject *parent = nullptr);

    // What the loader needs of its owner beyond the board session: the
    // address of a release file on the connection's release server and
    // channel. Unset, the package archive comes from the built-in base.
    struct Hooks
    {
        std::function<QString(const QString &path)> releaseDownloadUrl;
    };
    using HooksFor = std::function<Hooks(BoardSession *session)>;
    // Registers the type for QML as "Holmer.kelb.codeloader" 1.0: the one
    // place the QML host makes it known. A session set from
    // QML cannot bring its hooks along, so the host says here how to find
    // them for one.
    static void registerQmlType(const HooksFor &hooksFor = {});

    // What the connection's package-interface fetch reads the board's
    // packages through; each read makes its own loader on session.
    static PackageQmlSource packageQmlSource(BoardSession *session);
    // Installs that source on a connection (anything with
    // setPackageQmlSource), so the host hands in its own connection object.
    template <typename Connection> static void servePackageQml(Connection *connection)
    {
        if (connection) {
            connection->setPackageQmlSource(packageQmlSource(connection));
        }
    }

    // Hooks set here stay when the session changes; without them a loader
    // takes what the host's registration finds for its session.
    void setHooks(const Hooks &hooks);

    Q_INVOKABLE void setKelb(BoardSession *kelb);
    Q_INVOKABLE bool lispErase(int size);
    Q_INVOKABLE bool lispUploadString(QString codeStr, QString editorPath = QString(), bool reduceLisp = false);
    Q_INVOKABLE bool lispUploadFromPath(QString path, bool reduceLisp);
    Q_INVOKABLE bool lispStreamString(QString str, signed char mode);
    Q_INVOKABLE QVariantMap lispReadWithPath();
    Q_INVOKABLE bool qmlErase(int size);
    Q_INVOKABLE KelbPackage unpackKelbPackageFromPath(QString path);
    Q_INVOKABLE QVariantMap pkgInfo(int timeoutMs = 1500);
    Q_INVOKABLE bool pkgRemove(QString name);
    Q_INVOKABLE static bool loadPackageArchiveResource();
    // Whether an archive is registered, so that views refreshing on their
    // own can stay quiet about a missing one.
    Q_INVOKABLE static bool packageArchiveLoaded();
    Q_INVOKABLE QVariantList reloadPackageArchive();
    Q_INVOKABLE bool downloadPackageArchive();
    // Why the last archive download failed, empty after one that worked.
    Q_INVOKABLE QString lastDownloadFailure() const { return mLastDownloadFailure; }
    Q_INVOKABLE void abortDownloadUpload();
    Q_INVOKABLE bool installWasCancelled() const { return mInstallCancelled; }

    // What an upload or install is about to take off the board, read before
    // it changes anything.
    struct EarlierCode
    {
        // The script as the board serves it or, on a board with a package
        // table, the bundle of its packages; null when it could not be read.
        const QByteArray *code = nullptr;
        bool packages = false;
        // The QML area as the board holds it (a stored image; empty when it
        // holds none); null when it was not read.
        const QByteArray *qml = nullptr;
    };
    // Called once before the first change an upload or install makes to the
    // board: the caller keeps what it takes off where a cut job cannot take
    // it. False stops there, the board untouched, and eraseHeldBack() tells
    // so. withQml: a script upload, which leaves the QML, reads it for the
    // hook too.
    using BeforeErase = std::function<bool(const EarlierCode &earlier)>;
    void setBeforeErase(BeforeErase hook, bool withQml = false)
    {
        mBeforeErase = std::move(hook);
        mBeforeEraseQml = withQml;
    }
    bool eraseHeldBack() const { return mEraseHeldBack; }
    // The script the board serves now (without its image's flags word).
    bool readBoardScript(QByteArray *script);
    // The board's QML as it holds it: a stored image, empty when it holds
    // none.
    bool readBoardQml(QByteArray *qml);
    Q_INVOKABLE QVariantMap pkgCheckInstall(KelbPackage pkg, bool takeLegacy = false);
    Q_INVOKABLE QVariantMap pkgCheckInstallData(QByteArray data, bool takeLegacy = false);
    Q_INVOKABLE bool installKelbPackage(QByteArray data);
    Q_INVOKABLE bool installKelbPackageFromPath(QString path);
    Q_INVOKABLE bool installKelbPackageDataMode(QByteArray data, int mode);
    bool installUnpackedPackage(KelbPackage pkg, int mode);

    // Package descriptions and their compatibility check.
    bool createPackageFromDescription(QString path, KelbPackage *pkgOut, bool reduceLisp);
    Q_INVOKABLE bool shouldShowPackage(KelbPackage pkg);
    // Why the last package asked about counts as not compatible without its
    // description saying so (it was stopped, refused or gave no answer);
    // empty when it answered for itself.
    Q_INVOKABLE QString lastCompatReason() const { return mLastCompatReason; }
    Q_INVOKABLE bool shouldShowPackageFromRxpReuseEngine(KelbPackage pkg, FW_RX_PARAMS rxp, bool *runOk = nullptr);
    Q_INVOKABLE static bool shouldShowPackageFromRxp(KelbPackage pkg, FW_RX_PARAMS rxp, bool *runOk = nullptr);
    // The size lines a package build reports against the upload limits.
    static void reportPackageSizes(const KelbPackage &pkg);

    static QStringList lispGlobalNames(const QByteArray &image);
    static void collectLispDefines(QStringList &names, const QByteArray &text);
    static int settingsRangeSize(const QByteArray &code, bool otherHardware);

    bool lispUpload(QByteArray image);
    // After an upload that did not finish, what was done about the script
    // the erase before it took off (the text told after "Write failed");
    // empty after an upload that finished, or when there was nothing to do.
    QString lastPutBack() const { return mLastPutBack; }
    // The last failed upload left the board as it was before its erase.
    bool lastPutBackWhole() const { return mLastPutBackWhole; }
    // After an erase for an upload that is not to follow: the script the
    // erase took off the board goes back. What to tell the user goes to
    // text, empty when the loader did not erase the area itself; true when
    // the board is as it was before the erase.
    bool putEarlierScriptBack(QString *text);
    // Whether the board's area takes the image, asked before an erase so that
    // a refusal leaves the stored script (or interface) as it was; a refusal
    // is told to the user.
    bool lispImageFits(const QByteArray &image);
    bool qmlImageFits(const QByteArray &compressedQml);
    bool lispStream(QByteArray data, signed char mode);
    QString lispRead(QWidget *parent, QString &lispPath);

    // The package archive: where it lives, where it comes from, and its
    // download from a given address.
    static QString packageArchivePath();
    QUrl packageArchiveUrl() const;
    bool downloadPackageArchiveFrom(const QUrl &url);
    // A downloaded archive larger than this is not kept.
    static constexpr qint64 kMaxArchive = qint64(1) << 30;

    // Import packing.
    QByteArray lispPackImports(QString codeStr, QString editorPath, bool reduceLisp);
    static QString lispReduce(QString code);
    static bool lispParseImport(QString line, QString &path, QString &name, bool &invalid);
    static QString lispUnpackImports(const QByteArray &image, QList<LispImport> *imports);

    // QML interfaces.
    static QByteArray qmlCompress(QString qml);
    bool qmlUpload(QByteArray compressedQml, bool isFullscreen);

    // Package files.
    static KelbPackage unpackKelbPackage(QByteArray data);
    static QByteArray packKelbPackage(KelbPackage pkg);

    // The board's package store.
    QByteArray pkgRequest(const QByteArray &payload, int timeoutMs, int tries);
    static QVariantMap decodePkgInfo(const QByteArray &reply);
    QByteArray pkgReadData(int kind, const QString &name);
    static QByteArray unwrapStoredImage(const QByteArray &stored);
    static QString qmlFromPkgData(const QByteArray &stored, bool *fullscreen = nullptr);
    static QString pkgBoardName(const KelbPackage &pkg);
    static QByteArray utf8Cut(const QString &text, int limit);

signals:
    void downloadProgress(qint64 bytesReceived, qint64 bytesTotal);
    void lispUploadProgress(qint64 bytes, qint64 bytesTotal);
    void qmlUploadProgress(qint64 bytes, qint64 bytesTotal);
    void pkgInstallProgress(qint64 bytes, qint64 bytesTotal);
    void pkgInstallCancelable(bool cancelable);

private:
    // Registers the downloaded archive, silently.
    static bool registerPackageArchive();
    // The hooks registerQmlType gave, for loaders made in QML.
    static HooksFor &qmlHooksFor();

    // Holds the loader busy for one board operation; a second one started
    // from a nested event loop meanwhile is refused.
    class Busy
    {
    public:
        explicit Busy(CodeLoader *loader);
        ~Busy();
        bool refused() const { return mRefused; }

    private:
        CodeLoader *mLoader;
        bool mRefused;
    };

    void dialog(const QString &title, const QString &message);
    bool refuseBusy(const QString &title);
    // quiet: no dialog on failure (the caller tells what went wrong).
    bool eraseCode(int size, bool quiet = false);
    bool eraseQml(int size);
    // The chunk loop shared by the script and QML uploads.
    bool writeChunks(const QByteArray &framed, bool qml, bool quiet = false);
    // The stored script as the board serves it (without its flags word);
    // empty with true when there is none, false when it could not be read.
    bool readStoredScript(QByteArray *script);
    // The same for the QML area, served without its flags word as well.
    bool readStoredArea(bool qml, QByteArray *bytes);
    bool readStoredQml(QByteArray *qml);
    // One of them for a caller, while no other transfer runs.
    bool readBoardArea(bool qml, QByteArray *bytes);
    // Hands what the board holds to the hook, once per job; false: held back.
    bool handEarlier(const QByteArray *code, bool packages, bool withQml);
    BeforeErase mBeforeErase;
    bool mBeforeEraseQml = false;
    // The hook has had what this install takes off; its erases do not ask
    // again.
    bool mEarlierHanded = false;
    bool mLastPutBackWhole = false;
    bool mEraseHeldBack = false;
    // The board requests go to now: a script kept from one is never put on
    // another.
    QString uploadTargetKey();
    // The firmware record of the board an upload goes to: the last one, or
    // while requests are forwarded over CAN a fresh one of the board behind.
    FW_RX_PARAMS uploadTarget();
    // Whether the board's areas take the script image and the compressed QML
    // (either may be empty); tells the user which one does not fit. Asked
    // before anything is erased, so a refusal leaves the board as it was.
    bool areasHold(const QByteArray &image, const QByteArray &compressedQml);
    QVariantMap readPkgInfo(int timeoutMs);
    bool saveImports(QWidget *parent, const QString &code, const QList<LispImport> &imports, QString &lispPath);

    bool installPackageMode(const KelbPackage &pkg, int mode);
    bool installReplaceAll(const KelbPackage &pkg);
    bool installWholeAreas(const KelbPackage &pkg);
    bool pkgWriteImage(int kind, const QString &name, const QString &version, const QByteArray &image,
                       int settingsCount, bool takeLegacy, QString &error);
    bool installCancelRequested();
    // Feeds one upload's progress into pkgInstallProgress from base on; the
    // shown figure never goes back.
    QMetaObject::Connection forwardProgress(void (CodeLoader::*signal)(qint64, qint64), qint64 base, qint64 total,
                                            qint64 *shown);

    QPointer<BoardSession> mKelb;
    Hooks mHooks;
    bool mOwnHooks = false;
    CompatCheck *mCompatCheck = nullptr;
    // Area sizes of the last storage report this loader read; 0 before.
    quint32 mCodeAreaSize = 0;
    quint32 mQmlAreaSize = 0;
    bool mBusy = false;
    bool mAbort = false;
    // The script the last erase for an upload took off the board, kept for
    // the upload that follows: a failed upload puts it back.
    enum class Earlier {
        None,
        Kept,
        Unread
    };
    Earlier mEarlier = Earlier::None;
    QByteArray mEarlierScript;
    QString mLastDownloadFailure;
    QString mLastPutBack;
    QString mLastCompatReason;
    QString mEarlierTarget;
    bool mInstalling = false;
    bool mInstallCancelPending = false;
    bool mInstallCancelled = false;
};
