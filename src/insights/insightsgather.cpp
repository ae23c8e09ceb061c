/*
 * Turns a board session and an optional log into one JSON payload. The order is fixed: the log,
 * the kind of device, both configurations, one realtime sample, then the build. A failure in the
 * log, device or configuration steps ends it with an empty object, a text and a kind. The
 * configurations are not handed from step to step: readConfig only waits until they have arrived,
 * and the session's own copies are read at the end.
 */
#include "insightsgather.h"

#include "boardsession.h"
#include "commands.h"
#include "configparams.h"
#include "datatypes.h"
#include "insightsinputs.h"
#include "insightspayload.h"
#include "signalwait.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QObject>

namespace {

QString gatherText(const char *text)
{
    return QCoreApplication::translate("PageTuningInsights", text);
}

} // namespace

InsightsGather::InsightsGather(BoardSession *session)
    : mSession(session)
{
}

void InsightsGather::setWaits(int configWaitMs, int valuesWaitMs)
{
    mConfigWaitMs = configWaitMs;
    mValuesWaitMs = valuesWaitMs;
}

// Needs a session; gather checks mSession before it calls this.
bool InsightsGather::readConfig(bool isMc)
{
    Commands *cmds = mSession->commands();
    // With the default waits a silent board costs up to 3 x 8000 ms, so 24 seconds for one
    // configuration.
    for (int i = 0; i < kConfigAttempts; i++) {
        const bool read = isMc
            ? SignalWait::wait(cmds, &Commands::mcConfigReadFromDevice, mConfigWaitMs, [cmds]() { cmds->getMcconf(); })
            : SignalWait::wait(cmds, &Commands::appConfigReadFromDevice, mConfigWaitMs,
                               [cmds]() { cmds->getAppConf(); });
        if (read) {
            return true;
        }
    }
    return false;
}

bool InsightsGather::readLog(const LogSource &source, Log *log, QString *error)
{
    *log = Log();
    const QString path = source.path.trimmed();
    if (path.isEmpty()) {
        return true;
    }
    if (source.onCard) {
        if (!mSession) {
            *error = gatherText("Not connected");
            return false;
        }
        // Read off the device on the link itself, not a node it forwards to.
        mSession->canTmpOverride(false, 0);
        const QByteArray data = mSession->commands()->fileBlockRead(path);
        // Ended before the result is looked at, so a failed read does not leave the override on.
        mSession->canTmpOverrideEnd();
        if (data.isEmpty()) {
            *error = gatherText("Could not read %1 from the SD card").arg(path);
            return false;
        }
        // rowsTotal stays -1 here, which tells the payload builder that rows is the whole log and
        // still has to be thinned to the row limit.
        splitInsightsCardLog(data, &log->header, &log->rows);
        return true;
    }
    // A log of any length is counted first and only the picked rows are
    // held, so memory stays flat whatever its length.
    if (!readInsightsLogSample(path, source.maxRows, &log->header, &log->rows, &log->rowsTotal)) {
        *error = gatherText("Could not open %1").arg(path);
        return false;
    }
    return true;
}

QJsonObject InsightsGather::gather(const LogSource &source, QString *error, Failure *failure, Log *readLogOut)
{
    // The caller may leave out failure but must pass error, which is written without a check.
    auto fail = [error, failure](Failure kind, const QString &text) {
        *error = text;
        if (failure) {
            *failure = kind;
        }
        return QJsonObject();
    };
    if (failure) {
        *failure = Failure::None;
    }
    if (!mSession) {
        return fail(Failure::NotConnected, gatherText("Not connected"));
    }
    Log log;
    QString logError;
    if (!readLog(source, &log, &logError)) {
        return fail(Failure::Log, logError);
    }
    if (readLogOut) {
        *readLogOut = log;
    }

    const bool linkOpen = mSession->isPortConnected();
    const FW_RX_PARAMS seen = mSession->getLastFwRxParams();
    if (linkOpen && seen.hwType != HW_TYPE_KELB) {
        return fail(Failure::NotController,
                    gatherText("The connected device (%1) is not a motor controller, so it has no motor "
                               "configuration to analyse. Select the controller under CAN-Devices and try again.")
                        .arg(seen.hw));
    }
    // Without a link the held configurations are what there is.
    const bool mcRead = !linkOpen || readConfig(true);
    // Read even when the motor configuration failed, so the message below can name one or both.
    const bool appRead = !linkOpen || readConfig(false);
    if (!mcRead || !appRead) {
        const QString what = !mcRead && !appRead ? gatherText("either configuration")
            : !mcRead                            ? gatherText("the motor configuration")
                                                 : gatherText("the app configuration");
        return fail(
            Failure::Config,
            gatherText("Could not read %1 from the controller, so there is nothing current to analyse.").arg(what));
    }

    Commands *cmds = mSession->commands();
    MC_VALUES values;
    {
        // The connection ends with context, so the lambda cannot write to values after this block.
        // The result of the wait is not tested: a missing sample does not fail the gather.
        QObject context;
        QObject::connect(cmds, &Commands::valuesReceived, &context,
                         [&values](const MC_VALUES &v, unsigned int) { values = v; });
        SignalWait::wait(cmds, &Commands::valuesReceived, mValuesWaitMs, [cmds]() { cmds->getValues(); });
    }

    const FW_RX_PARAMS fw = mSession->getLastFwRxParams();
    const QString firmware = insightsFirmwareLine(fw.major, fw.minor, fw.fwName, fw.hw);
    // Rows of a local file were already picked with this maxRows, so the builder's second pick
    // keeps them all: of 1000 rows at a limit of 200, 200 arrive here while rowsTotal still says
    // 1000.
    return buildInsightsPayload(insightsConfigFields(mSession->mcConfig()), insightsConfigFields(mSession->appConfig()),
                                values, log.header, log.rows, source.maxRows, firmware, log.rowsTotal);
}
