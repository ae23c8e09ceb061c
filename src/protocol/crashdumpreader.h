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
    QByteArray readDump(int *res, QString *appSha, int index);
    int listDumps(int *slotCount, QList<int> *sizes, QStringList *shas);
    int eraseDumps();
    CRASH_REPORT report(bool *ok);
    QList<CRASH_COLLECTED_ENTRY> collectedList(bool *ok);
    QByteArray collectedRead(int index, bool *ok);

private:
    Commands *mCommands;
    CommandWaits *mWaits;
    BoardFileTransfer *mProgress;
};
