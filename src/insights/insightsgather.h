#pragma once

#include <QtCore/QJsonObject>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>

class BoardSession;

// Gathers what the tuning-insights payload describes from a board: both
// configurations read afresh, one realtime sample, the firmware line and an
// optional log from this machine or the board's card. Shared by the desktop
// page and the command-line job; writes nothing to the board.
class InsightsGather
{
public:
    enum class Failure {
        None,
        NotConnected,
        Log,
        NotController,
        Config,
    };

    // The log to include; an empty path means none.
    struct LogSource
    {
        QString path;
        bool onCard = false;
        int maxRows = 200;
    };

    // A log read for the payload: only the rows the row limit picks are held,
    // rowsTotal counts them all (-1 when rows holds the whole log).
    struct Log
    {
        QStringList header;
        QList<QStringList> rows;
        qint64 rowsTotal = -1;
    };

    explicit InsightsGather(BoardSession *session);

    // The waits for a board that does not answer; tests shorten them.
    void setWaits(int configWaitMs, int valuesWaitMs);

    // Empty on failure, with the reason in error and its kind in failure.
    // The log is read first, so a log that cannot be had asks nothing of the
    // board; readLog, when given, receives what was read of it.
    QJsonObject gather(const LogSource &source, QString *error, Failure *failure = nullptr, Log *readLog = nullptr);
    // False with the reason in error; an empty path reads nothing.
    bool readLog(const LogSource &source, Log *log, QString *error);

    static constexpr int kConfigAttempts = 3;
    static constexpr int kConfigWaitMs = 8000;
    static constexpr int kValuesWaitMs = 2000;

private:
    bool readConfig(bool isMc);

    BoardSession *mSession;
    int mConfigWaitMs = kConfigWaitMs;
    int mValuesWaitMs = kValuesWaitMs;
};
