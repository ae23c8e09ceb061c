#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QString>

struct CliOptions;
class BoardSession;

// The backup and restore jobs of the command-line job: save the board's
// stored script or its packages to a file, put a package backup back, and
// put back a script with its settings from an update's snapshot or the
// newest update-backup copy. Failures go into the job's exit code.
class CliBackups
{
public:
    CliBackups(BoardSession &kelb, const CliOptions &opts, int &exitCode);

    void downloadScriptJob();
    void backupPackagesJob();
    void restorePackagesJob();
    void restoreScriptJob();

private:
    // Writes data whole or not at all; false (and -28) when it could not.
    bool save(const QString &path, const QByteArray &data);

    BoardSession &mKelb;
    const CliOptions &mOpts;
    int &mExitCode;
};
