/*
 * Measures a motor one step at a time by sending a command through the session's Commands object
 * and taking the answer in a slot, then turns the figures into configuration values and writes
 * them. mRunning names the step in progress: the start methods refuse while it is set, and the
 * answer slots drop what does not match it. Requests go out under a temporary CAN override that
 * has to be lifted afterwards. Flux measurement needs resistance and inductance first, and writing
 * needs those plus a flux linkage. Waiting for a configuration lets other calls run, so the board
 * pointer is tested again afterwards.
 */
#include "motordetect.h"

#include "boardsession.h"
#include "commands.h"
#include "configparams.h"
#include "configwritecheck.h"
#include "motordetection.h"
#include "signalwait.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QTimer>

#include <algorithm>
#include <cmath>

namespace {

const int kDetectConfWaitMs = 4000;
const int kDetectTickMs = 50;
// At 50 ms a tick, a duty step ramps for 20 ticks (1 s) and ends at tick 60 (3 s), which leaves
// about 2 s of steady duty for samples.
const int kDetectRampTicks = 20;
const int kDetectDutyTicks = 60;
const int kDetectNoAnswerTicks = 40;
const int kDetectStopTicks = 5;
// The sample count has to exceed this, so a duty step needs at least ten usable samples.
const int kDetectMinSamples = 9;
const int kDetectFluxRuns = 3;
const int kDetectFluxPauseMs = 500;
// Compared as a whole string with the acknowledgement in write(), so a different wording leaves
// that wait to run out.
const QString kDetectMcWriteAck = QStringLiteral("Motor config write OK");

// Recognises a motor configuration request among outgoing packets, sent directly or wrapped for a
// board on the CAN bus. In the wrapped form the inner command sits at byte 2, so a shorter packet
// cannot match.
bool detectIsMcconfRead(const QByteArray &data)
{
    if (data.isEmpty()) {
        return false;
    }
    if (quint8(data.at(0)) == COMM_FORWARD_CAN) {
        return data.size() >= 3 && quint8(data.at(2)) == COMM_GET_MCCONF;
    }
    return quint8(data.at(0)) == COMM_GET_MCCONF;
}

// Works on its own copy, so the caller's list keeps its order. The list must not be empty. With an
// even count the upper of the two middle values is taken: {1, 2, 3, 4} gives 3.
double detectMedian(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

}

MotorDetect::MotorDetect(QObject *parent)
    : QObject(parent)
{
}

MotorDetect::~MotorDetect()
{
    // A motor left running by a page that went away would keep turning.
    cancel();
}

void MotorDetect::setKelb(BoardSession *kelb)
{
    // Without this the slots would go on taking answers from the previous board, and setting the
    // same board twice would run them twice for one answer.
    if (mKelb) {
        disconnect(mKelb->commands(), nullptr, this, nullptr);
    }
    mKelb = kelb;
    if (!mKelb) {
        return;
    }
    Commands *commands = mKelb->commands();
    connect(commands, &Commands::motorRLReceived, this, &MotorDetect::onMotorRL);
    connect(commands, &Commands::motorLinkageReceived, this, &MotorDetect::onLinkage);
    connect(commands, &Commands::valuesReceived, this, &MotorDetect::onValues);
    connect(commands, &Commands::focHallTableReceived, this, &MotorDetect::onHallTable);
}

void MotorDetect::setTarget(int canId)
{
    // The cached current limits belong to one controller, so a different target has to be read
    // afresh.
    if (canId != mTarget) {
        mLimitsRead = false;
    }
    mTarget = canId;
}

// Solves loss = 1.5 * R * I² for the current. With 60 W and 0.025 ohm that is sqrt(60 / 0.025 /
// 1.5) = 40 A. Zero means not known yet, because the loss or the resistance is missing, and
// callers test for it.
double MotorDetect::currentMax() const
{
    if (mMaxPowerLoss <= 0.0 || mResistance < 1e-10) {
        return 0.0;
    }
    return std::sqrt(mMaxPowerLoss / mResistance / 1.5);
}

// Detection runs well below the thermal maximum: 40 A gives 16 A. Without a known maximum the
// fixed fluxCurrent() stands in.
double MotorDetect::fluxCurrentFor() const
{
    const double max = currentMax();
    return max > 0.0 ? max / 2.5 : fluxCurrent();
}

void MotorDetect::setMaxPowerLoss(double watts)
{
    if (watts == mMaxPowerLoss) {
        return;
    }
    // A negative loss becomes zero, which currentMax() treats as not set.
    mMaxPowerLoss = std::max(watts, 0.0);
    emit maxPowerLossChanged();
}

bool MotorDetect::mayStart() const
{
    return mKelb && mKelb->isPortConnected() && mRunning.isEmpty();
}

// A negative target means the connected board itself, so -1 passes (false, 0), while 5 passes
// (true, 5). An id of 0 is still a CAN target and turns the override on.
void MotorDetect::overrideTarget()
{
    mKelb->canTmpOverride(mTarget >= 0, mTarget > 0 ? mTarget : 0);
}

// The state is cleared and the override lifted before the signal goes out, so a slot on stepDone
// may start the next step at once.
void MotorDetect::endStep(const QString &step, bool ok, const QString &error)
{
    mRunning.clear();
    if (mKelb) {
        mKelb->canTmpOverrideEnd();
    }
    emit stepDone(step, ok, ok ? QString() : error);
}

bool MotorDetect::measureRL()
{
    if (!mayStart()) {
        return false;
    }
    mStepSerial++;
    // Set before the request leaves, since onMotorRL ignores an answer while another step name, or
    // none, is held here.
    mRunning = QStringLiteral("rl");
    overrideTarget();
    mKelb->commands()->measureRL();
    return true;
}

void MotorDetect::onMotorRL(double r, double l, double ld_lq_diff)
{
    if (mRunning != QLatin1String("rl")) {
        return;
    }
    // Zero or negative figures count as a failed measurement. The check comes before the members
    // are touched, so earlier good values survive a failure.
    if (r < 1e-10 || l < 1e-10) {
        endStep(QStringLiteral("rl"), false, tr("The measurement failed: is the motor connected?"));
        return;
    }
    mResistance = r;
    // The answer carries inductances in microhenries and the members hold henries: 50 becomes
    // 0.00005. The resistance is kept as received.
    mInductance = l * 1e-6;
    mLdLqDiff = ld_lq_diff * 1e-6;
    endStep(QStringLiteral("rl"), true, QString());
}

// Fills the session's motor configuration from the target and returns true only if a request left
// during the attempt that saw the update. Attempts share one time budget. The CAN override is
// still in place on return, so the caller has to end it or carry on with a step that will.
bool MotorDetect::readTargetMcconf(int timeoutMs)
{
    // A read already on its way (from a page, for another board) holds the
    // request back, and its answer would pass for the target's: wait it
    // out and ask again, until the target's own request has left.
    Commands *commands = mKelb->commands();
    ConfigParams *mc = mKelb->mcConfig();
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < timeoutMs) {
        bool sent = false;
        // Watches the packets as they leave. The connection is direct because the signal passes
        // its data by reference and the flag must be set before the wait is judged.
        const auto watch = connect(
            commands, &Commands::dataToSend, this,
            [&sent](QByteArray &data) {
                if (detectIsMcconfRead(data)) {
                    sent = true;
                }
            },
            Qt::DirectConnection);
        const bool updated
            = SignalWait::wait(mc, &ConfigParams::updated, int(timeoutMs - clock.elapsed()), [this, commands]() {
                  overrideTarget();
                  commands->getMcconf();
              });
        disconnect(watch);
        // The session can be destroyed while the wait runs; the QPointer is then null and nothing
        // reached through it may be used.
        if (!mKelb) {
            return false;
        }
        if (sent) {
            return updated;
        }
        // An update without a request of this attempt belonged to another read, so the loop asks
        // again. No update at all means the time is used up.
        if (!updated) {
            return false;
        }
    }
    return false;
}

// Reads the target's limits once and keeps them until the target changes. They have to be the
// values from before applyResults() lowers them, as they serve as the cap there.
bool MotorDetect::readLimits()
{
    if (mLimitsRead) {
        return true;
    }
    if (!readTargetMcconf(kDetectConfWaitMs)) {
        return false;
    }
    ConfigParams *mc = mKelb->mcConfig();
    mConfiguredMax = mc->getParamDouble(QStringLiteral("l_current_max"));
    mConfiguredMin = mc->getParamDouble(QStringLiteral("l_current_min"));
    mLimitsRead = true;
    return true;
}

// Starts three open-loop runs. A positive current is used as given; zero or less picks one from
// the loss limit and caps it at the controller's own maximum. May wait for a configuration read
// before it returns.
bool MotorDetect::measureFlux(double current)
{
    if (!mayStart() || mResistance < 1e-10 || mInductance < 1e-10) {
        return false;
    }
    mStepSerial++;
    const int serial = mStepSerial;
    mCurrentHeld = false;
    mFluxMeasureCurrent = current;
    if (current <= 0.0) {
        mFluxMeasureCurrent = fluxCurrentFor();
        if (currentMax() > 0.0) {
            const bool read = readLimits();
            // The wait let other calls run: one of them may have started a
            // step, cancelled or taken the board away.
            if (!mKelb || !mRunning.isEmpty() || serial != mStepSerial) {
                // The override is lifted only when no step is running. A step started during the
                // wait depends on it and lifts it when it ends.
                if (mKelb && mRunning.isEmpty()) {
                    mKelb->canTmpOverrideEnd();
                }
                return false;
            }
            // With 16 A wanted and a 10 A limit, 10 A is used, and the flag makes a failed spin-up
            // name the limit as the likely cause.
            if (read && mFluxMeasureCurrent > mConfiguredMax) {
                mFluxMeasureCurrent = mConfiguredMax;
                mCurrentHeld = true;
            }
        }
    }
    mRunning = QStringLiteral("flux");
    mFluxRuns.clear();
    sendFluxRequest();
    return true;
}

void MotorDetect::sendFluxRequest()
{
    overrideTarget();
    mKelb->commands()->measureLinkageOpenloop(mFluxMeasureCurrent, 2000.0, 0.3, mResistance, mInductance);
}

void MotorDetect::onLinkage(double flux_linkage)
{
    if (mRunning != QLatin1String("flux")) {
        return;
    }
    // One failed run ends the whole step, even after good ones, and leaves the previous flux
    // linkage in place.
    if (flux_linkage < 1e-10) {
        endStep(QStringLiteral("flux"), false,
                mCurrentHeld ? MotorDetection::detectCurrentLimitNote(mConfiguredMax)
                             : tr("The measurement failed: the motor did not spin up"));
        return;
    }
    mFluxRuns.append(flux_linkage);
    if (mFluxRuns.size() >= kDetectFluxRuns) {
        // The median of three keeps a single stray run from shifting the result: 4.9, 5.0 and 7.0
        // give 5.0, where a mean would give 5.6.
        mFluxLinkage = detectMedian(mFluxRuns);
        endStep(QStringLiteral("flux"), true, QString());
        return;
    }
    // The step may be cancelled and a new flux step started within the pause. The name alone would
    // then match, so the serial is compared as well.
    const int serial = mStepSerial;
    QTimer::singleShot(kDetectFluxPauseMs, this, [this, serial]() {
        if (mKelb && serial == mStepSerial && mRunning == QLatin1String("flux")) {
            sendFluxRequest();
        }
    });
}

bool MotorDetect::measureHalls(double current)
{
    if (!mayStart()) {
        return false;
    }
    mStepSerial++;
    mRunning = QStringLiteral("halls");
    overrideTarget();
    mKelb->commands()->measureHallFoc(current);
    return true;
}

void MotorDetect::onHallTable(QList<int> hall_table, int res)
{
    if (mRunning != QLatin1String("halls")) {
        return;
    }
    if (res != 0) {
        // The old table is left as it is; this flag is what keeps applyResults() from writing it.
        mHallFound = false;
        endStep(QStringLiteral("halls"), false,
                tr("The halls were not found: with a sensorless motor that is expected; otherwise check the hall "
                   "plug"));
        return;
    }
    mHallTable = hall_table;
    mHallFound = true;
    endStep(QStringLiteral("halls"), true, QString());
}

// Starts the duty-controlled measurement, which the timer then drives through three duties. The
// first reading supplies the bus voltage the duties depend on. The negated comparison also turns
// away a rated voltage that is not a number.
bool MotorDetect::measureFluxUnderControl(double ratedVolts)
{
    if (!mayStart() || mResistance < 1e-10 || !(ratedVolts > 0.0) || mInductance < 1e-10) {
        return false;
    }
    if (!mControlTimer) {
        mControlTimer = new QTimer(this);
        mControlTimer->setInterval(kDetectTickMs);
        connect(mControlTimer, &QTimer::timeout, this, &MotorDetect::onControlTick);
    }
    mStepSerial++;
    mRunning = QStringLiteral("fluxControl");
    mRatedVolts = ratedVolts;
    mControlDuties.clear();
    mControlPoints.clear();
    mSamples.clear();
    mDutyIndex = 0;
    mTick = 0;
    mStopCountdown = 0;
    // Zero makes derived() fall back on the open-loop figure until this measurement has succeeded.
    mFluxControl = 0.0;
    mControlError.clear();
    overrideTarget();
    mKelb->commands()->getValues();
    mControlTimer->start();
    return true;
}

void MotorDetect::onValues(MC_VALUES values, unsigned int)
{
    // Once stopping, only the zero-current ticks remain.
    if (mRunning != QLatin1String("fluxControl") || mStopCountdown > 0) {
        return;
    }
    if (values.fault_code != FAULT_CODE_NONE) {
        finishControl(tr("The controller stopped with %1").arg(values.fault_str));
        return;
    }
    if (mControlDuties.isEmpty()) {
        // Written as a negation so that a reading that is not a number fails too; the voltage is a
        // divisor just below.
        if (!(values.v_in >= 1.0)) {
            finishControl(tr("No bus voltage reading"));
            return;
        }
        // Aims at half the rated voltage, but at most 0.3 duty. For 24 V rated on a 48 V bus m is
        // 0.25, giving duties of 0.125, 0.1875 and 0.25; 36 V would give 0.375 and is held at 0.3.
        const double m = std::min(0.3, mRatedVolts * 0.5 / values.v_in);
        mControlDuties = {0.5 * m, 0.75 * m, m};
        // Until now the ticks counted the wait for a first answer; from here they time the ramp.
        mTick = 0;
        return;
    }
    // Readings taken during the ramp are left out, and so are those below 100 rad/s (about 955
    // ERPM), where dividing by the speed would magnify small voltage errors.
    if (mTick > kDetectRampTicks) {
        const double omega = values.rpm * 2.0 * M_PI / 60.0;
        if (std::fabs(omega) > 100.0) {
            // The q-axis voltage equation solved for flux linkage. With vq = 6 V, iq = 5 A, R =
            // 0.02 ohm, id = 0 and 1000 rad/s it gives (6 - 0.1) / 1000 = 0.0059 Wb.
            const double sample
                = std::fabs((values.vq - values.iq * mResistance - mInductance * omega * values.id) / omega);
            if (std::isfinite(sample)) {
                mSamples.append(sample);
                mSampleSpeed = std::fabs(values.rpm);
            }
        }
    }
}

void MotorDetect::onControlTick()
{
    if (mRunning != QLatin1String("fluxControl") || !mKelb) {
        return;
    }
    overrideTarget();
    Commands *commands = mKelb->commands();
    if (!mKelb->isPortConnected()) {
        mControlError = tr("The connection was lost");
        mStopCountdown = kDetectStopTicks;
        return;
    }
    // Stopping comes before the duty branch, because after the last duty mDutyIndex is one past
    // the end of the list. Zero current is sent on five ticks before the step is reported as done.
    if (mStopCountdown > 0) {
        commands->setCurrent(0.0);
        mStopCountdown--;
        if (mStopCountdown == 0) {
            mControlTimer->stop();
            endStep(QStringLiteral("fluxControl"), mControlError.isEmpty(), mControlError);
        }
        return;
    }
    if (!mControlDuties.isEmpty()) {
        const double target = mControlDuties.at(mDutyIndex);
        // The ramp starts from the duty already reached, not from zero. Going from 0.125 to
        // 0.1875, tick 10 of 20 commands 0.15625.
        const double previous = mDutyIndex > 0 ? mControlDuties.at(mDutyIndex - 1) : 0.0;
        mTick++;
        const double duty
            = mTick <= kDetectRampTicks ? previous + mTick * (target - previous) / kDetectRampTicks : target;
        commands->setDutyCycle(duty);
        commands->getValues();
        if (mTick < kDetectDutyTicks) {
            return;
        }
        if (mSamples.size() > kDetectMinSamples) {
            mControlPoints.append({mSampleSpeed, detectMedian(mSamples)});
            mSamples.clear();
            mTick = 0;
            mDutyIndex++;
            if (mDutyIndex >= mControlDuties.size()) {
                double sx = 0.0;
                double sy = 0.0;
                double sxx = 0.0;
                double sxy = 0.0;
                for (const auto &p : std::as_const(mControlPoints)) {
                    sx += p.first;
                    sy += p.second;
                    sxx += p.first * p.first;
                    sxy += p.first * p.second;
                }
                const double n = mControlPoints.size();
                const double d = n * sxx - sx * sx;
                // Fits a line through flux linkage over speed and takes its value at zero speed,
                // removing errors that grow with speed. Points of 5.1, 5.2 and 5.3 mWb at 1000,
                // 2000 and 3000 ERPM give 5.0. If the speeds coincide no line can be fitted, and
                // the mean is used.
                mFluxControl = std::fabs(d) > 1e-12 ? (sy * sxx - sxy * sx) / d : sy / n;
                finishControl(QString());
            }
        } else {
            finishControl(tr("The motor did not run steadily at %1 duty").arg(target, 0, 'f', 3));
        }
        return;
    }
    // No duties yet means no first reading. It is asked for on 40 ticks, about 2 s, before the
    // step gives up.
    const int before = mTick;
    mTick++;
    if (before < kDetectNoAnswerTicks) {
        commands->getValues();
    } else {
        finishControl(tr("No answer from the controller"));
    }
}

// Only begins the stop; the ticks send zero current and then end the step, so the timer has to be
// running. An empty error marks success.
void MotorDetect::finishControl(const QString &error)
{
    mControlError = error;
    mStopCountdown = kDetectStopTicks;
    if (!mControlTimer->isActive()) {
        mControlTimer->start();
    }
}

// Stops without emitting stepDone. The serial is bumped even with no step running, because
// measureFlux() may be waiting for the limits at that moment and must not go on.
void MotorDetect::cancel()
{
    const bool wasRunning = !mRunning.isEmpty();
    mStepSerial++;
    if (wasRunning && mKelb) {
        // Whatever the step, the motor is released: a measurement the board
        // still runs must not go on once the user said stop.
        overrideTarget();
        mKelb->commands()->setCurrent(0.0);
    }
    if (mControlTimer) {
        mControlTimer->stop();
    }
    mRunning.clear();
    mStopCountdown = 0;
    if (wasRunning && mKelb) {
        mKelb->canTmpOverrideEnd();
    }
}

// Spread of the runs relative to their median: 4.8, 5.0 and 5.4 give 0.6 / 5.0 = 0.12, which
// results() reports as scattered.
double MotorDetect::fluxSpread() const
{
    if (mFluxRuns.size() < 2 || mFluxLinkage < 1e-10) {
        return 0.0;
    }
    const auto [lo, hi] = std::minmax_element(mFluxRuns.cbegin(), mFluxRuns.cend());
    return (*hi - *lo) / mFluxLinkage;
}

QVariantMap MotorDetect::results() const
{
    QVariantList points;
    for (const auto &p : mControlPoints) {
        points.append(QVariantMap{{QStringLiteral("erpm"), p.first}, {QStringLiteral("fluxLinkage"), p.second}});
    }
    QVariantList duties;
    for (double d : mControlDuties) {
        duties.append(d);
    }
    QVariantList runs;
    for (double r : mFluxRuns) {
        runs.append(r);
    }
    QVariantList table;
    for (int v : mHallTable) {
        table.append(v);
    }
    const double spread = fluxSpread();
    return {{QStringLiteral("r"), mResistance},
            {QStringLiteral("l"), mInductance},
            {QStringLiteral("ldLqDiff"), mLdLqDiff},
            {QStringLiteral("fluxLinkage"), mFluxLinkage},
            {QStringLiteral("fluxControl"), mFluxControl},
            {QStringLiteral("fluxControlPoints"), points},
            {QStringLiteral("fluxControlDuties"), duties},
            {QStringLiteral("fluxRuns"), runs},
            {QStringLiteral("fluxSpread"), spread},
            {QStringLiteral("fluxScattered"), spread > 0.1},
            {QStringLiteral("hallTable"), table},
            {QStringLiteral("hallOk"), mHallFound}};
}

// Holds only what can be computed so far, and the write methods test for the missing keys. With a
// 500 µs time constant the bandwidth is 2000, so 50 µH gives kp 0.1 and 0.02 ohm gives ki 40.
QVariantMap MotorDetect::derived() const
{
    QVariantMap m;
    const double bandwidth = 1e6 / timeConstantUs();
    if (mResistance > 1e-10 && mInductance > 1e-10) {
        m.insert(QStringLiteral("kp"), mInductance * bandwidth);
        m.insert(QStringLiteral("ki"), mResistance * bandwidth);
        m.insert(QStringLiteral("bandwidth"), bandwidth);
    }
    // The figure measured under control takes precedence over the open-loop one when both exist.
    const double lambda = mFluxControl > 1e-10 ? mFluxControl : mFluxLinkage;
    if (lambda > 1e-10) {
        m.insert(QStringLiteral("observerGain"), 0.001 / (lambda * lambda));
        m.insert(QStringLiteral("fluxLinkage"), lambda);
    }
    const double max = currentMax();
    if (max > 0.0) {
        m.insert(QStringLiteral("currentMax"), max);
        m.insert(QStringLiteral("fluxCurrent"), fluxCurrentFor());
        if (mLimitsRead && mConfiguredMax < max) {
            m.insert(QStringLiteral("currentKept"), mConfiguredMax);
        }
    }
    return m;
}

double MotorDetect::fluxFromKv(double kv, int polePairs)
{
    if (kv <= 0.0 || polePairs <= 0) {
        // compare() treats an expected value of zero as no figure at all.
        return 0.0;
    }
    return 57.0 / (polePairs * kv * 1.5 * M_PI * 2.0);
}

// The tolerance is a fraction, not a percentage. Measured 0.012 against 0.010 is off by 0.2 and
// reads as 20% above, failing a tolerance of 0.1. Without an expected figure the result is ok but
// marked as not known.
QVariantMap MotorDetect::compare(const QString &what, double measured, double expected, double tolerance)
{
    if (!(expected > 0.0)) {
        return {{QStringLiteral("ok"), true},
                {QStringLiteral("known"), false},
                {QStringLiteral("text"), tr("%1: no figure in the motor part to compare with").arg(what)}};
    }
    const double off = (measured - expected) / expected;
    const int p = int(std::round(std::fabs(off) * 100.0));
    const bool ok = std::fabs(off) <= tolerance;
    const QString text = ok ? tr("%1 is within %2% of the motor part's figure").arg(what).arg(p)
                            : tr("%1 is %2% %3 the motor part's figure: check the wiring and the part before "
                                 "writing it")
                                  .arg(what)
                                  .arg(p)
                                  .arg(off > 0.0 ? tr("above") : tr("below"));
    return {{QStringLiteral("ok"), ok},
            {QStringLiteral("known"), true},
            {QStringLiteral("off"), off},
            {QStringLiteral("text"), text}};
}

// Changes only the given object and sends nothing, which lets writeQuestion() use it on a copy.
// The map must hold the kp, ki and flux keys, since a missing one would be stored as zero.
void MotorDetect::applyResults(ConfigParams *mc, const QVariantMap &d)
{
    mc->updateParamDouble(QStringLiteral("foc_motor_r"), mResistance);
    mc->updateParamDouble(QStringLiteral("foc_motor_l"), mInductance);
    mc->updateParamDouble(QStringLiteral("foc_motor_ld_lq_diff"), mLdLqDiff);
    mc->updateParamDouble(QStringLiteral("foc_motor_flux_linkage"), d.value(QStringLiteral("fluxLinkage")).toDouble());
    mc->updateParamDouble(QStringLiteral("foc_current_kp"), d.value(QStringLiteral("kp")).toDouble());
    mc->updateParamDouble(QStringLiteral("foc_current_ki"), d.value(QStringLiteral("ki")).toDouble());
    mc->updateParamDouble(QStringLiteral("foc_observer_gain"),
                          d.value(QStringLiteral("observerGain")).toDouble() * 1000000.0);
    // Captured before the limits are overwritten below. Otherwise a second write would take the
    // lowered values for the controller's own.
    if (!mLimitsRead) {
        mConfiguredMax = mc->getParamDouble(QStringLiteral("l_current_max"));
        mConfiguredMin = mc->getParamDouble(QStringLiteral("l_current_min"));
        mLimitsRead = true;
    }
    const double max = currentMax();
    if (max > 0.0) {
        // The limits can shrink but not grow past what was configured. With a 40 A maximum, 60 and
        // -60 become 40 and -40, while 30 and -30 stay.
        mc->updateParamDouble(QStringLiteral("l_current_max"), std::min(max, mConfiguredMax));
        mc->updateParamDouble(QStringLiteral("l_current_min"), std::max(-max, mConfiguredMin));
    }
    if (mHallFound && mHallTable.size() == 8) {
        for (int i = 0; i < 8; i++) {
            mc->updateParamInt(QStringLiteral("foc_hall_table__%1").arg(i), mHallTable.at(i));
        }
    }
}

QString MotorDetect::writeQuestion()
{
    if (!mKelb || !mKelb->isPortConnected()) {
        return QString();
    }
    const QVariantMap d = derived();
    if (!d.contains(QStringLiteral("kp")) || !d.contains(QStringLiteral("observerGain"))) {
        return QString();
    }
    // The currents written are the ones detection measured with, capped by
    // what the controller held, and the controller's absolute maximum may
    // still not cover them; read from the target itself, as the write reads.
    if (!readTargetMcconf(kDetectConfWaitMs)) {
        if (mKelb) {
            mKelb->canTmpOverrideEnd();
            mKelb->commands()->getMcconf();
        }
        return QString();
    }
    // A copy takes the planned values, so asking leaves the session's configuration free of values
    // nobody has agreed to write.
    ConfigParams planned;
    planned = *mKelb->mcConfig();
    applyResults(&planned, d);
    mKelb->canTmpOverrideEnd();
    // The session's configuration now holds the target's values; with the override ended, this
    // asks for those of the board normally addressed.
    mKelb->commands()->getMcconf();
    return ConfigWriteCheck::question(planned);
}

// Returns an empty string on success and otherwise a message for the user. The configuration is
// read from the target first, so parameters that detection does not touch go back with the
// target's own values.
QString MotorDetect::write()
{
    if (!mKelb || !mKelb->isPortConnected()) {
        return tr("Not connected to a controller");
    }
    const QVariantMap d = derived();
    if (!d.contains(QStringLiteral("kp")) || !d.contains(QStringLiteral("observerGain"))) {
        return tr("Measure the resistance, inductance and flux linkage first");
    }
    if (!readTargetMcconf(kDetectConfWaitMs)) {
        if (mKelb) {
            mKelb->canTmpOverrideEnd();
        }
        return tr("Could not read the controller's configuration");
    }
    applyResults(mKelb->mcConfig(), d);

    // Only the motor configuration's own acknowledgement confirms the write.
    Commands *commands = mKelb->commands();
    const bool acked = SignalWait::waitFor(
        commands, &Commands::ackReceived, kDetectConfWaitMs,
        [](const QString &ack) { return ack == kDetectMcWriteAck; },
        [this, commands]() {
            overrideTarget();
            commands->setMcconf(false);
        });
    if (!mKelb) {
        return tr("The controller did not confirm the write");
    }
    mKelb->canTmpOverrideEnd();
    mKelb->commands()->getMcconf();
    return acked ? QString() : tr("The controller did not confirm the write");
}
