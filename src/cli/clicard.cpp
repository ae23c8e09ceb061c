#include "clicard.h"

#include "atomicfile.h"
#include "boardsession.h"
#include "clioptions.h"
#include "cliprinters.h"
#include "cliwritestep.h"
#include "commands.h"
#include "regularfile.h"

#include <QtCore/QDebug>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QVariantList>

#include <cstdio>
#include <limits>

CliCard::CliCard(BoardSession &kelb, const CliOptions &opts, int &exitCode)
    : mKelb(kelb)
    , mOpts(opts)
    , mExitCode(exitCode)
{
}

QByteArray CliCard::listingLine(const QString &name, bool isDir, int size)
{
    QByteArray line = CliPrinters::printable(name).toLocal8Bit();
    if (isDir) {
        line += '/';
    }
    line += '\t';
    line += QByteArray::number(size);
    line += '\n';
    return line;
}

QString CliCard::targetPath(const QString &cardDir, const QString &localFile)
{
    QString path = cardDir + QLatin1Char('/') + QFileInfo(localFile).fileName();
    while (path.contains(QLatin1String("//"))) {
        path.replace(QLatin1String("//"), QLatin1String("/"));
    }
    return path;
}

void CliCard::listJob()
{
    const QVariantList entries = mKelb.commands()->fileBlockList(mOpts.listSdCard);
    // A listing that failed is no empty folder: what came is shown, and the
    // run does not end as a success.
    if (mKelb.commands()->fileBlockListFailed()) {
        mExitCode = kListFailed;
    }
    if (entries.isEmpty()) {
        // The board answers a missing folder as it answers an empty one: its
        // parent tells which it was.
        if (!mKelb.commands()->fileBlockListFailed()) {
            if (const QString missing = missingFolderText(mOpts.listSdCard); !missing.isEmpty()) {
                qWarning().noquote() << missing;
                mExitCode = kListFailed;
                return;
            }
        }
        qWarning().noquote() << "Nothing listed at" << mOpts.listSdCard;
        return;
    }
    for (const QVariant &v : entries) {
        const FILE_LIST_ENTRY e = v.value<FILE_LIST_ENTRY>();
        const QByteArray line = listingLine(e.name, e.isDir, e.size);
        std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
    }
    std::fflush(stdout);
}

QString CliCard::missingFolderText(const QString &cardPath)
{
    QString folder = cardPath;
    while (folder.endsWith(QLatin1Char('/'))) {
        folder.chop(1);
    }
    const qsizetype slash = folder.lastIndexOf(QLatin1Char('/'));
    const QString name = folder.mid(slash + 1);
    if (name.isEmpty()) {
        return QString();
    }
    const QString parent = slash <= 0 ? QStringLiteral("/") : folder.left(slash);
    const QVariantList siblings = mKelb.commands()->fileBlockList(parent);
    if (mKelb.commands()->fileBlockListFailed()) {
        return QString();
    }
    for (const QVariant &v : siblings) {
        const FILE_LIST_ENTRY e = v.value<FILE_LIST_ENTRY>();
        if (e.name != name) {
            continue;
        }
        if (e.isDir) {
            return QString();
        }
        return QStringLiteral("Could not list \"%1\": it is a file on the card, not a folder. Copy it off the card "
                              "with --readFileFromSdCard.")
            .arg(cardPath);
    }
    return QStringLiteral("Could not list \"%1\": there is no such folder on the card. List \"%2\" with "
                          "--listSdCard to see what it holds.")
        .arg(cardPath, parent);
}

void CliCard::readJob()
{
    const QByteArray data = mKelb.commands()->fileBlockRead(mOpts.readSdCardPath);
    CliPrinters::endProgressLine(stderr);
    if (data.isEmpty()) {
        qWarning().noquote() << "Could not read" << mOpts.readSdCardPath << "from the SD-card";
        mExitCode = -52;
        return;
    }

    // A failed or short write leaves a file of the same name as it was.
    AtomicFile file(mOpts.readSdCardLocal);
    if (!file.open() || !file.write(data) || !file.commit()) {
        qWarning().noquote() << "Could not write" << mOpts.readSdCardLocal;
        if (!file.reason().isEmpty()) {
            qWarning().noquote() << file.reason();
        }
        mExitCode = -53;
        return;
    }
    qDebug().noquote() << "Read" << data.size() << "bytes to" << mOpts.readSdCardLocal;
}

void CliCard::writeJob()
{
    // A FIFO would block the open and a device never ends: regular files only.
    QFile file(mOpts.writeSdCardLocal);
    if (!RegularFile::refusal(mOpts.writeSdCardLocal).isEmpty() || !file.open(QIODevice::ReadOnly)) {
        qWarning().noquote() << "Could not open file for reading.";
        mExitCode = -50;
        return;
    }
    // The size field of a card write cannot carry more; such a file is not
    // read into memory at all.
    if (file.size() > std::numeric_limits<qint32>::max()) {
        qWarning().noquote() << "Could not write file";
        mExitCode = -51;
        return;
    }

    Commands *cmds = mKelb.commands();
    // A folder that exists already is no failure.
    cmds->fileBlockMkdir(mOpts.writeSdCardDir);

    const QString target = targetPath(mOpts.writeSdCardDir, mOpts.writeSdCardLocal);
    // Cut midway, the card would keep the first part of the file under its
    // whole name: the write finishes.
    CliWriteStep step(QStringLiteral("the write to the SD-card"), CliWriteStep::Finish);
    step.cutLeaves(QStringLiteral("The card may hold the first part of %1 only: write it again.").arg(target));
    const bool written = cmds->fileBlockWrite(target, file.readAll());
    CliPrinters::endProgressLine(stderr);
    if (written) {
        qDebug().noquote() << "Done!";
        step.endIfStopped(QStringLiteral("The card holds %1 whole.").arg(target));
    } else {
        qWarning().noquote() << "Could not write file";
        mExitCode = -51;
        step.endIfStopped(
            QStringLiteral("The write did not finish: the card may hold the first part of %1 only.").arg(target));
    }
}
