#pragma once

#include <QtCore/QString>

#include <functional>

// A step of the job that writes to the board, held against the signals that
// end a process (SIGTERM, SIGINT, SIGHUP): while one runs, a signal lets it
// finish, or undo what it has begun, and the job then ends by that signal,
// saying what the board holds. A second signal while the step still runs ends
// the job at once, saying what the board may hold then (cutLeaves). Outside a
// step a signal ends the job at once,
// as it would without us: reading leaves the board as it is, and files are
// written whole or not at all.
//
//     CliWriteStep step(QStringLiteral("the LispBM upload"), CliWriteStep::Undo,
//                       [&loader]() { loader.abortDownloadUpload(); });
//     ...
//     step.endIfStopped(QStringLiteral("The board's earlier script was put back."));
class CliWriteStep
{
public:
    enum Plan {
        Finish,
        Undo
    };

    // Catches the signals for the rest of the run; once is enough.
    static void watch();
    // The job's steps are done and it ends with exitCode. A signal from now
    // on is kept for processEnding.
    static void jobEnded(int exitCode);
    // The process has closed its link and written its settings: a signal
    // kept since jobEnded is told with the job's result and ends the process
    // by it; a later one ends it as it would without us.
    static void processEnding();

    // stop, when given, is called once on the first signal: it asks the
    // step to stop where it can, to be undone.
    CliWriteStep(const QString &what, Plan plan, std::function<void()> stop = {});
    ~CliWriteStep();

    CliWriteStep(const CliWriteStep &) = delete;
    CliWriteStep &operator=(const CliWriteStep &) = delete;

    // What the board holds when a second signal ends the job inside the
    // step; a step that moves on to another stage says so again.
    void cutLeaves(const QString &text) { mCutLeaves = text; }

    // While unchanged holds, a signal stops the step before it changes the
    // board: the line the job ends with says so, and nothing is said before
    // it that the end would contradict.
    void stopsUnchangedWhile(std::function<bool()> unchanged) { mUnchanged = std::move(unchanged); }

    // A signal came while the step ran.
    bool stopping() const;
    // When stopping: says what the board holds and ends the process by the
    // signal (exit status 128 + its number). Returns otherwise.
    void endIfStopped(const QString &boardHolds);

private:
    static void arrived(int sig);

    QString mWhat;
    Plan mPlan;
    std::function<void()> mStop;
    QString mCutLeaves;
    std::function<bool()> mUnchanged;
    CliWriteStep *mOuter = nullptr;
};
