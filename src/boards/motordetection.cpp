/*
 * Runs motor detection as calls that return only when the board has answered, failed or run out of
 * time. They share one pattern: send through the session's Commands object, wait for the matching
 * signal, and hand back the values it carried or a marker for no answer. The full detection also
 * builds a text report from the session's cached configurations, switching the CAN target from
 * board to board and putting it back afterwards. Its wrapper changes the battery cutoffs around
 * the run and recognises success by the first word of that report.
 */
#include "motordetection.h"

#include "boardsession.h"
#include "commands.h"
#include "configparams.h"
#include "datatypes.h"
#include "eventwaits.h"
#include "multiboardsetup.h"
#include "signalwait.h"

#include <QtCore/QDebug>
#include <QtCore/QHash>
#include <QtCore/QTimer>

#include <cmath>

namespace {

const int kConfWaitMs = 4000;

// Formats the configurations cached in the session and requests nothing, so they must already be
// those of the board to be reported. Values are scaled for reading: 0.015 ohm shows as 15.00 mΩ
// and 0.00005 H as 50.00 µH. A sensor mode outside 0 to 2 leaves its field blank.
QString boardReport(BoardSession *kelb)
{
    ConfigParams *mc = kelb->mcConfig();
    ConfigParams *app = kelb->appConfig();

    QString sensors;
    switch (mc->getParamEnum(QStringLiteral("foc_sensor_mode"))) {
    case 0:
        sensors = QStringLiteral("Sensorless");
        break;
    case 1:
        sensors = QStringLiteral("Encoder");
        break;
    case 2:
        sensors = QStringLiteral("Hall Sensors");
        break;
    default:
        break;
    }

    return QStringLiteral("KELB ID            : %1\n"
                          "Motor current      : %2 A\n"
                          "Motor R            : %3 mΩ\n"
                          "Motor L            : %4 µH\n"
                          "Motor Lq-Ld        : %5 µH\n"
                          "Motor Flux Linkage : %6 mWb\n"
                          "Temp Comp          : %7\n"
                          "Sensors            : %8")
        .arg(app->getParamInt(QStringLiteral("controller_id")))
        .arg(mc->getParamDouble(QStringLiteral("l_current_max")), 0, 'f', 2)
        .arg(mc->getParamDouble(QStringLiteral("foc_motor_r")) * 1e3, 0, 'f', 2)
        .arg(mc->getParamDouble(QStringLiteral("foc_motor_l")) * 1e6, 0, 'f', 2)
        .arg(mc->getParamDouble(QStringLiteral("foc_motor_ld_lq_diff")) * 1e6, 0, 'f', 2)
        .arg(mc->getParamDouble(QStringLiteral("foc_motor_flux_linkage")) * 1e3, 0, 'f', 2)
        .arg(mc->getParamBool(QStringLiteral("foc_temp_comp")) ? QStringLiteral("True") : QStringLiteral("False"))
        .arg(sensors);
}

// The two reads run one after the other, with the motor configuration awaited before the app
// configuration is requested. The result lands in the session's shared objects, replacing those of
// the board read before.
void readConfigs(BoardSession *kelb)
{
    kelb->commands()->getMcconf();
    SignalWait::wait(kelb->mcConfig(), &ConfigParams::updated, kConfWaitMs);
    kelb->commands()->getAppConf();
    SignalWait::wait(kelb->appConfig(), &ConfigParams::updated, kConfWaitMs);
}

}

QString MotorDetection::detectCurrentLimitNote(double current)
{
    // Shows one decimal below 10 A and none from there on: 7.5 appears as 7.5 and 40 as 40.
    return tr("Detection current was held at your %1 A limit and the motor didn't spin up; "
              "raise the limit to detect, then set it back.")
        .arg(current, 0, 'f', current < 10.0 ? 1 : 0);
}

QString MotorDetection::detectResultReason(int result, double currentLimit)
{
    static const QHash<int, QString> reasons = {
        {-100, QStringLiteral("No fault, detection failed for an unknown reason")},
        {-99, QStringLiteral("Over voltage fault, check voltage is below set limit")},
        {-98,
         QStringLiteral("Under voltage fault, check voltage is above set limit. If using a power supply make sure the "
                        "current limit is high enough.")},
        {-97, QStringLiteral("DRV fault, hardware fault occurred. Check there are no shorts")},
        {-96, QStringLiteral("Overcurrent fault, Check there are no shorts and ABS Overcurrent limit is sensible")},
        {-95, QStringLiteral("Mosfet Overtemperature fault, Mosfets overheated, check for shorts. Cool down device")},
        {-94, QStringLiteral("Motor Overtemperature fault, Motor overheated, is the current limit OK?")},
        {-93, QStringLiteral("Gate Driver over voltage, check for hardware failure")},
        {-92, QStringLiteral("Gate Driver under voltage, check for hardware failure")},
        {-91, QStringLiteral("MCU under voltage, check for hardware failure, shorts on outputs")},
        {-90, QStringLiteral("Boot from watchdog reset, software locked up check for firmware corruption")},
        {-89, QStringLiteral("Encoder SPI fault, check encoder connections")},
        {-88,
         QStringLiteral(
             "Encoder SINCOS below min amplitude, check encoder connections and magnet alignment / distance")},
        {-87,
         QStringLiteral(
             "Encoder SINCOS above max amplitude, check encoder connections and magnet alignment / distance")},
        {-86, QStringLiteral("Flash corruption, reflash firmware immediately!")},
        {-85, QStringLiteral("High offset on current sensor 1, check for hardware failure")},
        {-84, QStringLiteral("High offset on current sensor 2, check for hardware failure")},
        {-83, QStringLiteral("High offset on current sensor 3, check for hardware failure")},
        {-82, QStringLiteral("Unbalanced currents, check for hardware failure")},
        {-81, QStringLiteral("BRK, hardware protection triggered, check for shorts or possible hardware failure")},
        {-80, QStringLiteral("Encoder/Resolver: Loss of tracking")},
        {-79, QStringLiteral("Encoder/Resolver: Degradation of signal")},
        {-78, QStringLiteral("Encoder/Resolver: Loss of signal")},
        {-77, QStringLiteral("Flash corruption, App config corrupt, rewrite app config to restore")},
        {-76, QStringLiteral("Flash corruption, Motor config corrupt, rewrite motor config to restore")},
        {-75, QStringLiteral("Encoder no magnet, magnet is too weak or too far from the encoder")},
        {-74, QStringLiteral("Magnet too strong, magnet is too strong or too close to the encoder")},
        {-73, QStringLiteral("Phase filter fault, invalid phase filter readings")},
        {-72, QStringLiteral("Encoder fault, check encoder connections and alignment")},
        {-51, QStringLiteral("CAN detection failed")},
        {-50, QStringLiteral("CAN detection timeout")},
        {-10, QStringLiteral("Flux linkage detection failed")},
        {-1, QStringLiteral("Persistent fault, check realtime data page")},
    };

    // Kept out of the table because its text depends on the limit, while the table is built once
    // and reused.
    if (result == -11) {
        return detectCurrentLimitNote(currentLimit);
    }
    // A code without an entry is shown as its number, so -5 gives the text -5.
    return reasons.value(result, QString::number(result));
}

// Returns a report for the user that starts with Success! or explains the failure, and an empty
// string without a session. Once the app output is disabled the function has no early return, so
// the closing call that pairs with it is reached on every path.
QString MotorDetection::detectAllFoc(BoardSession *kelb, bool detect_can, double max_power_loss, double min_current_in,
                                     double max_current_in, double openloop_rpm, double sl_erpm)
{
    if (!kelb) {
        return QString();
    }

    Commands *commands = kelb->commands();
    QString res;
    // Taken before detection starts, so that a message for result -11 quotes the limit that was in
    // force during the run.
    const double currentLimit = kelb->mcConfig()->getParamDouble(QStringLiteral("l_current_max"));

    commands->disableAppOutput(180000, true);
    EventWaits::sleepWithEventLoop(100);
    commands->detectAllFoc(detect_can, max_power_loss, min_current_in, max_current_in, openloop_rpm, sl_erpm);

    int result = 0;
    QString disconnectReason;
    QTimer connCheck;
    connCheck.setInterval(100);
    // The handlers hold references to local variables, so they are tied to the wait's own context
    // object and not to commands, which lives on after this function.
    const SignalWait::Ending ending = SignalWait::run(180000, [&](SignalWait::Control &control) {
        QObject::connect(commands, &Commands::detectAllFocReceived, control.context(), [&](int r) {
            result = r;
            control.finish();
        });
        // Checks the port ten times a second. Without it a lost connection would go unnoticed
        // until the three minutes are over.
        QObject::connect(&connCheck, &QTimer::timeout, control.context(), [&]() {
            if (!kelb->isPortConnected()) {
                disconnectReason = QStringLiteral("Kelb disconnected during detection.");
                control.fail();
            }
        });
        connCheck.start();
    });
    connCheck.stop();

    if (ending == SignalWait::Ending::TimedOut) {
        res = disconnectReason.isEmpty() ? QStringLiteral("Detection timed out.")
                                         : QStringLiteral("Detection failed. Reason:\n%1").arg(disconnectReason);
    } else if (!disconnectReason.isEmpty()) {
        res = QStringLiteral("Detection failed. Reason:\n%1").arg(disconnectReason);
    } else if (result < 0) {
        res = QStringLiteral("Detection failed. Reason:\n%1").arg(detectResultReason(result, currentLimit));
    } else {
        commands->getAppConf();
        SignalWait::wait(kelb->appConfig(), &ConfigParams::updated, kConfWaitMs);

        QList<int> canDevs;
        if (detect_can) {
            // With CAN forwarding on, the cached configurations describe a board behind the bus.
            // Those are left to the loop below.
            if (!commands->getSendCan()) {
                res = boardReport(kelb);
            }
            canDevs = MultiBoardSetup::scanCanKelbOnly(kelb);
        } else {
            res = boardReport(kelb);
        }

        const bool savedSendCan = commands->getSendCan();
        const int savedCanId = commands->getCanSendId();
        // The loop switches the CAN target purely for reading. This stays set until the original
        // target is back, so the loop has to be left with break and not with return.
        kelb->ignoreCanChange(true);

        if (!canDevs.isEmpty()) {
            res += QStringLiteral("\n\nKelbs on CAN-bus:");
        }
        for (const int id : std::as_const(canDevs)) {
            commands->setSendCan(true, id);
            // One board with unsuitable firmware ends the listing, but the report still counts as
            // a success and keeps the boards already added.
            if (!MultiBoardSetup::checkFwCompatibility(kelb)) {
                kelb->emitMessageDialog(
                    QStringLiteral("FW Versions"),
                    QStringLiteral("All Kelbs must have the latest firmware to perform this operation."), false, false);
                break;
            }
            readConfigs(kelb);
            res += QStringLiteral("\n\n") + boardReport(kelb);
        }

        commands->setSendCan(savedSendCan, savedCanId);
        kelb->ignoreCanChange(false);
        // The loop leaves the last board's configurations in the session, so those of the restored
        // target are loaded again.
        readConfigs(kelb);
        // detectAllFocKeepingCutoffs() looks for this exact beginning, so the two texts have to
        // change together.
        res.prepend(QStringLiteral("Success!\n\n"));
    }

    commands->disableAppOutput(0, true);
    return res;
}

// Puts both battery cutoffs at 6.0 for the run and afterwards sets them from the current
// configuration. If detection or that last step fails, the earlier cutoffs are written back. An
// empty string means that detection never started.
QString MotorDetection::detectAllFocKeepingCutoffs(BoardSession *kelb, QList<int> canIds, bool detect_can,
                                                   double max_power_loss, double min_current_in, double max_current_in,
                                                   double openloop_rpm, double sl_erpm, bool cautious)
{
    if (!kelb) {
        return QString();
    }

    // Read before the cutoffs are changed, as these are the values to return to. They come from
    // the session's current board and go to the whole list of ids.
    const double cutStart = kelb->mcConfig()->getParamDouble(QStringLiteral("l_battery_cut_start"));
    const double cutEnd = kelb->mcConfig()->getParamDouble(QStringLiteral("l_battery_cut_end"));
    if (!MultiBoardSetup::setBatteryCutCan(kelb, canIds, 6.0, 6.0)) {
        return QString();
    }

    const QString res
        = detectAllFoc(kelb, detect_can, max_power_loss, min_current_in, max_current_in, openloop_rpm, sl_erpm);
    // The order matters: new cutoffs are attempted only after a successful detection. If setting
    // them fails, the old ones are restored and the success report is still returned.
    if (res.startsWith(QStringLiteral("Success!"))
        && MultiBoardSetup::setBatteryCutCanFromCurrentConfig(kelb, canIds, cautious)) {
        return res;
    }
    if (!MultiBoardSetup::setBatteryCutCan(kelb, canIds, cutStart, cutEnd)) {
        qWarning() << "Could not restore the battery cutoffs after detection";
    }
    return res;
}

// Gives resistance, inductance and their d-q difference as the board sent them, without the
// microhenry conversion that MotorDetect applies. The list is empty when no answer came within 8
// s, so check its size before indexing.
QList<double> MotorDetection::measureRLBlocking(BoardSession *kelb)
{
    QList<double> res;
    if (!kelb) {
        return res;
    }
    Commands *commands = kelb->commands();
    // The wait reports only whether the signal came, so a second connection picks up its values.
    // It is made before the request leaves, and it is direct so the values are stored during the
    // emission itself.
    const auto conn = QObject::connect(
        commands, &Commands::motorRLReceived, commands,
        [&res](double r, double l, double ld_lq_diff) {
            res = {r, l, ld_lq_diff};
        },
        Qt::DirectConnection);
    commands->measureRL();
    SignalWait::wait(commands, &Commands::motorRLReceived, 8000);
    // The lambda refers to a local variable while its context object outlives this call; left
    // connected, a later answer would write to a dead stack frame.
    QObject::disconnect(conn);
    return res;
}

// Returns -1.0 without a session or when no answer arrives within 12 s. Otherwise the figure is
// passed on unchecked, so a run in which the motor failed to spin can give zero.
double MotorDetection::measureLinkageOpenloopBlocking(BoardSession *kelb, double current, double erpm_per_sec,
                                                      double low_duty, double resistance, double inductance)
{
    double res = -1.0;
    if (!kelb) {
        return res;
    }
    Commands *commands = kelb->commands();
    const auto conn = QObject::connect(
        commands, &Commands::motorLinkageReceived, commands, [&res](double flux) { res = flux; }, Qt::DirectConnection);
    commands->measureLinkageOpenloop(current, erpm_per_sec, low_duty, resistance, inductance);
    SignalWait::wait(commands, &Commands::motorLinkageReceived, 12000);
    QObject::disconnect(conn);
    return res;
}

// The first element is the board's result code and the table follows, so a code of 0 with eight
// entries makes a list of nine. A list holding just -10 stands for no session or no answer, and
// the code has to be checked before the table is used.
QList<int> MotorDetection::measureHallFocBlocking(BoardSession *kelb, double current)
{
    QList<int> res;
    if (!kelb) {
        return {-10};
    }
    Commands *commands = kelb->commands();
    const auto conn = QObject::connect(
        commands, &Commands::focHallTableReceived, commands,
        [&res](QList<int> table, int code) { res = QList<int>{code} + table; }, Qt::DirectConnection);
    commands->measureHallFoc(current);
    const bool ok = SignalWait::wait(commands, &Commands::focHallTableReceived, 25000);
    QObject::disconnect(conn);
    if (!ok) {
        res.append(-10);
    }
    return res;
}

// Without a session or an answer the result comes back as it was default constructed; no separate
// sign of a timeout is given.
ENCODER_DETECT_RES MotorDetection::measureEncoderBlocking(BoardSession *kelb, double current)
{
    ENCODER_DETECT_RES res;
    if (!kelb) {
        return res;
    }
    Commands *commands = kelb->commands();
    const auto conn = QObject::connect(
        commands, &Commands::encoderParamReceived, commands, [&res](ENCODER_DETECT_RES rx) { res = rx; },
        Qt::DirectConnection);
    commands->measureEncoder(current);
    SignalWait::wait(commands, &Commands::encoderParamReceived, 50000);
    QObject::disconnect(conn);
    return res;
}

// Polls the speed until it is at or below the threshold in either direction, and returns false
// once the time is up. With a threshold of 100, readings of 800, no answer and 60 end the wait at
// the third.
bool MotorDetection::waitMotorStop(BoardSession *kelb, double erpmTres, int timeoutMs)
{
    if (!kelb) {
        return false;
    }
    // A read that got no answer leaves the speed at zero; that says nothing
    // about the motor, so only answered reads can end the wait.
    bool answered = false;
    const auto conn = QObject::connect(
        kelb->commands(), &Commands::valuesReceived, kelb->commands(),
        [&answered](MC_VALUES, uint) { answered = true; }, Qt::DirectConnection);
    QTimer timeout;
    timeout.setSingleShot(true);
    timeout.start(timeoutMs);
    MC_VALUES values = MultiBoardSetup::getMcValuesBlocking(kelb);
    while (timeout.isActive() && (!answered || std::fabs(values.rpm) > erpmTres)) {
        // Cleared before each new read, or an earlier answer would vouch for a read that got none.
        answered = false;
        values = MultiBoardSetup::getMcValuesBlocking(kelb);
        EventWaits::sleepWithEventLoop(100);
    }
    QObject::disconnect(conn);
    // The single-shot timer doubles as the result: still active means that the loop ended because
    // of the speed and not the deadline.
    return timeout.isActive();
}
