#pragma once

#include "boardcodekeeper.h"
#include "configmigration.h"
#include "datatypes.h"

#include <QtCore/QDateTime>
#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVariant>

#include <functional>

class BoardSession;
class Commands;
class ConfigParams;

// The update migration around a firmware upload: the snapshots of every
// board an upload reaches, the offer of what the update changed and its
// restore, the rescue of scripts after a failed upload, and the per-board
// configuration cache.
class UpdateMigration : public QObject
{
    Q_OBJECT

public:
    // What the migration follows of the connection beyond the board session;
    // its owner fills them.
    struct Hooks
    {
        // A firmware upload is under way: what arrives meanwhile is not the
        // updated board.
        std::function<bool()> uploadRunning;
        // Names the board the requests go to now (the connected one or one
        // reached over CAN), so that models read from one board are not
        // cached or compared as another's.
        std::function<QString()> configTargetKey;
        // Replies come slowly (through the hub relay): the snapshot waits
        // longer.
        std::function<bool()> slowLink;
        // Reports how a restore read back; done runs after the report.
        std::function<void(bool ok, const QString &summary, const QStringList &differing,
                           const std::function<void()> &done)>
            restoreVerdict;
    };

    UpdateMigration(BoardSession *session, Commands *commands, ConfigParams *mcConfig, ConfigParams *appConfig,
                    Hooks hooks, QObject *parent = nullptr);

    ConfigMigration &store();

    // Saves the settings of every board an application upload reaches;
    // returns the names the snapshots were stored under.
    QStringList snapshot(bool fwdCan);
    bool hasStoredScript(const QString &name);
    // An upload failed: its scripts are put back and its snapshots dropped.
    void uploadFailed(const QStringList &names);
    void fwUploadFailedScripts(const QStringList &names);
    void setBoardCodeKeeper(const BoardCodeKeeper &keeper);
    // Drops the offer of an earlier update.
    void dropOffer();
    int readMcconfStoredBlocking(int timeoutMs);

    // The offer, settled by apply or discard.
    QVariantList rows() const;
    QDateTime takenAt();
    bool fromRunning();
    // currentsConfirmed: the current check was asked already; otherwise it
    // is asked here through the ask seam. -1 when it was declined: nothing
    // is written and the offer stands, on disk too.
    int apply(bool scriptOnly, bool currentsConfirmed = false);
    // The current check of the motor configuration the restore would write;
    // empty when nothing needs asking.
    QString writeQuestion();
    void discard();

    // What the migration and the cache follow of the connection.
    void boardDecided(const FW_RX_PARAMS &params);
    void firmwareTaken();
    void mcConfigArrived();
    void appConfigArrived();
    void customConfigArrived(int confInd);
    void customConfigMigrationCheck();

    bool cacheConfigXml(ConfigParams *conf, const QString &fileName, const QString &configName, bool controllerOnly);
    bool cacheMcConf();
    bool cacheAppConf();
    bool loadCachedConfigs();

signals:
    void statusMessage(QString msg, bool isGood);
    void configMigrationUnchanged();
    void configMigrationOffered();
    void scriptRestoreFinished(bool ok, QString summary);

private:
    // The motor configuration the restore on offer would write; false when
    // it writes none.
    bool plannedMotorConfig(ConfigParams *planned);
    void snapshotBoard(const FW_RX_PARAMS &record, bool isLocal, QStringList &names);
    void snapshotCustomModule(const QString &name, QStringList &names);
    void snapshotController(const QString &name, QStringList &names);
    // The board's name in the snapshot store and the configuration cache:
    // its UUID as upper-case hexadecimal.
    QString boardFolderName() const;
    QString configCacheDir() const;
    void configMigrationCheck(bool isMotor);
    QByteArray readBoardCode(bool *ok);
    bool readBoardSettings(QMap<int, qint32> *values);
    bool restoreBoardCode(const QByteArray &code, const QMap<int, qint32> *settings, QString *report);
    void restoreWrite(const QList<QString> &mcNames, const QList<QString> &appNames, const std::function<void()> &done);

    // Whether a write of the configuration in memory may go out: one kept
    // from an earlier connection and not read from this board yet is asked
    // about first.
    bool confirmWrite(bool isMc);

    bool uploadRunning() const;
    bool slowLink() const;
    QString configTargetKey() const;

    BoardSession *mSession;
    Hooks mHooks;
    Commands *mCommands;
    ConfigParams *mMcConfig;
    ConfigParams *mAppConfig;

    BoardCodeKeeper mCodeKeeper;
    ConfigMigration mStore;
    QList<ConfigMigration::DiffRow> mMigrationRows;
    QString mMigrationName;
    bool mMigrationIsCustom = false;
    bool mMcConfRxSinceUpdate = false;
    bool mAppConfRxSinceUpdate = false;
    int mRestoreWaitMs = 5000;
    // Where the models' contents came from, as configTargetKey names it.
    QString mMcConfigTargetKey;
    QString mAppConfigTargetKey;
    // The board whose firmware reply was taken: the one the configuration
    // cache folder (its UUID) belongs to.
    QString mFwTargetKey;
    // The last whole set loaded into each model came from the cache; a
    // whole set from anywhere else (the board, a file) ends it.
    bool mMcFromCache = false;
    bool mAppFromCache = false;
};

// The parameter names, in a's serialisation order, whose values differ
// between a and b (FOC offset calibration left out).
QStringList differingParamNames(ConfigParams *a, ConfigParams *b);
// The names joined with ", ", each with its running and stored value unless
// the name looks like a secret (pass, key, pin, any letter case) or one side
// lacks the parameter.
QString differingParamsText(const QStringList &names, ConfigParams *running, ConfigParams *stored);
// Asks for the stored motor (isMc) or app configuration and waits for it:
// 1 the board sent it, 0 it answered with the running one, -1 no answer.
// With the session the wait is judged by the link's bytes (a reply still
// arriving holds it, a closed link ends it).
int readConfStoredBlocking(Commands *commands, bool isMc, int timeoutMs, BoardSession *session = nullptr);
