#include "cliwritestep.h"

#include "endingsignals.h"

#include <QtCore/QDebug>

#include <cstdio>

namespace {

CliWriteStep *gCurrent = nullptr;
int gSignal = 0;

} // namespace

void CliWriteStep::watch()
{
    static EndingSignals *watcher = nullptr;
    if (watcher) {
        return;
    }
    watcher = new EndingSignals();
    QObject::connect(watcher, &EndingSignals::arrived, &CliWriteStep::arrived);
}

CliWriteStep::CliWriteStep(const QString &what, Plan plan, std::function<void()> stop)
    : mWhat(what)
    , mPlan(plan)
    , mStop(std::move(stop))
    , mOuter(gCurrent)
{
    gCurrent = this;
}

CliWriteStep::~CliWriteStep()
{
    // A way out that did not say what the board holds still ends the job.
    endIfStopped(QString());
    gCurrent = mOuter;
}

bool CliWriteStep::stopping() const
{
    return gSignal != 0;
}

void CliWriteStep::endIfStopped(const QString &boardHolds)
{
    if (gSignal == 0) {
        return;
    }
    const int sig = gSignal;
    QString text = QStringLiteral("Ended by %1 after %2.").arg(EndingSignals::name(sig), mWhat);
    if (!boardHolds.isEmpty()) {
        text += QLatin1Char(' ') + boardHolds;
    }
    qWarning().noquote() << text;
    std::fflush(stdout);
    std::fflush(stderr);
    EndingSignals::endAsBefore(sig);
}

void CliWriteStep::arrived(int sig)
{
    if (!gCurrent) {
        EndingSignals::endAsBefore(sig);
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
        qWarning().noquote() << text;
        std::fflush(stdout);
        std::fflush(stderr);
        EndingSignals::endAsBefore(sig);
        return;
    }
    gSignal = sig;
    qWarning().noquote() << QStringLiteral("%1 received during %2: %3 it before the job ends.")
                                .arg(EndingSignals::name(sig), gCurrent->mWhat,
                                     gCurrent->mPlan == Undo ? QStringLiteral("undoing") : QStringLiteral("finishing"));
    if (gCurrent->mStop) {
        gCurrent->mStop();
    }
}
