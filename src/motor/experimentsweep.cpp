/*
 * Steps a motor setpoint through a range on a timer and records the replies that come back.
 * Starting a run only sets the mode, the start time and an empty recording; the next tick sends
 * the first command. A sweeping tick asks the board for values, derives the setpoint from the
 * elapsed time and sends it. Replies arrive separately in valuesReceived and are stamped on the
 * same clock. A run ends in Idle with zero current, or passes into holding a final speed.
 */
#include "experimentsweep.h"

#include "boardsession.h"
#include "commands.h"
#include "powermeterlink.h"

#include <QtCore/QTimer>

#include <cmath>
#include <limits>

namespace {

// A sweep whose number of steps or duration is not a positive finite number
// has nothing sound to send.
bool usable(const ExperimentSweep::Range &r)
{
    // The span is checked as well as its ends, because two finite ends can be too far apart:
    // -1e308 to 1e308 overflows to infinity.
    return std::isfinite(r.from) && std::isfinite(r.to) && std::isfinite(r.step) && std::isfinite(r.stepTime)
        && r.step > 0 && r.stepTime > 0 && r.from != r.to && std::isfinite(r.to - r.from);
}

// ERPM as the protocol carries it, truncated toward zero; false when the
// value has no int form.
bool toRpm(double value, int &rpm)
{
    // Converting a double outside the int range is undefined. The limits lie one beyond it because
    // truncation still brings 2147483647.9 down to 2147483647.
    if (!std::isfinite(value) || value <= double(std::numeric_limits<int>::min()) - 1.0
        || value >= double(std::numeric_limits<int>::max()) + 1.0) {
        return false;
    }
    rpm = int(value);
    return true;
}

} // namespace

ExperimentSweep::ExperimentSweep(QObject *parent)
    : QObject(parent)
{
    mMonotonic.start();
    mClock = [this] { return mMonotonic.elapsed(); };

    mTimer = new QTimer(this);
    mTimer->setInterval(kDefaultIntervalMs);
    connect(mTimer, &QTimer::timeout, this, &ExperimentSweep::tick);
    mTimer->start();
}

ExperimentSweep::~ExperimentSweep()
{
    if (mMode != Idle && linkOpen()) {
        mKelb->commands()->setCurrent(0);
    }
}

void ExperimentSweep::setKelb(BoardSession *kelb)
{
    // Without this, replies from the previous board would still be recorded beside those of the
    // new one.
    disconnect(mValuesConn);
    disconnect(mPortConn);
    mKelb = kelb;
    if (kelb) {
        mValuesConn = connect(kelb->commands(), &Commands::valuesReceived, this, &ExperimentSweep::valuesReceived);
        mPortConn = connect(kelb, &BoardSession::portConnectedChanged, this, &ExperimentSweep::onPortConnectedChanged);
    }
}

void ExperimentSweep::setPowerMeter(PowerMeterLink *meter)
{
    mMeter = meter;
}

void ExperimentSweep::setClock(Clock clock)
{
    mClock = std::move(clock);
    // Times from two clocks cannot be subtracted, so the start is taken again from the new one.
    mSweepStartMs = mClock();
}

void ExperimentSweep::setSettings(const Settings &settings)
{
    mSettings = settings;
}

ExperimentSweep::Settings ExperimentSweep::settings() const
{
    return mSettings;
}

ExperimentSweep::Mode ExperimentSweep::mode() const
{
    return mMode;
}

const ExperimentSamples &ExperimentSweep::samples() const
{
    return mSamples;
}

ExperimentSamples &ExperimentSweep::samples()
{
    return mSamples;
}

QTimer *ExperimentSweep::sampleTimer() const
{
    return mTimer;
}

void ExperimentSweep::setSampleInterval(int ms)
{
    mTimer->setInterval(ms);
}

void ExperimentSweep::runDuty()
{
    run(DutySweep);
}

void ExperimentSweep::runCurrent()
{
    run(CurrentSweep);
}

void ExperimentSweep::runRpm()
{
    run(RpmSweep);
}

void ExperimentSweep::run(Mode mode)
{
    // Starting the mode that is already running emits no modeChanged, but still restarts the time
    // and the recording.
    setMode(mode);
    mSweepStartMs = mClock();
    mSamples.clear();
    emit samplesCleared();
}

void ExperimentSweep::stop()
{
    if (mKelb) {
        mKelb->commands()->setCurrent(0);
    }
    setMode(Idle);
    emit progressChanged(100);
}

void ExperimentSweep::setMode(Mode mode)
{
    if (mMode != mode) {
        mMode = mode;
        emit modeChanged(mode);
    }
}

void ExperimentSweep::finish()
{
    // Uses mKelb unchecked: callers must have seen linkOpen() return true, as tick does before it
    // gets here.
    mKelb->commands()->setCurrent(0);
    setMode(Idle);
}

bool ExperimentSweep::linkOpen() const
{
    return mKelb && mKelb->isPortConnected();
}

void ExperimentSweep::onPortConnectedChanged()
{
    // A board connected later must not receive what was meant for this one.
    if (!linkOpen()) {
        setMode(Idle);
    }
}

ExperimentSweep::Range ExperimentSweep::rangeFor(Mode mode) const
{
    switch (mode) {
    case DutySweep:
        return mSettings.duty;
    case CurrentSweep:
        return mSettings.current;
    default:
        return mSettings.rpm;
    }
}

qint64 ExperimentSweep::sweepElapsedMs() const
{
    return mClock() - mSweepStartMs;
}

void ExperimentSweep::tick()
{
    // Polled before the Idle check, so the meter's readings stay current between runs too.
    if (mMeter) {
        mMeter->poll();
    }
    if (mMode == Idle) {
        return;
    }
    if (!linkOpen()) {
        setMode(Idle);
        return;
    }
    Commands *commands = mKelb->commands();

    // The hold speed is read from the settings and sent again at each tick, so an edit changes the
    // speed of a running hold. This branch returns before getValues, so holding requests no
    // samples itself.
    if (mMode == HoldEndRpm) {
        int rpm = 0;
        if (toRpm(mSettings.rpmEnd, rpm)) {
            commands->setRpm(rpm);
        } else {
            finish();
        }
        return;
    }

    commands->getValues();
    const Range r = rangeFor(mMode);
    if (!usable(r)) {
        finish();
        return;
    }

    // The step is stored positive and takes its sign from the direction: 10 to 4 in steps of 2
    // gives s = -2 and n = 3. The sweep lasts n times stepTime, so 6 s at 2 s a step.
    const double s = r.to < r.from ? -r.step : r.step;
    const double n = (r.to - r.from) / s;
    const double t = double(sweepElapsedMs());
    const double p = (t / 1000.0) / (r.stepTime * n);

    // The sweep ends as the last step's time runs out, so the end value itself is not sent: 0 to
    // 20 A in steps of 2 A finishes after 2 s at 18 A.
    if (p >= 1.0) {
        int end = 0;
        // Going straight to the hold avoids a zero current command in between, which would release
        // the motor. An end speed without an int form finishes the sweep instead.
        if (mMode == RpmSweep && mSettings.keepEndRpm && toRpm(mSettings.rpmEnd, end)) {
            commands->setRpm(end);
            setMode(HoldEndRpm);
        } else {
            finish();
        }
        return;
    }

    emit progressChanged(int(p * 100.0));
    // The whole step times elapsed: the same as floor(n * p), without the
    // rounding of n that can land a step boundary one step short.
    const double value = r.from + std::floor((t / 1000.0) / r.stepTime) * s;
    // With the default current range, 5 s gives floor(2.5) = 2 whole steps and so 4 A.
    if (!std::isfinite(value)) {
        finish();
        return;
    }

    switch (mMode) {
    case DutySweep:
        commands->setDutyCycle(value);
        break;
    case CurrentSweep:
        commands->setCurrent(value);
        break;
    default: {
        int rpm = 0;
        if (toRpm(value, rpm)) {
            commands->setRpm(rpm);
        } else {
            finish();
        }
        break;
    }
    }
}

void ExperimentSweep::valuesReceived(MC_VALUES values, unsigned int mask)
{
    Q_UNUSED(mask)
    if (mMode == Idle) {
        return;
    }
    // Replaced before the append, so that the recorded power is also computed from the meter's
    // readings.
    if (mMeter && mMeter->isOpen()) {
        values.current_in = mMeter->current();
        values.v_in = mMeter->voltage();
    }
    mSamples.append(double(sweepElapsedMs()) / 1000.0, values);
    emit sampleAdded();
}
