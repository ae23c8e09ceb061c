#include "cliwritestep.h"

#include "endingsignals.h"

#include <QtCore/QDebug>

#include <cstdio>

namespace {

CliWriteStep *gCurrent = nullptr;
int gSignal = 0;
EndingSignals *gWatcher = nullptr;
// Set once the job's steps are done: its exit code.
bool gJobEnded = false;
int gJobCode = 0;
// A signal that came after the job's steps, for the process's end.
int gLateSignal = 0;
// A step that writes to the board has begun in this run: only then do the
// lines above have something to say about what the board holds.
bool gStepBegun = false;

// A signal that came while the loop was busy with the reply it waited for
// is still unread when the wait ends; it counts as having come inside the
// step.
void collect()
{
    if (gWatcher) {
        gWatcher->takePending();
    }
}

void endNow(int sig, const QString &text)
{
    qWarning().noquote() << text;
    std::fflush(stdout);
    std::fflush(stderr);
    EndingSignals::endAsBefore(sig);
}

} // namespace

void CliWriteStep::watch()
{
    if (gWatcher) {
        return;
    }
    gWatcher = new EndingSignals();
    QObject::connect(gWatcher, &EndingSignals::arrived, &CliWriteStep::arrived);
}

void CliWriteStep::jobEnded(int exitCode)
{
    gJobEnded = true;
    gJobCode = exitCode;
    collect();
}

void CliWriteStep::processEnding()
{
    if (!gWatcher) {
        return;
    }
    collect();
    // From here a signal ends the process as it would have without us.
    gWatcher->release();
    if (gLateSignal == 0) {
        return;
    }
    endNow(gLateSignal,
           QStringLiteral("%1 received as the job ended, after its last step: %2 %3")
               .arg(EndingSignals::name(gLateSignal),
                    gJobCode == 0 ? QStringLiteral("every step had done its work.")
                                  : QStringLiteral("it had ended with code %1.").arg(gJobCode),
                    gStepBegun ? QStringLiteral("The lines above say what the board holds.")
                               : QStringLiteral("Nothing was written to the board.")));
}

CliWriteStep::CliWriteStep(const QString &what, Plan plan, std::function<void()> stop)
    : mWhat(what)
    , mPlan(plan)
    , mStop(std::move(stop))
    , mOuter(gCurrent)
{
    gCurrent = this;
    gStepBegun = true;
}

CliWriteStep::~CliWriteStep()
{
    // A way out that did not say what the board holds still ends the job.
    endIfStopped(QString());
    gCurrent = mOuter;
}

bool CliWriteStep::stopping() const
{
    collect();
    return gSignal != 0;
}

void CliWriteStep::endIfStopped(const QString &boardHolds)
{
    collect();
    if (gSignal == 0) {
        return;
    }
    const int sig = gSignal;
    QString text = QStringLiteral("Ended by %1 after %2.").arg(EndingSignals::name(sig), mWhat);
    if (!boardHolds.isEmpty()) {
        text += QLatin1Char(' ') + boardHolds;
    }
    endNow(sig, text);
}

void CliWriteStep::arrived(int sig)
{
    if (gJobEnded) {
        // The process is closing its link and writing its settings: it ends
        // by the signal once that is done, not in the middle of it.
        if (gLateSignal == 0) {
            gLateSignal = sig;
            return;
        }
        endNow(sig, QStringLiteral("%1 received again as the job ended: ending now.").arg(EndingSignals::name(sig)));
        return;
    }
    if (!gCurrent) {
        // Between writes the board holds what the steps so far left; a
        // read or a file is whole or not written.
        endNow(sig,
               gStepBegun ? QStringLiteral("Ended by %1 between steps: no write to the board was under way. "
                                           "The lines above say what the board holds.")
                                .arg(EndingSignals::name(sig))
                          : QStringLiteral("Ended by %1 before any write to the board: it holds what it held "
                                           "before.")
                                .arg(EndingSignals::name(sig)));
        return;
    }
    if (gSignal != 0) {
        // Asked twice: the user wants out now, whatever the board is left
        // with; they are told what that is.
        QString text = QStringLiteral("%1 received again during %2: ending now, without %3 it.")
                           .arg(EndingSignals::name(sig), gCurrent->mWhat,
                                gCurrent->mPlan == Undo ? QStringLiteral("undoing") : QStringLiteral("finishing"));
        text += QLatin1Char(' ')
            + (gCurrent->mCutLeaves.isEmpty() ? QStringLiteral("What the board holds now is not known.")
                                              : gCurrent->mCutLeaves);
        endNow(sig, text);
        return;
    }
    gSignal = sig;
    if (!gCurrent->mUnchanged || !gCurrent->mUnchanged()) {
        qWarning().noquote() << QStringLiteral("%1 received during %2: %3 it before the job ends.")
                                    .arg(EndingSignals::name(sig), gCurrent->mWhat,
                                         gCurrent->mPlan == Undo ? QStringLiteral("undoing")
                                                                 : QStringLiteral("finishing"));
    }
    if (gCurrent->mStop) {
        gCurrent->mStop();
    }
}
