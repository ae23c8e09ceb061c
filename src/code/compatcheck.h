#pragma once

#include "datatypes.h"

#include <QtCore/QObject>
#include <QtCore/QString>

#include <functional>
#include <memory>

class ProcessWatch;
class QProcess;

// Asks the check process whether a package description's isCompatible offers
// the package to a board. The description is downloaded code run whenever a
// list is shown, so it never runs in the program: the check process has no
// connection, none of the program's QML types, imports only vetted modules,
// refuses every network request and file outside them, writes no file and
// opens no socket where the kernel can wall it in, gets the board record as
// data, and is stopped when an answer takes longer than the limit. A
// description that tries what is refused, or is stopped, counts as not
// compatible, and lastReason() says why. A kept CompatCheck keeps its process
// for the next question, unless the last one was stopped.
class CompatCheck : public QObject
{
    Q_OBJECT

public:
    static constexpr int kLimitMs = 2000;
    // Beyond the limit, for the process to stop the code itself and say so
    // before it is killed.
    static constexpr int kAnswerGraceMs = 1500;
    // The check process loads Qt and its QML engine before the first question.
    static constexpr int kStartLimitMs = 15000;
    // What the check process may pass on to the program's log in a second,
    // as board code may: lines and their bytes. The rest is counted, and the
    // count logged once.
    static constexpr int kMaxLinesPerSecond = 50;
    static constexpr qint64 kMaxBytesPerSecond = 16000;

    explicit CompatCheck(QObject *parent = nullptr);
    ~CompatCheck() override;

    // Whether the description offers itself to rxp; true when it cannot
    // tell (no check process could be started). runOk, when given and the
    // function was reached, says whether it answered; a refused import, a run
    // stopped at the limit, a check process that died or gave no answer count
    // as not answered, and as not compatible.
    bool check(const QString &descQml, const QString &pkgName, const FW_RX_PARAMS &rxp, bool *runOk);
    // Why the last check counted as not compatible without the description
    // saying so; empty when it did not.
    QString lastReason() const { return mLastReason; }

    // The program the check process runs (with the worker option); this
    // program itself unless set.
    static void setProgram(const QString &path);
    static QString program();
    // The answer limit of this object; tests shorten it.
    void setLimitMs(int ms) { mLimitMs = ms; }
    // The answer limit of the checks made from now on (kLimitMs unless
    // set): a machine that emulates the processor is that many times slower.
    static void setDefaultLimitMs(int ms);
    // The running check process' id, 0 when none runs.
    qint64 processId() const;
    // For tests: the clock, in ms, by which the log's seconds are counted.
    static void setClock(const std::function<qint64()> &clock);
    // Whether the kernel holds the running check process's threads (else
    // its watch counts them).
    bool threadsBoundByKernel() const;

private:
    bool ensureProcess();
    void stopProcess();
    // What the check process printed (the description's console.log above
    // all), line by line as the program's own messages, escaped; with
    // `all`, an unfinished line too.
    void relayErrors(bool all);
    // One line to the log, within the second's allowance.
    void passOn(const QByteArray &line);
    // Says how many lines the last second left out, if any.
    void reportLeftOut();

    QProcess *mProcess = nullptr;
    // Its threads, counted off this thread, which waits for its answers.
    std::unique_ptr<ProcessWatch> mWatch;
    QByteArray mErrorLine;
    qint64 mWindowStartMs = -1;
    int mLinesInWindow = 0;
    qint64 mBytesInWindow = 0;
    int mLinesLeftOut = 0;
    int mLimitMs = kLimitMs;
    QString mLastReason;
};
