/*
 * Manages sound files on the board's card and drives the board's player through its script
 * console. Listing, uploading and each console send are bracketed by useDirectLink, which turns
 * CAN forwarding off for the exchange. Play and stop only schedule their sends on timers, so their
 * status message goes out before the board has answered. Failures are reported through the error
 * signal.
 */
#include "vorarirsounds.h"

#include "audioqml.h"
#include "boardsession.h"
#include "commands.h"
#include "datatypes.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QRegularExpression>
#include <QtCore/QStandardPaths>
#include <QtCore/QTimer>
#include <QtCore/QUrl>

#include <algorithm>

namespace {

const QString kAudioExt = QStringLiteral(".fwkaudio");
const QString kTuneExt = QStringLiteral(".fwktune");

} // namespace

VorarirSounds::VorarirSounds(QObject *parent)
    : QObject(parent)
{
}

BoardSession *VorarirSounds::kelb() const
{
    return mKelb.data();
}

void VorarirSounds::setKelb(BoardSession *kelb)
{
    mKelb = kelb;
}

// Each successful enter needs a matching leave. If a send enters at depth 1, the depth goes to 2
// and back to 1 without touching the forwarding; saving again there would store the already
// disabled state.
bool VorarirSounds::useDirectLink(bool enter)
{
    if (!mKelb || !mKelb->isPortConnected()) {
        emit error(tr("Not connected."));
        return false;
    }
    Commands *commands = mKelb->commands();
    if (enter) {
        if (mDirectDepth++ == 0) {
            mSavedSendCan = commands->getSendCan();
            commands->setSendCan(false, -1);
        }
    } else if (mDirectDepth > 0 && --mDirectDepth == 0) {
        commands->setSendCan(mSavedSendCan, -1);
    }
    return true;
}

QStringList VorarirSounds::list()
{
    if (!useDirectLink(true)) {
        return {};
    }
    QStringList names;
    bool anyListing = false;
    const QList<QPair<QString, QString>> folders{{QStringLiteral("sounds"), kAudioExt},
                                                 {QStringLiteral("tunes"), kTuneExt}};
    for (const auto &[folder, ext] : folders) {
        // The listing call blocks, and the session may be gone by the next folder; the QPointer
        // then reads as null.
        if (!mKelb) {
            break;
        }
        const QVariantList entries = mKelb->commands()->fileBlockList(folder);
        anyListing = anyListing || !entries.isEmpty();
        for (const QVariant &v : entries) {
            const FILE_LIST_ENTRY e = v.value<FILE_LIST_ENTRY>();
            if (!e.isDir && e.name.endsWith(ext, Qt::CaseInsensitive)) {
                names << folder + QLatin1Char('/') + e.name;
            }
        }
    }
    useDirectLink(false);
    if (!anyListing) {
        emit error(tr("Nothing on the card under sounds/ or tunes/ -- or no card, or not an Vorarir."));
    }
    std::sort(names.begin(), names.end());
    return names;
}

void VorarirSounds::play(QString path)
{
    QString p = path;
    // The path ends up inside a quoted string in the expression, so a quote left in it would end
    // that string early.
    p.replace(QLatin1Char('\\'), QLatin1Char('/'));
    p.remove(QLatin1Char('"'));
    if (p.endsWith(kAudioExt)) {
        sendStaggered({QStringLiteral("(tone-seq-play-audio \"%1\")").arg(p),
                       QStringLiteral("tone_seq_play_audio(\"%1\")").arg(p)});
    } else {
        sendStaggered(
            {QStringLiteral("(tone-seq-play \"%1\")").arg(p), QStringLiteral("tone_seq_play(\"%1\")").arg(p)});
    }
    emit status(tr("Playing %1 on the Vorarir.").arg(QFileInfo(path).fileName()));
}

void VorarirSounds::stop()
{
    sendStaggered({QStringLiteral("(tone-seq-stop)"), QStringLiteral("tone_seq_stop()")});
    emit status(tr("Stopped."));
}

// Sends the first expression at 0 ms and the next at 600 ms. The connection is checked when each
// timer fires, not here, and using this as context drops pending sends if the object is destroyed.
void VorarirSounds::sendStaggered(const QStringList &expressions)
{
    for (int i = 0; i < expressions.size(); ++i) {
        const QString expression = expressions.at(i);
        QTimer::singleShot(i * kStaggerMs, this, [this, expression]() {
            if (!useDirectLink(true)) {
                return;
            }
            mKelb->commands()->lispSendReplCmd(expression);
            useDirectLink(false);
        });
    }
}

bool VorarirSounds::upload(QString localPath)
{
    const QString name = QFileInfo(localPath).fileName();
    const bool audio = name.endsWith(kAudioExt, Qt::CaseInsensitive);
    // The card player only reads these two kinds; anything else has no
    // business on the board.
    if (!audio && !name.endsWith(kTuneExt, Qt::CaseInsensitive)) {
        emit error(tr("Only .fwkaudio and .fwktune files go to the card: %1.").arg(localPath));
        return false;
    }
    QFile file(localPath);
    // The access check comes first, so a refused file is never opened.
    if (!AudioQml::fileAccessAllowed(this) || !file.open(QIODevice::ReadOnly)) {
        emit error(tr("Could not open %1.").arg(localPath));
        return false;
    }
    const QByteArray data = file.readAll();
    file.close();
    const QString folder = audio ? QStringLiteral("sounds") : QStringLiteral("tunes");
    if (!useDirectLink(true)) {
        return false;
    }
    // The result of creating the folder is not looked at; the write that follows decides success.
    mKelb->commands()->fileBlockMkdir(folder);
    const bool ok = mKelb && mKelb->commands()->fileBlockWrite(folder + QLatin1Char('/') + name, data);
    useDirectLink(false);
    if (ok) {
        emit status(tr("Saved %1 to the Vorarir's card.").arg(name));
        return true;
    }
    emit error(tr("Could not write %1 to the Vorarir's card.").arg(name));
    return false;
}

// Takes a file URL or a percent-encoded path and keeps just the base name, with other characters
// turned into underscores: "/music/My Song.mp3" becomes "My_Song.fwkaudio" in the cache folder. A
// name such as ".mp3" has an empty base and becomes "sound".
QString VorarirSounds::stagingPath(QString source)
{
    const QUrl url(source, QUrl::TolerantMode);
    const QString path = url.isLocalFile() ? url.toLocalFile() : QUrl::fromPercentEncoding(source.toUtf8());
    QString base = QFileInfo(path).completeBaseName();
    static const QRegularExpression unsafe(QStringLiteral("[^A-Za-z0-9._-]"));
    base.replace(unsafe, QStringLiteral("_"));
    if (base.isEmpty()) {
        base = QStringLiteral("sound");
    }
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    QDir().mkpath(cache);
    return cache + QLatin1Char('/') + base + kAudioExt;
}
