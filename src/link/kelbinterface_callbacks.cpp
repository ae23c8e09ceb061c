/*
 * Takes in chunked replies, restore results and download data on their way through the link. Chunk
 * and package checks are answered by FwUploadRun and BoardFetch, while restore verdicts and
 * download progress leave as signals. CustomConfigChunks gathers one custom config from
 * consecutive chunks.
 */
#include "kelbinterface.h"

#include "boardfetch.h"
#include "configparams.h"
#include "fwuploadrun.h"

#include <QtCore/QDebug>
#include <QtNetwork/QNetworkReply>

bool KelbInterface::chunkReplyMatches(uint chunkOffset, bool hasOffset, uint replyOffset)
{
    return FwUploadRun::chunkReplyMatches(chunkOffset, hasOffset, replyOffset);
}

bool KelbInterface::CustomConfigChunks::add(int ind, int len, int ofs, const QByteArray &chunk)
{
    if (len < 0 || len > kMaxCustomConfigLen || ofs < 0) {
        return false;
    }
    // lenConf is set before the continuity check because the check reads it. A chunk refused there
    // still changes both fields but leaves data as it was.
    confInd = ind;
    lenConf = len;
    if (!BoardFetch::chunkContinues(data.size(), lenConf, ofs, chunk.size())) {
        return false;
    }
    data.append(chunk);
    return true;
}

bool KelbInterface::keepPackageInfo(const QByteArray &reply)
{
    return BoardFetch::keepPackageInfo(reply);
}

void KelbInterface::configRestoreVerdict(bool ok, const QString &summary, const QStringList &differing,
                                         const std::function<void()> &completion)
{
    if (ok) {
        emit statusMessage(summary, true);
    } else {
        emit messageDialog(tr("Restore not confirmed"), summary, false, false);
    }
    // Emitted for either verdict and before completion runs; an empty completion is skipped, since
    // calling it would throw.
    emit configRestoreVerified(ok, summary, differing);
    if (completion) {
        completion();
    }
}

void KelbInterface::configDownloadProgress(QNetworkReply *reply, QIODevice *file, qint64 received, qint64 total)
{
    // An unknown total (-1) or an empty one reports no progress rather than
    // a negative or endless fraction.
    const double prog = total > 0 ? double(received) / double(total) : 0.0;
    emit fwArchiveDlProgress(tr("Downloading..."), prog);
    if (reply && file) {
        file->write(reply->readAll());
    }
}
