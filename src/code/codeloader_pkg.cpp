/*
 * Sends package requests to the board and waits for the matching reply, and on top of that lists
 * the installed packages, reads one back and removes one. Every exchange here goes through
 * pkgRequest, where an empty result stands for failure. The public-style calls first take a Busy
 * guard and give up if it is refused, while the helpers pkgRequest and readPkgInfo take none and
 * rely on the caller holding it. Listing also stores the area sizes that later cap how much a read
 * accepts.
 */
#include "codeloader.h"

#include "boardsession.h"
#include "commands.h"
#include "eventwaits.h"
#include "legacyscriptnames.h"
#include "pkgstoreformat.h"
#include "replywait.h"

#include <QtCore/QDebug>
#include <QtCore/QTimer>
#include <QtCore/QtEndian>

namespace {

// With five tries per chunk, a silent board holds up a read for about 5 x 1500 ms = 7.5 s before
// it fails.
constexpr int kPkgReadWaitMs = 1500;
constexpr int kPkgReadTries = 5;
constexpr int kRemoveWaitMs = 20000;
constexpr int kRestartPauseMs = 500;
constexpr int kSmallSettingsSpace = 256;
constexpr int kReadHeader = 10;

} // namespace

// Returns the whole reply, command byte included, or an empty array when there is no link, the
// payload is empty, the tries run out or the link closes. The status inside a reply is left for
// the caller to check.
QByteArray CodeLoader::pkgRequest(const QByteArray &payload, int timeoutMs, int tries)
{
    if (!mKelb || payload.isEmpty()) {
        return QByteArray();
    }

    Commands *cmds = mKelb->commands();
    const char sub = payload.at(0);
    quint32 writeOffset = 0;
    // The offset fills bytes 2 to 5 of a write request, hence the minimum of 6 bytes. In the reply
    // it starts one byte later, at 3, hence the minimum of 7 there.
    if (sub == PkgStoreFormat::Write && payload.size() >= 6) {
        writeOffset = qFromBigEndian<quint32>(payload.constData() + 2);
    }

    QByteArray result;
    auto matches = [sub, writeOffset](const QByteArray &data) {
        if (data.isEmpty() || data.at(0) != sub) {
            return false;
        }
        // The command byte alone cannot tell two write replies apart. A late answer for offset 0
        // must not be taken as the answer for the chunk at offset 400, so the echoed offset has to
        // agree too.
        if (sub == PkgStoreFormat::Write
            && (data.size() < 7 || qFromBigEndian<quint32>(data.constData() + 3) != writeOffset)) {
            return false;
        }
        return true;
    };

    // A write carries its chunk: on a slow link it takes a while to go out.
    const int waitMs = sub == PkgStoreFormat::Write ? timeoutMs + ReplyWait::sendingMs(payload.size()) : timeoutMs;
    for (int attempt = 0; attempt < tries; attempt++) {
        result.clear();
        const ReplyWait::Result got = ReplyWait::waitFor(
            mKelb, &Commands::pkgRx, waitMs,
            [&](const QByteArray &data) {
                if (!matches(data)) {
                    return false;
                }
                result = data;
                return true;
            },
            [cmds, payload]() { cmds->pkgCmd(payload); });
        if (got == ReplyWait::Result::Arrived) {
            return result;
        }
        // Only a closed link ends the tries early; after any other failed wait the same payload is
        // sent again.
        if (got == ReplyWait::Result::LinkClosed) {
            break;
        }
    }
    return QByteArray();
}

// With no connection or a refused guard the caller gets the same map, unsupported with an empty
// list, so the map does not tell those cases apart.
QVariantMap CodeLoader::pkgInfo(int timeoutMs)
{
    QVariantMap map;
    map.insert(QStringLiteral("supported"), false);
    map.insert(QStringLiteral("packages"), QVariantList());
    if (!mKelb || !mKelb->isPortConnected()) {
        return map;
    }
    Busy busy(this);
    if (busy.refused()) {
        qWarning() << "pkgInfo: another transfer is still running on this loader";
        return map;
    }
    return readPkgInfo(timeoutMs);
}

// Takes no Busy guard, so pkgRemove can call it while holding its own.
QVariantMap CodeLoader::readPkgInfo(int timeoutMs)
{
    // One try only: a board that does not answer is treated as lacking package support and
    // described from its firmware parameters instead.
    const QByteArray reply = pkgRequest(PkgStoreFormat::infoRequest(), timeoutMs, 1);
    if (!reply.isEmpty()) {
        const QVariantMap map = decodePkgInfo(reply);
        mCodeAreaSize = map.value(QStringLiteral("codeSize")).toUInt();
        mQmlAreaSize = map.value(QStringLiteral("qmlSize")).toUInt();
        return map;
    }

    QVariantMap map;
    map.insert(QStringLiteral("supported"), false);
    QVariantList packages;
    const FW_RX_PARAMS fw = mKelb->getLastFwRxParams();
    if (fw.hasQmlApp) {
        // Listed by the name its interface goes by, as the touch interfaces
        // list it: the package's own when this program installed that text,
        // else the title the text gives itself. Before the text is there,
        // by what this program last installed on the board.
        const QString known = mKelb->qmlAppLoaded() ? mKelb->qmlAppName(0)
                                                    : LegacyScriptNames::plain(LegacyScriptNames::forBoard(fw.uuid));
        QVariantMap entry;
        entry.insert(QStringLiteral("name"), QString());
        entry.insert(QStringLiteral("label"), known.isEmpty() ? tr("Installed script") : known);
        entry.insert(QStringLiteral("legacy"), true);
        entry.insert(QStringLiteral("hasQml"), true);
        packages.append(entry);
    }
    map.insert(QStringLiteral("packages"), packages);
    map.insert(QStringLiteral("max"), 1);
    return map;
}

// Returns the complete part or an empty array, never a partial one.
QByteArray CodeLoader::pkgReadData(int kind, const QString &name)
{
    if (!mKelb) {
        return QByteArray();
    }
    Busy busy(this);
    if (busy.refused()) {
        refuseBusy(tr("Read Package"));
        return QByteArray();
    }

    // No part is larger than the area the board reported holding it.
    const quint32 area = kind == PkgStoreFormat::KindCode ? mCodeAreaSize : mQmlAreaSize;
    const quint32 limit = area > 0 ? qMin(area, kMaxPkgRead) : kMaxPkgRead;

    QByteArray result;
    // A placeholder that lets the loop start; the first reply replaces it with the real total.
    quint64 expected = 1;
    while (quint64(result.size()) < expected) {
        const QByteArray reply = pkgRequest(PkgStoreFormat::readRequest(kind, name, quint32(result.size())),
                                            kPkgReadWaitMs, kPkgReadTries);
        // The total sits in bytes 2 to 5, the offset in bytes 6 to 9, and data starts at byte 10.
        if (reply.size() < kReadHeader) {
            return QByteArray();
        }
        const quint32 total = qFromBigEndian<quint32>(reply.constData() + 2);
        const quint32 offset = qFromBigEndian<quint32>(reply.constData() + 6);
        // A part bigger than any area, an offset that does not follow on or
        // a reply that adds nothing ends the read: a board cannot keep it
        // going or make it allocate without bound.
        if (total == 0 || total > limit || offset != quint32(result.size()) || reply.size() == kReadHeader) {
            return QByteArray();
        }
        // Cut to what is still missing: with a total of 1000 and 900 bytes held, a reply carrying
        // 400 bytes adds only 100.
        result.append(reply.mid(kReadHeader, qsizetype(total) - result.size()));
        expected = total;
    }
    return result;
}

bool CodeLoader::pkgRemove(QString name)
{
    if (!mKelb || !mKelb->isPortConnected()) {
        return false;
    }
    Busy busy(this);
    if (busy.refused()) {
        return refuseBusy(tr("Remove Package"));
    }

    // The limit counts UTF-8 bytes, not characters. The cut form is used for both the lookup and
    // the removal, so both mean the same entry.
    const QByteArray stored = utf8Cut(name, PkgStoreFormat::kNameBytes);
    const QString storedText = QString::fromUtf8(stored);
    // An empty name stands for the unnamed script; a sentence never shows a gap.
    const QString shown = storedText.isEmpty() ? tr("the unnamed script") : storedText;

    // Read before the removal, because the settings count comes from the package's own entry in
    // the list.
    const QVariantMap report = readPkgInfo(1500);
    int settings = 0;
    if (report.value(QStringLiteral("supported")).toBool()
        && report.value(QStringLiteral("settingsSpace")).toInt() <= kSmallSettingsSpace) {
        const QVariantList packages = report.value(QStringLiteral("packages")).toList();
        for (const QVariant &item : packages) {
            const QVariantMap entry = item.toMap();
            if (entry.value(QStringLiteral("name")).toString() == storedText) {
                settings = entry.value(QStringLiteral("settingsCount")).toInt();
            }
        }
    }

    // Sent once with a long wait, so a slow board is not asked to remove the same name twice.
    const QByteArray reply = pkgRequest(PkgStoreFormat::removeRequest(stored), kRemoveWaitMs, 1);
    // Byte 1 is the status, and zero means removed.
    if (reply.size() >= 2 && reply.at(1) == 0) {
        if (settings > 0) {
            const QString msg = tr("%1's %2 settings are not erased on a motor controller: the next package installed "
                                   "may be given the same range and reset them to its own defaults. Installing %1 "
                                   "again before any other package normally finds them.")
                                    .arg(shown)
                                    .arg(settings);
            mKelb->emitStatusMessage(msg, true);
            qInfo().noquote() << msg;
        }
        mKelb->commands()->lispSetRunning(true);
        EventWaits::sleepWithEventLoop(kRestartPauseMs);
        // The event loop runs during the pause, so mKelb is tested again before it is used.
        if (mKelb) {
            mKelb->setFwRx(false);
        }
        return true;
    }

    // An empty reply means a timeout or a closed link; a nonzero status or a reply too short to
    // hold one gets the second text.
    dialog(tr("Remove Package"),
           reply.isEmpty() ? tr("The board did not answer.") : tr("The board could not remove %1.").arg(shown));
    return false;
}
