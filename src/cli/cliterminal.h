#pragma once

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QVariantMap>

struct CliOptions;
class BoardSession;

// The jobs of the command-line job that send one request and print what
// comes back: the network status of a wireless bridge, CAN scans and a
// terminal command. Failures go into the job's exit code.
class CliTerminal
{
public:
    CliTerminal(BoardSession &kelb, const CliOptions &opts, int &exitCode);

    void netStatusJob();
    void canScanJob();
    void terminalJob();

    // The line of one CAN scan: the ids in decimal, in the order received,
    // or "(none)".
    static QString scanLine(const QList<int> &ids);
    // The network status as printed: one line per item, board texts made
    // printable.
    static QString netStatusLines(const QVariantMap &status);

private:
    BoardSession &mKelb;
    const CliOptions &mOpts;
    int &mExitCode;
};
