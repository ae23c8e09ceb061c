#pragma once

#include "crashreport.h"

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QStringList>

class BoardFileTransfer;
class CommandWaits;
class Commands;

// Blocking reads of the board's crash records: the dump slots (read chunk by
// chunk with re-sends, listed, erased), the crash report, and the reports
// collected from other boards. A dump read reports progress and stops on
// cancel through the board-file transfer.
class CrashDumpReader : public QObject
{
    Q_OBJECT

public:
    CrashDumpReader(Commands *commands, CommandWaits *waits, BoardFileTransfer *progress);

    // Null out-parameters are not written.
    QByteArray readDump(int *res = nullptr, QString *appSha = nullptr, int index = 0);
    int listDumps(int *slotCount = nullptr, QList<int> *sizes = nullptr, QStringList *shas = nullptr);
    int eraseDumps();
    CRASH_REPORT report(bool *ok = nullptr);
    QList<CRASH_COLLECTED_ENTRY> collectedList(bool *ok = nullptr);
    QByteArray collectedRead(int index = 0, bool *ok = nullptr);

private:
    Commands *mCommands;
    CommandWaits *mWaits;
    BoardFileTransfer *mProgress;
};
