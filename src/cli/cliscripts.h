#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtCore/QVariantMap>

#include "datatypes.h"

struct CliOptions;
class CodeLoader;
class BoardSession;

// The script jobs of the command-line job: erase, remove and list packages,
// upload a script or script container, and one script-console line. All
// board work goes through the job's one loader; failures go into the job's
// exit code.
class CliScripts
{
public:
    CliScripts(BoardSession &kelb, CodeLoader &loader, const CliOptions &opts, int &exitCode);

    void eraseJob();
    void installJob();
    void removeJob();
    void listJob();
    void uploadJob();
    void replJob();

    // The upload image of a script container (the file without its first six
    // bytes); empty when the file is not one.
    static QByteArray containerImage(const QByteArray &file);
    // Why a package file cannot be installed, in one sentence naming it;
    // empty when it can, with *pkg what it holds. Asked before the board is
    // reached.
    static QString packageFileProblem(const QString &path, KelbPackage *pkg);
    // One line of the package listing for a report entry.
    static QString packageLine(const QVariantMap &entry);

private:
    BoardSession &mKelb;
    CodeLoader &mLoader;
    const CliOptions &mOpts;
    int &mExitCode;
};
