#pragma once

#include <QtCore/QString>

struct CliOptions;
class BoardSession;

// The crash jobs of the command-line job: the reports a bridge board
// collected from its CAN bus, the controller's crash report, and the ESP32
// core dumps (list, save all, save the live one and decode it, erase).
// Failures go into the job's exit code.
class CliCrash
{
public:
    CliCrash(BoardSession &kelb, const CliOptions &opts, int &exitCode);

    void sealedReportsJob();
    void crashReportJob();
    void listDumpsJob();
    void saveDumpJob();
    void eraseDumpJob();

    // A name part that came from the board, usable in a file name: only
    // [0-9A-Za-z_-], else "unknown".
    static QString safeNamePart(const QString &text);

private:
    BoardSession &mKelb;
    const CliOptions &mOpts;
    int &mExitCode;
};
