/*
 * Sets up motor controllers through request-and-wait exchanges: send a command, wait for the
 * matching signal or a timeout, then act on the result. The session has one mcConfig and one
 * appConfig for whichever board is addressed, and each read replaces their contents. Values meant
 * for other boards are therefore copied out first, and functions that visit other boards finish by
 * re-reading the one addressed before. A configuration change follows the order address, check
 * firmware, read, edit, write, wait for the acknowledgement.
 */
#include "multiboardsetup.h"

#include "boardqueries.h"
#include "boardsession.h"
#include "canaddress.h"
#include "canoverridescope.h"
#include "commands.h"
#include "configparams.h"
#include "datatypes.h"
#include "eventwaits.h"
#include "signalwait.h"

#include <QtCore/QDebug>
#include <QtCore/QTimer>

#include <algorithm>
#include <cmath>

namespace {

// Limits a single exchange, not a whole operation. copyParamsToBoard goes through three of them
// (version, read, acknowledgement), so one slow board can take close to 12 s.
const int kWaitMs = 4000;

// Accepts the next updated signal whatever caused it, so only one read may be outstanding at a
// time. The request is sent before this is called, which works as long as the reply is not
// signalled from inside the send itself.
bool waitUpdated(ConfigParams *params)
{
    return SignalWait::wait(params, &ConfigParams::updated, kWaitMs);
}

// Takes any acknowledgement as the answer to the last write; its text is not looked at.
bool waitAck(Commands *commands)
{
    return SignalWait::wait(commands, &Commands::ackReceived, kWaitMs);
}

// Also shown when a board gave no version at all, because checkFwCompatibility returns false for
// that too.
void fwVersionsDialog(BoardSession *kelb)
{
    kelb->emitMessageDialog(QStringLiteral("FW Versions"),
                            QStringLiteral("All Kelbs must have the latest firmware to perform this operation."), false,
                            false);
}

// Reads the addressed board's motor configuration, copies the kept values
// into it and writes it back.
bool copyParamsToBoard(BoardSession *kelb, const QList<QPair<QString, ConfigParam>> &values)
{
    if (!MultiBoardSetup::checkFwCompatibility(kelb)) {
        fwVersionsDialog(kelb);
        return false;
    }

    // The write below sends this board's configuration back, so it has to be read first. Without
    // that, parameters outside the list would carry over from the board visited before.
    kelb->commands()->getMcconf();
    if (!waitUpdated(kelb->mcConfig())) {
        kelb->emitMessageDialog(QStringLiteral("Read Motor Configuration"),
                                QStringLiteral("Could not read motor configuration."), false, false);
        return false;
    }

    for (const auto &value : values) {
        kelb->mcConfig()->updateParamFromOther(value.first, value.second, nullptr);
    }

    // Not asked the current check here: the page that chose the values asks
    // it of them first, and the rest is this board's own as it just sent it.
    kelb->commands()->setMcconf(false);
    if (!waitAck(kelb->commands())) {
        kelb->emitMessageDialog(QStringLiteral("Write Motor Configuration"),
                                QStringLiteral("Could not write motor configuration."), false, false);
        return false;
    }
    return true;
}

// Puts one board's app configuration back to defaults but keeps its CAN id and status message
// settings. A board of another hardware type counts as success, so that it is skipped without
// ending the caller's run.
bool resetInputOfBoard(BoardSession *kelb)
{
    if (!MultiBoardSetup::isConnectedToHwKelb(kelb)) {
        return true;
    }
    if (!MultiBoardSetup::checkFwCompatibility(kelb)) {
        fwVersionsDialog(kelb);
        qWarning() << "Incompatible firmware";
        return false;
    }

    ConfigParams *app = kelb->appConfig();
    kelb->commands()->getAppConf();
    if (!waitUpdated(app)) {
        qWarning() << "Appconf not received";
        return false;
    }

    // Held in locals because the defaults requested below arrive in the same ConfigParams object
    // and overwrite these values.
    const int controllerId = app->getParamInt(QStringLiteral("controller_id"));
    // Status messages are configured either by two rate parameters or by a single enum. Finding
    // the first rate is taken to mean that the second exists too, and the same flag picks which
    // form is put back later.
    const bool hasRates = app->hasParam(QStringLiteral("can_status_msgs_r1"));
    int rate1 = 0;
    int rate2 = 0;
    int sendStatus = 0;
    if (hasRates) {
        rate1 = app->getParamInt(QStringLiteral("can_status_msgs_r1"));
        rate2 = app->getParamInt(QStringLiteral("can_status_msgs_r2"));
    } else {
        sendStatus = app->getParamEnum(QStringLiteral("send_can_status"));
    }

    kelb->commands()->getAppConfDefault();
    if (!waitUpdated(app)) {
        qWarning() << "Default appconf not received";
        return false;
    }

    // Without the old id the board would take the default one, and the ids in the caller's list
    // might no longer reach it.
    app->updateParamInt(QStringLiteral("controller_id"), controllerId);
    if (hasRates) {
        app->updateParamInt(QStringLiteral("can_status_msgs_r1"), rate1);
        app->updateParamInt(QStringLiteral("can_status_msgs_r2"), rate2);
    } else {
        app->updateParamEnum(QStringLiteral("send_can_status"), sendStatus);
    }

    kelb->commands()->setAppConf();
    if (!waitAck(kelb->commands())) {
        qWarning() << "Appconf set no ack received";
        return false;
    }
    return true;
}

}

// Asks the board addressed at the moment and needs an exact match of major and minor version with
// a supported pair; a newer version outside the list fails as well. No answer within the time
// limit also gives false.
bool MultiBoardSetup::checkFwCompatibility(BoardSession *kelb)
{
    FW_RX_PARAMS params;
    if (!BoardQueries::getFwVersionBlocking(kelb, &params, kWaitMs)) {
        return false;
    }
    return kelb->getSupportedFirmwarePairs().contains(qMakePair(params.major, params.minor));
}

// The success of the query is not looked at: a silent board is judged by the default hardware type
// in FW_RX_PARAMS. Callers that write follow this with checkFwCompatibility, which does turn a
// missing answer into a failure.
bool MultiBoardSetup::isConnectedToHwKelb(BoardSession *kelb)
{
    FW_RX_PARAMS params;
    BoardQueries::getFwVersionBlocking(kelb, &params, kWaitMs);
    return params.hwType == HW_TYPE_KELB;
}

// Scans the bus, then asks each id found for its hardware type, one after the other. With a silent
// device each query can last the full time limit, so the scan grows with the number of such
// devices.
QList<int> MultiBoardSetup::scanCanKelbOnly(BoardSession *kelb)
{
    QList<int> kelbs;
    if (!kelb) {
        return kelbs;
    }

    const QList<int> devs = kelb->scanCan();
    for (const int id : devs) {
        FW_RX_PARAMS params;
        {
            // The inner block ends the override right after the query, before the next id is
            // addressed. A negative id is queried without an override.
            CanOverrideScope scope(kelb, id >= 0, id);
            BoardQueries::getFwVersionBlocking(kelb, &params, kWaitMs);
        }
        // A board that did not answer keeps the default type and stays.
        if (params.hwType == HW_TYPE_KELB) {
            kelbs.append(id);
        }
    }
    return kelbs;
}

// Returns default-constructed values for a null session and after a timeout, so the caller cannot
// tell these from a reply by the return value alone.
MC_VALUES MultiBoardSetup::getMcValuesBlocking(BoardSession *kelb)
{
    MC_VALUES values;
    if (!kelb) {
        return values;
    }

    Commands *commands = kelb->commands();
    // Connected before the request goes out, so that the reply cannot be missed. The direct
    // connection fills values while the signal is being emitted rather than in a later event.
    const auto conn = QObject::connect(
        commands, &Commands::valuesReceived, commands, [&values](MC_VALUES rx, uint) { values = rx; },
        Qt::DirectConnection);
    commands->getValues();
    SignalWait::wait(commands, &Commands::valuesReceived, kWaitMs);
    // The lambda refers to a local variable, so it must not outlive this function; a later reply
    // would write to a dead stack slot.
    QObject::disconnect(conn);
    return values;
}

// Copies the named parameters from the loaded mcConfig to the first board and then to each id in
// canIds. The run ends at the first board that fails, and boards written before it keep the new
// values. True means that every write was acknowledged and the final read worked.
bool MultiBoardSetup::setMcParamsFromCurrentConfigAllCan(BoardSession *kelb, QList<int> canIds, QStringList params)
{
    if (!kelb) {
        return false;
    }

    // Reading each board's configuration replaces what mcConfig holds, so
    // the values to copy are taken first.
    QList<QPair<QString, ConfigParam>> values;
    for (const QString &name : std::as_const(params)) {
        values.append({name, kelb->mcConfig()->getParamCopy(name)});
    }

    bool result = true;
    {
        // One run: each board in turn, then back to what was addressed before.
        CanOverrideScope scope(kelb, false, 0);
        // A first board of another hardware type is passed over with result still true, so the
        // boards on the CAN bus get their values all the same.
        if (isConnectedToHwKelb(kelb)) {
            result = copyParamsToBoard(kelb, values);
        }

        if (result) {
            for (const int id : std::as_const(canIds)) {
                kelb->canTmpOverride(true, id);
                if (!isConnectedToHwKelb(kelb)) {
                    continue;
                }
                if (!copyParamsToBoard(kelb, values)) {
                    result = false;
                    break;
                }
            }
        }
    }

    // Runs after the scope has closed and also after a failed run, because mcConfig may still hold
    // the configuration of the last board visited.
    kelb->commands()->getMcconf();
    if (!waitUpdated(kelb->mcConfig())) {
        kelb->emitMessageDialog(QStringLiteral("Read Motor Configuration"),
                                QStringLiteral("Could not read motor configuration."), false, false);
        result = false;
    }
    return result;
}

// Takes limits for the whole pack, with no scaling by cell count. They go into mcConfig first
// because the copy function picks up its values from there.
bool MultiBoardSetup::setBatteryCutCan(BoardSession *kelb, QList<int> canIds, double cutStart, double cutEnd)
{
    if (!kelb) {
        return false;
    }
    kelb->mcConfig()->updateParamDouble(QStringLiteral("l_battery_cut_start"), cutStart, nullptr);
    kelb->mcConfig()->updateParamDouble(QStringLiteral("l_battery_cut_end"), cutEnd, nullptr);
    return setMcParamsFromCurrentConfigAllCan(
        kelb, canIds, {QStringLiteral("l_battery_cut_start"), QStringLiteral("l_battery_cut_end")});
}

// Derives voltage limits from the battery type and cell count in the loaded configuration, then
// copies them to the boards. The figures chosen below are volts per cell: type 0 with 10 cells
// gives a cut from 34.0 to 30.0 V when cautious, otherwise from 27.0 to 25.0 V. Another type than
// 0 or 1 is refused before anything is changed.
bool MultiBoardSetup::setBatteryCutCanFromCurrentConfig(BoardSession *kelb, QList<int> canIds, bool cautious)
{
    if (!kelb) {
        return false;
    }

    ConfigParams *mc = kelb->mcConfig();
    const int type = mc->getParamEnum(QStringLiteral("si_battery_type"));
    const int cells = mc->getParamInt(QStringLiteral("si_battery_cells"));

    double start = 0.0;
    double end = 0.0;
    double regenStartCell = 0.0;
    double regenEndCell = 0.0;
    if (type == 0) {
        start = cautious ? 3.4 : 2.7;
        end = cautious ? 3.0 : 2.5;
        regenStartCell = 4.05;
        regenEndCell = 4.15;
    } else if (type == 1) {
        start = cautious ? 2.9 : 2.5;
        end = cautious ? 2.6 : 2.2;
        regenStartCell = 3.45;
        regenEndCell = 3.55;
    } else {
        return false;
    }

    mc->updateParamDouble(QStringLiteral("l_battery_cut_start"), start * cells, nullptr);
    mc->updateParamDouble(QStringLiteral("l_battery_cut_end"), end * cells, nullptr);
    // Lists what the other boards will receive. The optional limits further down are added only
    // when they are set here; otherwise each board keeps its own.
    QStringList names = {QStringLiteral("l_battery_cut_start"), QStringLiteral("l_battery_cut_end"),
                         QStringLiteral("si_battery_type"), QStringLiteral("si_battery_cells")};

    const double maxVin = mc->getParamDouble(QStringLiteral("l_max_vin"));
    if (cells >= 1) {
        // Adding 0.5 before the cut to int rounds to the nearest 0.1 V. With type 0 and 12 cells
        // this gives 48.6 and 49.8 V; if l_max_vin is 50, the end is lowered to 49.0 V to stay 1 V
        // under it, and the start follows to 48.0 V.
        double regenStart = double(int(regenStartCell * cells * 10.0 + 0.5)) / 10.0;
        double regenEnd = double(int(regenEndCell * cells * 10.0 + 0.5)) / 10.0;
        if (maxVin > 0.0 && regenEnd > maxVin - 1.0) {
            regenEnd = maxVin - 1.0;
        }
        // Keeps at least 1 V between start and end, which small packs would not reach by
        // themselves: type 0 with 4 cells gives 16.2 and 16.6 V, so the start moves down to 15.6
        // V.
        regenStart = std::min(regenEnd - 1.0, regenStart);
        mc->updateParamDouble(QStringLiteral("l_battery_regen_cut_start"), regenStart, nullptr);
        mc->updateParamDouble(QStringLiteral("l_battery_regen_cut_end"), regenEnd, nullptr);
        names << QStringLiteral("l_battery_regen_cut_start") << QStringLiteral("l_battery_regen_cut_end");
    }

    const double ah = mc->getParamDouble(QStringLiteral("si_battery_ah"));
    // Charging current is negative, so "less than -ah" means stronger charging than the capacity
    // figure in amps. With 10 Ah, a limit of -20 becomes -10 while -5 stays. A capacity of zero
    // leaves the limit alone.
    if (ah > 0.0 && mc->getParamDouble(QStringLiteral("l_in_current_min")) < -ah) {
        mc->updateParamDouble(QStringLiteral("l_in_current_min"), -ah, nullptr);
        names << QStringLiteral("l_in_current_min");
    }

    return setMcParamsFromCurrentConfigAllCan(kelb, canIds, names);
}

// Resets the board at address -1 first and then each id in canIds, stopping at the first failure.
// Boards already reset stay reset.
bool MultiBoardSetup::resetInputCan(BoardSession *kelb, QList<int> canIds)
{
    if (!kelb) {
        return false;
    }

    CanAddress address(kelb);
    address.to(-1);
    bool result = resetInputOfBoard(kelb);
    if (result) {
        for (const int id : std::as_const(canIds)) {
            address.to(id);
            if (!resetInputOfBoard(kelb)) {
                result = false;
                break;
            }
        }
    }

    // Back on the board addressed before, still ignoring the switch-back
    // until the re-read is done.
    address.restore();
    kelb->ignoreCanChange(true);
    if (isConnectedToHwKelb(kelb)) {
        kelb->commands()->getAppConf();
        if (!waitUpdated(kelb->appConfig())) {
            qWarning() << "Appconf not received";
            result = false;
        }
    }
    kelb->ignoreCanChange(false);
    return result;
}

// Returns true only if the write was acknowledged and the closing re-read arrived. That re-read is
// done after a failed write too, since mcConfig may by then hold the other board's values.
bool MultiBoardSetup::setInvertDirection(BoardSession *kelb, int canId, bool inverted)
{
    if (!kelb) {
        return false;
    }

    CanAddress address(kelb);
    address.to(canId);
    bool written = false;
    if (checkFwCompatibility(kelb)) {
        kelb->commands()->getMcconf();
        if (waitUpdated(kelb->mcConfig())) {
            kelb->mcConfig()->updateParamBool(QStringLiteral("m_invert_direction"), inverted, nullptr);
            // Only the direction changes: the currents go back as the board
            // holds them, so there is nothing for the current check to ask.
            kelb->commands()->setMcconf(false);
            written = waitAck(kelb->commands());
        }
    } else {
        fwVersionsDialog(kelb);
    }

    address.restore();
    kelb->ignoreCanChange(true);
    kelb->commands()->getMcconf();
    const bool read = waitUpdated(kelb->mcConfig());
    kelb->ignoreCanChange(false);
    return written && read;
}

// False is also the answer for a null session and for firmware that is not supported, not just for
// a motor that runs uninverted.
bool MultiBoardSetup::getInvertDirection(BoardSession *kelb, int canId)
{
    if (!kelb) {
        return false;
    }

    CanAddress address(kelb);
    address.to(canId);
    if (!checkFwCompatibility(kelb)) {
        fwVersionsDialog(kelb);
        return false;
    }

    kelb->commands()->getMcconf();
    waitUpdated(kelb->mcConfig());
    // Taken before the re-read below, which replaces mcConfig with the configuration of the board
    // addressed before.
    const bool inverted = kelb->mcConfig()->getParamBool(QStringLiteral("m_invert_direction"));

    address.restore();
    kelb->ignoreCanChange(true);
    kelb->commands()->getMcconf();
    waitUpdated(kelb->mcConfig());
    kelb->ignoreCanChange(false);
    return inverted;
}

// Runs the motor for ms milliseconds and blocks until the end while events go on being handled.
// The text returned is "Ok" for a full run, otherwise the reason it ended early or did not start.
QString MultiBoardSetup::testDirection(BoardSession *kelb, int canId, double duty, int ms,
                                       const std::function<bool()> &stopRequested)
{
    if (!kelb) {
        return QStringLiteral("Kelb disconnected.");
    }

    Commands *commands = kelb->commands();
    commands->disableAppOutput(ms, true);
    EventWaits::sleepWithEventLoop(100);

    CanOverrideScope scope(kelb, canId >= 0, canId);
    if (!checkFwCompatibility(kelb)) {
        fwVersionsDialog(kelb);
        return QStringLiteral("FW not up to date");
    }

    QString result = QStringLiteral("Ok");
    // The ramp reads the time left from this timer, so it is the wait's end.
    QTimer endTimer;
    endTimer.setSingleShot(true);
    endTimer.setTimerType(Qt::PreciseTimer);
    QTimer tickTimer;
    tickTimer.setInterval(40);
    // The wait has no timeout of its own. It ends through endTimer, or through a tick that finds
    // the port closed or a stop requested.
    SignalWait::run(SignalWait::kNoTimeout, [&](SignalWait::Control &control) {
        QObject::connect(&endTimer, &QTimer::timeout, control.context(), [&control]() { control.finish(); });
        QObject::connect(&tickTimer, &QTimer::timeout, control.context(), [&]() {
            if (!kelb->isPortConnected()) {
                result = QStringLiteral("Kelb disconnected.");
                control.fail();
                return;
            }
            if (stopRequested && stopRequested()) {
                result = QStringLiteral("Stopped");
                control.finish();
                return;
            }
            // A coarse timer may report more time left than it was started with,
            // which would briefly drive the motor the wrong way.
            const int elapsed = qBound(0, ms - endTimer.remainingTime(), ms);
            // Duty rises in a straight line for the first half and is then held. With duty 0.1 and
            // ms 2000, the ramp is 0.05 after 500 ms and reaches 0.1 at 1000 ms. Comparing
            // magnitudes below makes the same limit work for a negative duty.
            const double ramp = ms > 0 ? double(elapsed) * 2.0 * duty / double(ms) : duty;
            commands->setDutyCycle(std::fabs(duty) < std::fabs(ramp) ? duty : ramp);
        });
        endTimer.start(ms);
        tickTimer.start();
    });
    tickTimer.stop();

    // Sent while the override is still in force, so that it reaches the board under test; all ways
    // out of the wait pass through here.
    commands->setCurrent(0.0);
    return result;
}
