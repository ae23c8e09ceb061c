#include "cliscripts.h"

#include "boardsession.h"
#include "clioptions.h"
#include "cliscriptkeeper.h"
#include "cliwritestep.h"
#include "codeloader.h"
#include "commands.h"
#include "eventwaits.h"
#include "packagefile.h"
#include "packet.h"
#include "pkgstoreformat.h"
#include "printcollector.h"
#include "regularfile.h"
#include "terminaltext.h"

#include <QtCore/QDebug>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QVariantMap>
#include <QtCore/QtEndian>

#include <cstdio>

namespace {

// A file larger than the largest code area cannot be a script to upload;
// it is not read into memory.
constexpr qint64 kMaxScriptFile = CodeLoader::kOtherCodeLimit + 6;

} // namespace

CliScripts::CliScripts(BoardSession &kelb, CodeLoader &loader, const CliOptions &opts, int &exitCode)
    : mKelb(kelb)
    , mLoader(loader)
    , mOpts(opts)
    , mExitCode(exitCode)
{
}

void CliScripts::eraseJob()
{
    CliWriteStep step(QStringLiteral("the LispBM erase"), CliWriteStep::Finish);
    step.cutLeaves(QStringLiteral("The board may hold part of its script: erase it again."));
    if (mLoader.lispErase(16)) {
        qDebug().noquote() << "LispBM erase OK!";
        step.endIfStopped(QStringLiteral("The board's script is erased."));
    } else {
        qWarning().noquote() << "Could not erase LispBM";
        mExitCode = -10;
        step.endIfStopped(QStringLiteral("The erase was not confirmed; the board may still hold its script."));
    }
}

QString CliScripts::packageFileProblem(const QString &path, KelbPackage *pkg)
{
    const auto notInstalled
        = [&path](const QString &why) { return QStringLiteral("Could not install %1: %2.").arg(path, why); };
    if (const QString refusal = RegularFile::refusal(path); !refusal.isEmpty()) {
        return QStringLiteral("Could not install: %1.").arg(refusal);
    }
    // A package file larger than its payload limit, a device or a FIFO is not
    // read into memory.
    const qint64 size = QFileInfo(path).size();
    constexpr double kMiB = 1024.0 * 1024.0;
    if (size > PackageFile::kMaxPayload) {
        // Just over the cap, MiB with one decimal would read as the cap itself.
        const QString howLarge = size - PackageFile::kMaxPayload < qint64(kMiB) / 10
            ? QStringLiteral("%1 bytes").arg(size)
            : QStringLiteral("%1 MiB").arg(double(size) / kMiB, 0, 'f', 1);
        return notInstalled(QStringLiteral("it is %1, larger than the %2 MiB a package may hold; build the "
                                           "package again from its files, or check that this is the right file")
                                .arg(howLarge)
                                .arg(double(PackageFile::kMaxPayload) / kMiB, 0, 'f', 0));
    }
    QByteArray bytes;
    QString error;
    if (!RegularFile::read(path, PackageFile::kMaxPayload, &bytes, &error)) {
        QFile probe(path);
        return notInstalled(probe.open(QIODevice::ReadOnly) ? error : probe.errorString());
    }
    QString problem;
    *pkg = PackageFile::unpack(bytes, &problem);
    if (!problem.isEmpty()) {
        return notInstalled(problem);
    }
    return QString();
}

void CliScripts::installJob()
{
    KelbPackage pkg;
    if (const QString problem = packageFileProblem(mOpts.installPkg, &pkg); !problem.isEmpty()) {
        qCritical().noquote() << problem;
        mExitCode = -21;
        return;
    }

    const int mode = mOpts.replacePkgs ? CodeLoader::InstallReplaceAll
        : mOpts.takeLegacyScript       ? CodeLoader::InstallAddTakeLegacy
                                       : CodeLoader::InstallAdd;
    if (mode != CodeLoader::InstallReplaceAll) {
        const QVariantMap plan = mLoader.pkgCheckInstall(pkg, mode == CodeLoader::InstallAddTakeLegacy);
        const QString message = plan.value(QStringLiteral("message")).toString();
        const bool ok = plan.value(QStringLiteral("ok")).toBool();
        if (!message.isEmpty()) {
            qWarning().noquote() << message;
        }
        if (mode == CodeLoader::InstallAdd && !ok && plan.value(QStringLiteral("takeLegacyOk")).toBool()) {
            qWarning().noquote() << "Use --takeLegacyScript to replace the script installed before package lists.";
        }
        if (!ok && plan.value(QStringLiteral("supported")).toBool()
            && plan.value(QStringLiteral("clashes")).toStringList().isEmpty()) {
            qWarning().noquote() << "Use --replacePkgs to erase what is installed and install this alone.";
        }
    }

    // Cancelled before its first write, an install leaves the board as it
    // was; once writing, it finishes.
    CliWriteStep step(QStringLiteral("the package install"), CliWriteStep::Finish,
                      [this]() { mLoader.abortDownloadUpload(); });
    step.cutLeaves(QStringLiteral("The board may hold part of the package: install it again."));
    // Where the install takes the board's script and QML off, a copy of them
    // is kept first; a signal while the board is still read for it stops the
    // install there.
    CliScriptKeeper keeper(mKelb, pkg);
    // Until the board is about to change, a signal stops the install with
    // nothing written; from then on it finishes.
    bool changing = false;
    step.stopsUnchangedWhile([&changing]() { return !changing; });
    mLoader.setBeforeErase([&](const CodeLoader::EarlierCode &earlier) {
        changing = !step.stopping() && keeper.beforeErase(earlier);
        return changing;
    });
    const bool installed = mLoader.installUnpackedPackage(pkg, mode);
    mLoader.setBeforeErase({});
    if (!installed && (mLoader.eraseHeldBack() || (step.stopping() && mLoader.installWasCancelled()))) {
        // Held back by a signal, the line the signal ends with says it all.
        if (!step.stopping()) {
            qWarning().noquote() << "Could not install package";
        }
        mExitCode = -22;
        step.endIfStopped(QStringLiteral("Nothing was written: the board holds what it held before."));
        return;
    }
    if (installed) {
        keeper.done();
        // Signalled, the job's last line says it.
        if (!step.stopping()) {
            qDebug().noquote() << "Package install OK!";
        }
        step.endIfStopped(QStringLiteral("The package is installed whole."));
    } else {
        qWarning().noquote() << "Could not install package";
        keeper.tellKept();
        mExitCode = -22;
        step.endIfStopped(mLoader.installWasCancelled()
                              ? QStringLiteral("Nothing was written: the board holds what it held before.")
                              : QStringLiteral("The install did not finish; the board holds what the lines above "
                                               "say."));
    }
}

void CliScripts::removeJob()
{
    const QString shown = mOpts.removePkg.isEmpty() ? QStringLiteral("the unnamed script") : mOpts.removePkg;
    // A removal erases the package's areas and rewrites the table in several
    // steps; cut between them, the table would name what is gone.
    CliWriteStep step(QStringLiteral("the removal of %1").arg(shown), CliWriteStep::Finish);
    step.cutLeaves(
        QStringLiteral("The board may hold part of %1 and a table that still names it: remove it again.").arg(shown));
    if (mLoader.pkgRemove(mOpts.removePkg)) {
        qDebug().noquote() << "Removed" << shown;
        step.endIfStopped(QStringLiteral("%1 is removed; the other packages stay.").arg(shown));
    } else {
        qWarning().noquote() << "Could not remove" << shown;
        mExitCode = -23;
        step.endIfStopped(QStringLiteral("The removal did not finish; the board holds what the lines above say."));
    }
}

QString CliScripts::packageLine(const QVariantMap &e)
{
    // One pass over the placeholders, so a label holding "%5" stays as it is.
    return QStringLiteral("  %1  %2  %3%4  code %5  qml %6  settings %7+%8")
        .arg(e.value(QStringLiteral("label")).toString().leftJustified(32),
             e.value(QStringLiteral("version")).toString().leftJustified(6),
             e.value(QStringLiteral("lua")).toBool() ? QStringLiteral("lua") : QStringLiteral("lisp"),
             e.value(QStringLiteral("hasQml")).toBool() ? QStringLiteral(" +qml") : QString(),
             QString::number(e.value(QStringLiteral("codeLen")).toUInt()),
             QString::number(e.value(QStringLiteral("qmlLen")).toUInt()),
             QString::number(e.value(QStringLiteral("settingsBase")).toUInt()),
             QString::number(e.value(QStringLiteral("settingsCount")).toUInt()));
}

void CliScripts::listJob()
{
    if (const CliScriptKeeper::Cut cut = CliScriptKeeper::cut(mKelb); !cut.folder.isEmpty()) {
        QByteArray script;
        QByteArray qml;
        CliScriptKeeper::Holds holds;
        if (!cut.package.isEmpty()) {
            // A part the store does not hold reads as empty, as a part that
            // did not come does.
            mLoader.pkgInfo(1500);
            script = mLoader.pkgReadData(PkgStoreFormat::KindCode, cut.package);
            qml = mLoader.pkgReadData(PkgStoreFormat::KindQml, cut.package);
            holds = {&script, &qml};
        } else {
            holds.script = mLoader.readBoardScript(&script) ? &script : nullptr;
            holds.qml = cut.qml && mLoader.readBoardQml(&qml) ? &qml : nullptr;
        }
        CliScriptKeeper::tellIfCut(mKelb, holds);
    }
    const QVariantMap info = mLoader.pkgInfo(1500);
    const QVariantList packages = info.value(QStringLiteral("packages")).toList();
    if (info.value(QStringLiteral("supported")).toBool()) {
        qDebug().noquote() << QStringLiteral("%1 of %2 packages, %3 bytes free for code, %4 for QML, %5 settings slots "
                                             "free")
                                  .arg(packages.size())
                                  .arg(info.value(QStringLiteral("max")).toInt())
                                  .arg(info.value(QStringLiteral("codeFree")).toUInt())
                                  .arg(info.value(QStringLiteral("qmlFree")).toUInt())
                                  .arg(info.value(QStringLiteral("settingsFree")).toUInt());
    } else {
        qDebug().noquote() << "This firmware holds one package (no package table).";
    }
    for (const QVariant &item : packages) {
        qDebug().noquote() << packageLine(item.toMap());
    }
}

QByteArray CliScripts::containerImage(const QByteArray &file)
{
    if (file.size() < 8) {
        return QByteArray();
    }
    const qint64 len = qFromBigEndian<qint32>(file.constData());
    const quint16 crc = qFromBigEndian<quint16>(file.constData() + 4);
    const QByteArray image = file.mid(6);
    if (len != file.size() - 8
        || Packet::crc16(reinterpret_cast<const unsigned char *>(image.constData()), uint(image.size())) != crc) {
        return QByteArray();
    }
    return image;
}

void CliScripts::uploadJob()
{
    const QString path = mOpts.uploadLisp;
    // A device or FIFO would be read for ever: only a regular file, and an
    // oversized one reads as nothing, as before.
    if (!RegularFile::refusal(path).isEmpty()) {
        qWarning().noquote() << "Could not open LispBM file for reading.";
        mExitCode = -13;
        return;
    }
    QByteArray bytes;
    QString why;
    if (!RegularFile::read(path, kMaxScriptFile, &bytes, &why) && why.startsWith(QLatin1String("Could not"))) {
        qWarning().noquote() << "Could not open LispBM file for reading.";
        mExitCode = -13;
        return;
    }

    QByteArray image = containerImage(bytes);
    if (!image.isEmpty()) {
        qDebug().noquote() << "Script container:" << ((quint8(image.at(1)) & 1) ? "Lua" : "LispBM") << ","
                           << image.size() << "bytes, uploaded as they are";
    } else if (path.endsWith(QStringLiteral(".lua"), Qt::CaseInsensitive)) {
        qWarning().noquote() << "A Lua source file is not uploaded as it is: pack it, and the"
                             << "modules it requires, with kelb_vorarir's tools/luapack.py and"
                             << "upload the .luapkg.";
    } else if (!bytes.isEmpty()) {
        image = mLoader.lispPackImports(QString::fromUtf8(bytes), QFileInfo(path).canonicalPath(), mOpts.reduceLisp);
    }

    if (image.isEmpty()) {
        qWarning().noquote() << "Empty or invalid LispBM file.";
        mExitCode = -12;
        return;
    }
    // Erased first, a script too large for the board would leave it with none.
    if (!mLoader.lispImageFits(image)) {
        qWarning().noquote() << "Could not upload LispBM";
        mExitCode = -11;
        return;
    }
    // A signal stops the chunks where they are; the upload's own failure
    // path then puts the earlier script back.
    CliWriteStep step(QStringLiteral("the LispBM upload"), CliWriteStep::Undo,
                      [this]() { mLoader.abortDownloadUpload(); });
    step.cutLeaves(QStringLiteral("The board may hold part of the new script, or none: upload a script again."));
    CliScriptKeeper keeper(mKelb, image);
    // A cut install's mark names its QML too: the erase reads it for the
    // tell.
    mLoader.setBeforeErase(
        [&](const CodeLoader::EarlierCode &earlier) { return !step.stopping() && keeper.beforeErase(earlier); },
        CliScriptKeeper::cut(mKelb).qml);
    const bool erased = mLoader.lispErase(int(image.size()) + 100);
    mLoader.setBeforeErase({});
    if (!erased) {
        mExitCode = -10;
        if (mLoader.eraseHeldBack()) {
            qWarning().noquote() << "Stopped before the erase.";
            step.endIfStopped(QStringLiteral("Nothing was erased: the board holds its earlier script."));
            return;
        }
        qWarning().noquote() << "Could not erase LispBM";
        step.endIfStopped(QStringLiteral("The erase was not confirmed; the board may still hold its earlier script."));
        return;
    }
    if (step.stopping()) {
        QString putBack;
        if (mLoader.putEarlierScriptBack(&putBack)) {
            keeper.done();
        }
        step.endIfStopped(putBack.isEmpty() ? QStringLiteral("Nothing of the new script was written.") : putBack);
    }
    if (mLoader.lispUpload(image)) {
        keeper.done();
        qDebug().noquote() << "LispBM upload OK!";
        mKelb.commands()->lispSetRunning(true);
        EventWaits::sleepWithEventLoop(100);
        step.endIfStopped(QStringLiteral("The new script had been written whole; the board holds it."));
    } else {
        if (mLoader.lastPutBackWhole()) {
            keeper.done();
        }
        qWarning().noquote() << "Could not upload LispBM";
        if (!mLoader.lastPutBackWhole()) {
            keeper.tellKept();
        }
        mExitCode = -11;
        step.endIfStopped(mLoader.lastPutBack());
    }
}

void CliScripts::replJob()
{
    Commands *cmds = mKelb.commands();
    bool capped = false;
    bool closed = false;
    const QString output = PrintCollector::collect(
        &mKelb, &Commands::lispPrintReceived, [this, cmds]() { cmds->lispSendReplCmd(mOpts.replCmd); },
        mOpts.terminalQuietMs, &capped, &closed);
    if (capped) {
        qWarning().noquote() << QStringLiteral("Script output cut at %1 characters.").arg(PrintCollector::kMaxChars);
    }

    if (output.isEmpty()) {
        qWarning().noquote() << (closed ? "No output from the script engine: the connection was lost."
                                        : "No output from the script engine.");
        mExitCode = -29;
        return;
    }
    const QByteArray out = TerminalText::printableLines(output).toUtf8();
    fwrite(out.constData(), 1, size_t(out.size()), stdout);
    fflush(stdout);
}
