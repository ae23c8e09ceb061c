/*
 * Puts saved code back on a board and then, when asked, the settings its script keeps. The saved
 * bytes choose the route: a package bundle goes to the package restore, while a plain script is
 * first compared with what the board holds and is erased and uploaded only into an empty area.
 * Settings follow the code, because an early failure there returns before they are touched. Each
 * stage adds a phrase, and the phrases become the one-sentence report. The calls block in nested
 * event loops, so control returns when the board is done or has failed.
 */
#include "boardrestore.h"

#include "boardbackup.h"
#include "boardcodestore.h"
#include "boardsession.h"
#include "commands.h"
#include "eventwaits.h"
#include "packagerestore.h"
#include "updatebackup.h"
#include "waitscale.h"

#include <QtCore/QObject>
#include <QtCore/QtEndian>

namespace {

// The explicit length keeps the trailing zero byte in the prefix; built from the bare literal, the
// array would end before it.
const QByteArray kBundleMagic("KTPKGS1\0", 8);
// Bytes cut from a stored image so that what remains begins with its flags bytes, as uploadScript
// expects.
constexpr int kStoredHead = 6;
constexpr int kEraseMargin = 100;
constexpr int kStartPauseMs = 1500;
constexpr int kRebootPauseMs = 500;
constexpr int kRestoreReplQuietMs = 600;
constexpr int kRestoreReplTimeoutMs = 4000;
constexpr int kStoreCommandLength = 380;

// Lets a caller set the report and leave in one statement; report is dereferenced, so it must not
// be null.
bool fail(QString *report, const QString &text)
{
    *report = text;
    return false;
}

} // namespace

// For example, "the script survived the update" and "restored 3 of its settings" give "The script
// survived the update, restored 3 of its settings." An empty list gives an empty text, which
// returns early because there is no first letter to raise.
QString joinReportPhrases(const QStringList &phrases)
{
    QString text = phrases.join(QStringLiteral(", "));
    if (text.isEmpty()) {
        return text;
    }
    text[0] = text.at(0).toUpper();
    return text + QLatin1Char('.');
}

// Addresses found in current alone are left out, so a restore does not clear them: saved {1:5,
// 2:7} against current {1:5, 3:9} gives {2:7}.
QMap<int, qint32> changedSettings(const QMap<int, qint32> &saved, const QMap<int, qint32> &current)
{
    QMap<int, qint32> changed;
    for (auto it = saved.constBegin(); it != saved.constEnd(); ++it) {
        const auto now = current.constFind(it.key());
        if (now == current.constEnd() || now.value() != it.value()) {
            changed.insert(it.key(), it.value());
        }
    }
    return changed;
}

bool restoreUpdateBackup(BoardSession *session, BoardCodeStore *store, const QByteArray &code,
                         const QMap<int, qint32> *settings, QString *report)
{
    QString dummy;
    QString *out = report ? report : &dummy;
    out->clear();
    if (!session || !session->commands() || !store) {
        return fail(out, QObject::tr("Could not read the board's script after the update."));
    }
    Commands *cmds = session->commands();
    QStringList phrases;

    if (code.startsWith(kBundleMagic)) {
        QList<SavedPackage> packages;
        if (!parsePackageBundle(code, packages)) {
            return fail(out, QObject::tr("The saved packages could not be read."));
        }
        if (!restorePackages(session, store, packages, phrases)) {
            return fail(out, joinReportPhrases(phrases));
        }
    } else {
        bool read = false;
        const QByteArray onBoard = readBoardScript(session, &read);
        if (!read) {
            return fail(out, QObject::tr("Could not read the board's script after the update."));
        }
        if (!onBoard.isEmpty()) {
            // Another script in the area is someone's newer work: it is not
            // replaced, and the saved one is not reported as kept.
            if (scriptBody(onBoard) != scriptBody(code)) {
                phrases.append(QObject::tr("the board holds another script now, so it was not overwritten"));
                return fail(out, joinReportPhrases(phrases));
            }
            phrases.append(QObject::tr("the script survived the update"));
        } else {
            // Both forms end up with two flags bytes in front: a 506-byte stored image loses its
            // head and leaves 500 bytes, while 500 bytes of plain code become 502.
            const QByteArray data = isStoredScriptImage(code) ? code.mid(kStoredHead) : QByteArray(2, 0) + code;
            if (!store->eraseArea(PackageArea::Code, int(data.size()) + kEraseMargin) || !store->uploadScript(data)) {
                return fail(out, QObject::tr("Could not put the script back."));
            }
            // The script is started and given time before the settings are read through its
            // console.
            cmds->lispSetRunning(true);
            EventWaits::sleepWithEventLoop(WaitScale::ms(kStartPauseMs));
            phrases.append(QObject::tr("put the script back (%1 bytes)").arg(code.size()));
        }
    }

    bool result = true;
    if (settings) {
        QMap<int, qint32> current;
        // Without a full reading there is nothing to compare with, so no setting is written. The
        // code stays in place, but the result turns false.
        if (!readBoardEeprom(session, &current)) {
            phrases.append(QObject::tr("could not read its settings back, so they were not restored"));
            result = false;
        } else {
            // When nothing differs, no command is sent, the board is not rebooted and the report
            // does not mention settings.
            const QMap<int, qint32> changed = changedSettings(*settings, current);
            if (!changed.isEmpty()) {
                const QStringList commands = eepromStoreCommands(changed, kStoreCommandLength);
                for (const QString &command : commands) {
                    runReplCommand(session, command, kRestoreReplQuietMs, kRestoreReplTimeoutMs);
                }
                phrases.append(QObject::tr("restored %1 of its settings and restarted the board").arg(changed.size()));
                // The reboot comes after the last store command, so the script starts again with
                // the stored values.
                cmds->reboot();
                EventWaits::sleepWithEventLoop(WaitScale::ms(kRebootPauseMs));
            }
        }
    }

    *out = joinReportPhrases(phrases);
    return result;
}
