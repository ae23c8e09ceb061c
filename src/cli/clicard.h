#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QString>

struct CliOptions;
class BoardSession;

// The storage-card jobs of the command-line job: list a card folder, copy a
// file off the card and copy one onto it. Failures go into the job's exit
// code.
class CliCard
{
public:
    // A card folder that could not be listed (the listing failed or went
    // unanswered, or there is no such folder).
    static constexpr int kListFailed = -54;

    CliCard(BoardSession &kelb, const CliOptions &opts, int &exitCode);

    void listJob();
    void readJob();
    void writeJob();

    // One line of the listing as it goes to standard output: the name with
    // its control characters replaced, "/" for a folder, a tab and the size.
    static QByteArray listingLine(const QString &name, bool isDir, int size);
    // The card path that a local file lands on in a card folder, with one
    // separator wherever the folder and the name meet or the folder had
    // doubled ones.
    static QString targetPath(const QString &cardDir, const QString &localFile);

private:
    // Empty when the card path names a folder (or cannot be told), else why
    // it cannot be listed.
    QString missingFolderText(const QString &cardPath);

    BoardSession &mKelb;
    const CliOptions &mOpts;
    int &mExitCode;
};
