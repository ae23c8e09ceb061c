#pragma once

#include "logholdlimit.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QFile>
#include <QtCore/QString>

class LogAnalysisData;

// A log file that a user named, opened the one way both log pages open one:
// refused at once unless it is a regular file (a FIFO, a device or a link to
// one never reaches a read), refused when larger than the cap of its kind, and
// read in pieces straight into rows that may cost at most a few times the
// file's size, or not at all.
class LogFileReader
{
    Q_DECLARE_TR_FUNCTIONS(LogFileReader)

public:
    // The caps. What rows may cost grows with the file: heldPerByte for each
    // byte of it, plus heldAllowance that any log may take whatever its shape.
    struct Limits
    {
        // A realtime log's rows are fixed in width; a log of the engine's
        // format costs more for each cell of its text.
        qint64 realtimeMaxBytes = qint64(1) << 30;
        qint64 csvMaxBytes = qint64(320) << 20;
        double heldPerByte = 2.5;
        qint64 heldAllowance = qint64(16) << 20;
    };
    static Limits limits();
    // For tests, which need small caps to keep their files small.
    static void setLimits(const Limits &limits);

    // What a page keeps for a log beyond the engine's rows.
    struct ViewCost
    {
        qint64 perRow = 0;
        qint64 perPoint = 0;
    };

    enum class Failure {
        None,
        NotRegular,
        CannotOpen,
        TooLarge,
        CannotRead,
        OverLimit,
    };

    explicit LogFileReader(const QString &path);

    // The checks, in this order, and the file opened; false with failure()
    // and error() telling why.
    bool open();
    // Reads the log into `log`, whose filter and reference point the caller
    // has set. Answers as LogAnalysisData::loadCsv does for a log of its
    // format (0 loaded, 2 invalid), 0 for a realtime log read, or -1 with
    // failure() and error() telling why; the log then holds no rows.
    int read(LogAnalysisData &log, const ViewCost &cost);
    // The two halves of read, for a page that shows the kinds apart:
    // readCsv answers 1 for a realtime log after all (the file then rewound
    // for readRealtime).
    int readCsv(LogAnalysisData &log, const ViewCost &cost);
    int readRealtime(LogAnalysisData &log, const ViewCost &cost);

    bool isRealtime() const { return mKind == 1; }
    qint64 size() const { return mSize; }
    Failure failure() const { return mFailure; }
    QString error() const { return mError; }

    // What the rows of a text of `bytes` may cost, with the page's view.
    static LogHoldLimit holdLimit(qint64 bytes, const ViewCost &cost);
    // Why a text of `bytes` whose rows passed that limit is not shown.
    static QString overLimitText(const QString &name, qint64 bytes);
    static QString mib(qint64 bytes);

private:
    bool fail(Failure failure, const QString &error);
    bool checkKindAndSize();

    QString mPath;
    QFile mFile;
    int mKind = -1;
    qint64 mSize = 0;
    Failure mFailure = Failure::None;
    QString mError;
};
