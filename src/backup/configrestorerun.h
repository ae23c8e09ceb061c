#pragma once

#include "configparams.h"

#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QTimer>

#include <functional>

class Commands;

// Writes the motor (index 0) and then the app configuration (index 1) to the
// board, waits for each acknowledgement with rewrites, reads both back and
// compares the restored names; writes once more when the board seems to have
// put another legal value in place of a restored one. Ends by calling done
// once and deleting itself.
class ConfigRestoreRun : public QObject
{
    Q_OBJECT

public:
    using Done = std::function<void(bool ok, const QString &summary, const QStringList &differing)>;

    ConfigRestoreRun(QObject *parent, Commands *commands, Done done, int timeoutMs, ConfigParams *mcConf,
                     ConfigParams *appConf, const QStringList &mcNames, const QStringList &appNames);

    void start();

private:
    static QString word(int index);

    int targetInEffect() const;

    void sendWrite(int index);

    void requestRead(int index);

    void advance();

    void ackArrived(const QString &text);

    // A restored controller_id moves the board on the bus; the read-back has
    // to go where it went.
    void followCanId();

    void timedOut();

    void readBackArrived(int index);

    bool hasAll(int index, const QString &name, bool withFirstReadBack);

    // The board put another legal value in place of a written one: worth
    // one more write to tell a refusal from a lost write.
    bool startSecondPass();

    void finish();

    Commands *commands;
    Done done;
    int timeoutMs;
    ConfigParams *targets[2] = {nullptr, nullptr};
    QStringList names[2];
    ConfigParams written[2];
    bool acked[2] = {false, false};
    bool readFailed[2] = {false, false};
    QStringList differing[2];
    bool retried = false;
    int canId = -1;
    bool firstAcked[2] = {false, false};
    ConfigParams firstReadBack[2];
    QTimer timer;
    int phase = 0;
    int which = 0;
    int tries = 0;
};
