#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QVariantList>

#include <functional>

class CommandWaits;
class Commands;

// Whole board-file operations (list, read, write, mkdir, remove) made of
// request steps that wait for their replies and re-send a request that got
// none. Holds the progress, the speed and the cancel flag of the running
// transfer, which crash-dump reads share; progress is raised as
// Commands::fileProgress.
class BoardFileTransfer : public QObject
{
    Q_OBJECT

public:
    BoardFileTransfer(Commands *commands, CommandWaits *waits);

    QVariantList list(const QString &path);
    QByteArray read(const QString &path);
    bool write(const QString &path, const QByteArray &data);
    bool mkdir(const QString &path);
    bool remove(const QString &path);

    void cancel();
    bool didCancel() const { return mShouldCancel; }
    // Whether the last listing failed or went unanswered: an empty folder
    // lists nothing too.
    bool listFailed() const { return mListFailed; }
    double percentage() const { return mPercentage; }
    double speed() const { return mSpeed; }

    // For other transfers that report through the same progress and stop on
    // the same cancel: begin clears the cancel flag.
    void begin() { mShouldCancel = false; }
    void reportProgress(qint64 done, qint64 total, qint64 elapsedMs);

private:
    // Sends and waits, and sends again (same request) while the wait ended
    // by its timer, up to the re-send limit. A reply, whatever it says, is
    // never answered by a re-send.
    template <typename Signal, typename Accept>
    void step(const std::function<void()> &send, Signal signal, Accept accept);

    Commands *mCommands;
    CommandWaits *mWaits;
    double mPercentage = 0.0;
    double mSpeed = 0.0;
    bool mShouldCancel = false;
    bool mListFailed = false;
};
