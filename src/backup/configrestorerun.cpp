/*
 * Writes a motor and an app configuration to a board, reads both back and reports which restored
 * settings the board does not hold. It runs as a state machine driven by acknowledgements,
 * read-backs and one timer, which move it on through a shared step function. Copies of the written
 * values are kept, because reading back overwrites the target models. If a differing value looks
 * replaced by the board, the whole sequence runs a second time, to tell a value the board limits
 * from one that was lost. At the end it calls back once and deletes itself.
 */
#include "configrestorerun.h"

#include "commands.h"
#include "configmigration.h"

#include <QtCore/QDebug>

// Both configurations are dereferenced here, so neither may be null, and the models must outlive
// the run.
ConfigRestoreRun::ConfigRestoreRun(QObject *parent, Commands *commands, Done done, int timeoutMs, ConfigParams *mcConf,
                                   ConfigParams *appConf, const QStringList &mcNames, const QStringList &appNames)
    : QObject(parent)
    , commands(commands)
    , done(std::move(done))
    , timeoutMs(timeoutMs)
{
    targets[0] = mcConf;
    targets[1] = appConf;
    names[0] = mcNames;
    names[1] = appNames;
    written[0] = *mcConf;
    written[1] = *appConf;
    // Remembered so that the end can tell whether the commands still go to the board that was
    // written.
    canId = targetInEffect();

    timer.setSingleShot(true);
    connect(&timer, &QTimer::timeout, this, [this]() { timedOut(); });
    // The connections have this object as context, so they end when it is destroyed.
    connect(commands, &Commands::ackReceived, this, [this](QString text) { ackArrived(text); });
    connect(commands, &Commands::mcConfigReadFromDevice, this, [this]() { readBackArrived(0); });
    connect(commands, &Commands::appConfigReadFromDevice, this, [this]() { readBackArrived(1); });
}

// Returns at once; the outcome comes through the callback.
void ConfigRestoreRun::start()
{
    commands->setMcconf(false);
    timer.start(timeoutMs);
}

QString ConfigRestoreRun::word(int index)
{
    return index == 0 ? QStringLiteral("motor configuration") : QStringLiteral("app configuration");
}

// -1 stands for the directly connected board, so one number tells both whether CAN is used and
// which id.
int ConfigRestoreRun::targetInEffect() const
{
    return commands->getSendCan() ? commands->getCanSendId() : -1;
}

void ConfigRestoreRun::sendWrite(int index)
{
    if (index == 0) {
        commands->setMcconf(false);
    } else {
        commands->setAppConf();
    }
}

void ConfigRestoreRun::requestRead(int index)
{
    if (index == 0) {
        commands->getMcconf();
    } else {
        commands->getAppConf();
    }
}

// The order is write motor, write app, read motor, read app, finish. Each move gives the next step
// a fresh count of tries; which picks the configuration, and phase is 0 for a write awaiting its
// answer, 1 for the pause before a repeat and 2 for reading back.
void ConfigRestoreRun::advance()
{
    timer.stop();
    tries = 0;
    if (which == 1) {
        if (phase == 2) {
            finish();
            return;
        }
        phase = 2;
        which = 0;
        requestRead(0);
    } else {
        which = 1;
        // Phase 1 is possible here when the motor acknowledgement came during the pause.
        if (phase == 0 || phase == 1) {
            phase = 0;
            sendWrite(1);
        } else {
            requestRead(1);
        }
    }
    timer.start(timeoutMs);
}

void ConfigRestoreRun::ackArrived(const QString &text)
{
    // An answer that arrives late, during the pause, still counts and saves the repeated write.
    if (phase != 0 && phase != 1) {
        return;
    }
    const QString expected
        = which == 0 ? QStringLiteral("Motor config write OK") : QStringLiteral("App config write OK");
    if (text != expected) {
        return;
    }
    acked[which] = true;
    // The new id must be in use before the step below sends the first read request.
    if (which == 1) {
        followCanId();
    }
    advance();
}

// The app configuration can change the board's own CAN id, after which reads sent to the old id
// would go unanswered. Applies only when the board is addressed over CAN and the id was among the
// restored settings.
void ConfigRestoreRun::followCanId()
{
    const QString param = QStringLiteral("controller_id");
    if (!commands->getSendCan() || !names[1].contains(param) || !written[1].hasParam(param)) {
        return;
    }
    const int newId = written[1].getParamInt(param);
    const int oldId = commands->getCanSendId();
    if (newId < 0 || newId > 254 || newId == oldId) {
        return;
    }
    qDebug().noquote() << QStringLiteral(
                              "The restored settings moved the board from CAN id %1 to %2; reading it back there.")
                              .arg(oldId)
                              .arg(newId);
    // With a move from 10 to 42, canId becomes 42 too, so the check at the end does not take the
    // move for a switch to another board.
    commands->setSendCan(true, newId);
    canId = targetInEffect();
}

void ConfigRestoreRun::timedOut()
{
    switch (phase) {
    case 0: {
        // The write goes out up to four times: with timeoutMs 1500 the pauses between are 300, 600
        // and 1200 ms. After the fourth timeout the run moves on unacknowledged, and the read-back
        // decides what the board holds.
        const int before = tries++;
        if (before > 2) {
            advance();
        } else {
            phase = 1;
            timer.start((timeoutMs / 5) << before);
        }
        break;
    }
    case 1:
        phase = 0;
        sendWrite(which);
        timer.start(timeoutMs);
        break;
    case 2: {
        // Three requests at most. After that all names count as differing, and the failure flag
        // keeps them out of the comparisons between passes.
        const int before = tries++;
        if (before > 1) {
            differing[which] = names[which];
            readFailed[which] = true;
            advance();
        } else {
            requestRead(which);
            timer.start(timeoutMs);
        }
        break;
    }
    default:
        break;
    }
}

void ConfigRestoreRun::readBackArrived(int index)
{
    // A configuration can also arrive at another's request or out of turn; only the one being
    // waited for is compared.
    if (phase != 2 || which != index) {
        return;
    }
    differing[index] = ConfigMigration::changedParams(names[index], &written[index], targets[index]);
    advance();
}

// Guards the parameter copies taken by the callers, which need the name in each model they
// compare.
bool ConfigRestoreRun::hasAll(int index, const QString &name, bool withFirstReadBack)
{
    return written[index].hasParam(name) && targets[index]->hasParam(name)
        && (!withFirstReadBack || firstReadBack[index].hasParam(name));
}

// Starts the one repeat and returns true, or returns false with nothing changed when no differing
// value looks replaced. A configuration that was not acknowledged or not read back gives no ground
// for a repeat.
bool ConfigRestoreRun::startSecondPass()
{
    bool replaced = false;
    for (int i = 0; i < 2 && !replaced; i++) {
        if (!acked[i] || readFailed[i]) {
            continue;
        }
        for (const QString &name : std::as_const(differing[i])) {
            if (!hasAll(i, name, false)) {
                continue;
            }
            const ConfigParam now = targets[i]->getParamCopy(name);
            // Only one read-back exists so far, so it serves as both the first and the latest
            // value.
            if (written[i].getParamCopy(name).isUnappliedChange(now, now)) {
                replaced = true;
                break;
            }
        }
    }
    if (!replaced) {
        return false;
    }

    retried = true;
    for (int i = 0; i < 2; i++) {
        // Must be saved before the targets are refilled below, as they hold the first read-back
        // until then.
        firstReadBack[i] = *targets[i];
        firstAcked[i] = acked[i];
        acked[i] = false;
        readFailed[i] = false;
        differing[i].clear();
        // All restored names are set again, not just the differing ones, so the second write asks
        // for the same values as the first.
        for (const QString &name : std::as_const(names[i])) {
            if (hasAll(i, name, false)) {
                targets[i]->updateParamFromOther(name, written[i].getParamCopy(name), nullptr);
            }
        }
    }
    phase = 0;
    which = 0;
    tries = 0;
    sendWrite(0);
    timer.start(timeoutMs);
    return true;
}

// Reached after each pass. The first time it may start the repeat and return; otherwise it
// reports.
void ConfigRestoreRun::finish()
{
    if (!retried && targetInEffect() == canId && startSecondPass()) {
        return;
    }
    // No handler acts in phase 3, so late answers are ignored until the object is gone.
    phase = 3;

    QStringList limited;
    if (retried) {
        for (int i = 0; i < 2; i++) {
            // When the commands now go to another board, no value is called limited.
            if (targetInEffect() != canId) {
                break;
            }
            if (!firstAcked[i] || !acked[i] || readFailed[i]) {
                continue;
            }
            // Iterates over a copy, because names are removed from the original inside the loop.
            const QStringList candidates = differing[i];
            for (const QString &name : candidates) {
                if (!hasAll(i, name, true)) {
                    continue;
                }
                const ConfigParam wanted = written[i].getParamCopy(name);
                const ConfigParam first = firstReadBack[i].getParamCopy(name);
                const ConfigParam now = targets[i]->getParamCopy(name);
                // A limited setting leaves the differing list, so it is mentioned in the summary
                // but does not make the restore fail.
                if (wanted.isUnappliedChange(first, now)) {
                    differing[i].removeAll(name);
                    limited.append(
                        tr("%1 (written %2, reads back %3)")
                            .arg(name, ConfigMigration::paramValueText(wanted), ConfigMigration::paramValueText(now)));
                }
            }
        }
    }

    const QString listSep = QStringLiteral(", ");
    if (!limited.isEmpty()) {
        qWarning().noquote() << tr("The board limits this: it stores another value than was "
                                   "restored, the same each time it is written: %1")
                                    .arg(limited.join(listSep));
    }

    QStringList problems;
    for (int i = 0; i < 2; i++) {
        if (readFailed[i]) {
            problems.append(tr("the %1 could not be read back, so it is not known to be there").arg(word(i)));
        } else if (!differing[i].isEmpty()) {
            // With 11 differing names, eight are shown, followed by "and 3 more".
            QStringList shown = differing[i].mid(0, 8);
            if (differing[i].size() > 8) {
                shown.append(tr("and %1 more").arg(differing[i].size() - 8));
            }
            problems.append(tr("the board does not hold %1 restored setting(s) of the %2: %3")
                                .arg(differing[i].size())
                                .arg(word(i), shown.join(listSep)));
        }
    }

    QString summary;
    if (!problems.isEmpty()) {
        problems[0][0] = problems[0][0].toUpper();
        summary = problems.join(QStringLiteral("; ")) + QStringLiteral(". ")
            + tr("Write it again from a backup, or restore the settings by hand.");
        if (!limited.isEmpty()) {
            summary += QLatin1Char(' ') + tr("The board limits %1: %2.").arg(limited.size()).arg(limited.join(listSep));
        }
    } else {
        if (limited.isEmpty()) {
            summary = tr("The restored settings were read back from the board, and are all there.");
        } else {
            summary = tr("The restored settings were read back from the board, and are all "
                         "there but %1 the board limits: %2.")
                          .arg(limited.size())
                          .arg(limited.join(listSep));
        }
        for (int i = 0; i < 2; i++) {
            if (!acked[i] && !firstAcked[i]) {
                summary += QLatin1Char(' ') + tr("The %1 was not acknowledged, but the board holds it.").arg(word(i));
            }
        }
    }

    // The callback is moved out first, so it cannot be called twice. Deletion waits for the event
    // loop, because this code still runs inside a handler of the object. The names passed on
    // include every restored name of a configuration that could not be read back.
    const Done callback = std::move(done);
    done = nullptr;
    deleteLater();
    if (callback) {
        callback(problems.isEmpty(), summary, differing[0] + differing[1]);
    }
}
