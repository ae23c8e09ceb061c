/*
 * Measures the voltage range of a throttle while the controller ignores it, and can store the
 * result. Starting a check saves the control type, sets it to 0 without storing and polls the ADC;
 * the replies feed two sweeps, and once these are done the old type is given back. Applying then
 * writes the measured voltages permanently. Exchanges with the controller wait for replies, and
 * other calls may come in meanwhile, so flags hold back a stop during an apply, and the session
 * pointer is tested again after waits.
 */
#include "throttlecheck.h"

#include "boardsession.h"
#include "commands.h"
#include "configparams.h"
#include "signalwait.h"
#include "vehicleprofile.h"

#include <QtCore/QDateTime>
#include <QtCore/QTimer>

#include <algorithm>

namespace {

const int kThrottleTickMs = 40;
const int kThrottleWaitMs = 4000;
const QString kThrottleCtrlType = QStringLiteral("app_adc_conf.ctrl_type");
const QString kThrottleRedundantDiff = QStringLiteral("app_adc_conf.redundant_throttle_diff");

// Both start and apply refuse a controller whose app_to_use is none of these three values, before
// anything is written to it.
bool throttleAdcApp(ConfigParams *app)
{
    const int use = app->getParamEnum(QStringLiteral("app_to_use"));
    return use == 2 || use == 5 || use == 10;
}

}

ThrottleCheck::ThrottleCheck(QObject *parent)
    : QObject(parent)
    , mTimer(new QTimer(this))
    , mNowMs([]() { return QDateTime::currentMSecsSinceEpoch(); })
{
    mTimer->setInterval(kThrottleTickMs);
    // The timer only sends requests. Samples come in through onDecodedAdc when the replies arrive,
    // so their spacing follows the replies and not the tick.
    connect(mTimer, &QTimer::timeout, this, [this]() {
        if (mKelb) {
            mKelb->commands()->getDecodedAdc();
        }
    });
}

ThrottleCheck::~ThrottleCheck()
{
    // Left Off, the throttle would stay dead until the controller is power
    // cycled.
    mApplying = false;
    stop();
}

// Drops the connections to the former session first, so that its late replies cannot be mixed into
// the samples of the new one.
void ThrottleCheck::setKelb(BoardSession *kelb)
{
    if (mKelb) {
        disconnect(mKelb->commands(), nullptr, this, nullptr);
    }
    mKelb = kelb;
    if (mKelb) {
        connect(mKelb->commands(), &Commands::decodedAdcReceived, this, &ThrottleCheck::onDecodedAdc);
        connect(mKelb->commands(), &Commands::adcFeaturesReceived, this, &ThrottleCheck::onAdcFeatures);
    }
}

// A negative id means no CAN override, and 0 is passed just to fill the argument: -1 gives (false,
// 0) and 5 gives (true, 5). The session must not be null.
void ThrottleCheck::overrideTarget()
{
    mKelb->canTmpOverride(mCanId >= 0, std::max(mCanId, 0));
}

// Returns an empty string on success, as writeAppConf does. The reply replaces what appConfig
// holds, so edits must be written before the next read or they are lost.
QString ThrottleCheck::readAppConf()
{
    Commands *commands = mKelb->commands();
    const bool ok = SignalWait::wait(mKelb->appConfig(), &ConfigParams::updated, kThrottleWaitMs,
                                     [commands]() { commands->getAppConf(); });
    return ok ? QString() : QStringLiteral("Could not read the controller's app settings");
}

// Without store the new settings are in use but not kept over a power cycle. The expected texts
// must match the controller's acknowledgements exactly; any other acknowledgement is passed over
// until the time runs out.
QString ThrottleCheck::writeAppConf(bool store)
{
    // Only the acknowledgement of the write that was sent counts.
    const QString expected = store ? QStringLiteral("App config write OK") : QStringLiteral("App config set OK");
    Commands *commands = mKelb->commands();
    const bool ok = SignalWait::waitFor(
        commands, &Commands::ackReceived, kThrottleWaitMs, [&expected](const QString &ack) { return ack == expected; },
        [commands, store]() {
            if (store) {
                commands->setAppConf();
            } else {
                commands->setAppConfNoStore();
            }
        });
    return ok ? QString() : QStringLiteral("The controller did not confirm the write");
}

// Begins a check on the given board, ending a running one first. The call is ignored while an
// apply is under way. A failure is left in mError and still reported through updated, with the
// polling timer not started.
void ThrottleCheck::start(int canId)
{
    if (!mKelb || !mKelb->isPortConnected() || mApplying) {
        return;
    }
    stop();
    mCanId = canId;
    mSweep1 = ThrottleSweep();
    mSweep2 = ThrottleSweep();
    mError.clear();
    overrideTarget();
    mError = readAppConf();

    ConfigParams *app = mKelb->appConfig();
    mHasRedundantParam = app->hasParam(kThrottleRedundantDiff);
    // Assumed to be there until onAdcFeatures reports otherwise.
    mFirmwareHasRedundant = true;
    mRedundantDiff = mHasRedundantParam ? app->getParamDouble(kThrottleRedundantDiff) : 0.0;
    mRedundant = mError.isEmpty() && mRedundantDiff > 0.001;
    if (mError.isEmpty() && !throttleAdcApp(app)) {
        mError = QStringLiteral("This controller does not read its throttle through the ADC app");
    }
    if (mError.isEmpty()) {
        // Saved before it is overwritten. From here on a value of 0 or more means that there is a
        // control type to give back.
        mSavedCtrlType = app->getParamEnum(kThrottleCtrlType);
        app->updateParamEnum(kThrottleCtrlType, 0);
        overrideTarget();
        mError = writeAppConf(false);
        // The throttle is only safe to move once the controller holds Off:
        // read it back rather than trust the acknowledgement alone.
        if (mError.isEmpty()) {
            overrideTarget();
            mError = readAppConf();
            if (mError.isEmpty() && app->getParamEnum(kThrottleCtrlType) != 0) {
                mError = QStringLiteral("The controller did not take the throttle's Off setting");
            }
            if (!mError.isEmpty()) {
                // It may hold Off after all; give the old type back.
                app->updateParamEnum(kThrottleCtrlType, mSavedCtrlType);
                overrideTarget();
                writeAppConf(false);
            }
        }
        if (mError.isEmpty()) {
            // Time zero is taken after the exchanges above, so their waiting time does not count
            // as part of the sweep.
            mStartMs = mNowMs();
            mRunning = true;
            mTimer->start();
            emit updated();
            return;
        }
        // Marks that nothing is left to give back, so that no later stop writes an old type.
        mSavedCtrlType = -1;
    }
    // Ends the override and reads again, so that appConfig matches the board that is normally
    // addressed.
    if (mKelb) {
        mKelb->canTmpOverrideEnd();
        readAppConf();
    }
    emit updated();
}

// During an apply the stop is only recorded, and apply carries it out at its end. Otherwise two
// series of reads and writes would share appConfig and the override at the same time.
void ThrottleCheck::stop()
{
    if (!mRunning) {
        return;
    }
    if (mApplying) {
        mStopHeld = true;
        return;
    }
    stopNow();
}

void ThrottleCheck::stopNow()
{
    // The timer and the flag are cleared before the waits below, so that ADC replies arriving
    // meanwhile are ignored and a further stop returns at once.
    mTimer->stop();
    mRunning = false;
    if (!mKelb) {
        mSavedCtrlType = -1;
        return;
    }
    if (mSavedCtrlType >= 0) {
        mKelb->appConfig()->updateParamEnum(kThrottleCtrlType, mSavedCtrlType);
        overrideTarget();
        mError = writeAppConf(false);
        if (!mError.isEmpty()) {
            mError = QStringLiteral("Could not give the throttle back its control type; power the controller off "
                                    "and on");
        }
        mSavedCtrlType = -1;
    }
    if (mKelb) {
        mKelb->canTmpOverrideEnd();
        readAppConf();
    }
    emit updated();
}

void ThrottleCheck::onDecodedAdc(double, double voltage, double, double voltage2)
{
    if (!mRunning || mStopHeld) {
        return;
    }
    mVolts = voltage;
    // Seconds since the start: 250 ms after mStartMs gives 0.25.
    const double t = double(mNowMs() - mStartMs) / 1000.0;
    mSweep1.addSample(t, voltage);
    // The second sweep is fed even with the second sensor off, so that switching it on part way
    // finds the earlier samples already there. It only holds up the end of the check while
    // mRedundant is set.
    mSweep2.addSample(t, voltage2);
    if (mSweep1.phase == ThrottleSweep::Done && (!mRedundant || mSweep2.phase == ThrottleSweep::Done)) {
        stop();
    }
    emit updated();
}

void ThrottleCheck::onAdcFeatures(bool reported, int features)
{
    if (!mRunning) {
        return;
    }
    // Bit 0 stands for the second sensor. A controller that reports no features counts as having
    // it, while a report of 2 counts as not having it.
    mFirmwareHasRedundant = !reported || (features & 1) != 0;
    if (!mFirmwareHasRedundant || !mHasRedundantParam) {
        mRedundant = false;
    }
}

void ThrottleCheck::setRedundant(bool value)
{
    const bool v = value && mHasRedundantParam && mFirmwareHasRedundant;
    if (v != mRedundant) {
        mRedundant = v;
        emit updated();
    }
}

// Joins both sweeps into one answer. Until the first is done its own phase shows; after that the
// second's phase takes its place, so "done" means both. The checks are then put in one list, and
// ok needs both sweeps to pass.
QVariantMap ThrottleCheck::result() const
{
    QVariantMap m = mSweep1.summary();
    if (!mRedundant) {
        return m;
    }
    const QVariantMap second = mSweep2.summary();
    m.insert(QStringLiteral("second"), second);
    if (m.value(QStringLiteral("phase")).toString() == QLatin1String("done")) {
        m.insert(QStringLiteral("phase"), second.value(QStringLiteral("phase")));
        QVariantList checks = m.value(QStringLiteral("checks")).toList();
        for (const QVariant &c : second.value(QStringLiteral("checks")).toList()) {
            QVariantMap check = c.toMap();
            check.insert(QStringLiteral("what"),
                         QStringLiteral("Second sensor (ADC2): ") + check.value(QStringLiteral("what")).toString());
            checks.append(check);
        }
        m.insert(QStringLiteral("checks"), checks);
        m.insert(QStringLiteral("ok"),
                 m.value(QStringLiteral("ok")).toBool() && second.value(QStringLiteral("ok")).toBool());
    }
    return m;
}

// Stores the measured range on the controller and returns an empty string on success, otherwise
// the reason. The sweeps in use must be done.
QString ThrottleCheck::apply()
{
    if (mSweep1.phase != ThrottleSweep::Done) {
        return QStringLiteral("The check has not finished");
    }
    if (mRedundant && mSweep2.phase != ThrottleSweep::Done) {
        return QStringLiteral("The second sensor's check has not finished: run the check again with it on");
    }
    if (!mKelb || !mKelb->isPortConnected() || mApplying) {
        return QStringLiteral("Not connected to a controller");
    }
    const QVariantMap first = mSweep1.summary();
    const QVariantMap second = mSweep2.summary();
    const QString why = QStringLiteral("set by the throttle check");
    QList<VehicleProfile::Setting> settings = {
        {QStringLiteral("app_adc_conf.voltage_start"), first.value(QStringLiteral("start")).toDouble(), why},
        {QStringLiteral("app_adc_conf.voltage_end"), first.value(QStringLiteral("end")).toDouble(), why},
        {QStringLiteral("app_adc_conf.voltage_min"), first.value(QStringLiteral("min")).toDouble(), why},
        {QStringLiteral("app_adc_conf.voltage_max"), first.value(QStringLiteral("max")).toDouble(), why},
    };
    if (mHasRedundantParam && mFirmwareHasRedundant) {
        // Keeps a difference already set and falls back to 0.1 when there is none: 0.3 stays 0.3
        // and 0.0 becomes 0.1. With the second sensor off, 0.0 is written.
        const double diff = mRedundant ? (mRedundantDiff > 0.001 ? mRedundantDiff : 0.1) : 0.0;
        settings.append({kThrottleRedundantDiff, diff, why});
    }
    if (mRedundant) {
        settings.append(
            {QStringLiteral("app_adc_conf.voltage2_start"), second.value(QStringLiteral("start")).toDouble(), why});
        settings.append(
            {QStringLiteral("app_adc_conf.voltage2_end"), second.value(QStringLiteral("end")).toDouble(), why});
    }
    // Copied before the waits, during which mRedundant can change, so that the flag used below
    // agrees with the settings list built above.
    const bool redundant = mRedundant;

    mApplying = true;
    overrideTarget();
    QString answer = readAppConf();
    if (answer.isEmpty() && mKelb) {
        ConfigParams *app = mKelb->appConfig();
        if (throttleAdcApp(app)) {
            QString error;
            if (!VehicleProfile::applySettings(app, settings, &error)) {
                answer = error;
            } else {
                app->updateParamBool(QStringLiteral("app_adc_conf.voltage_inverted"), false);
                if (redundant) {
                    app->updateParamBool(QStringLiteral("app_adc_conf.voltage2_inverted"), false);
                }
                overrideTarget();
                answer = writeAppConf(true);
            }
        } else {
            answer = QStringLiteral("This controller does not read its throttle through the ADC app");
        }
    }
    if (mKelb) {
        mKelb->canTmpOverrideEnd();
        readAppConf();
    }
    mApplying = false;
    // Carries out a stop that was asked for during the exchanges, now that appConfig and the
    // override are free again.
    if (mStopHeld) {
        mStopHeld = false;
        stopNow();
    }
    // A session lost during the waits takes precedence over whatever answer was gathered.
    return mKelb ? answer : QStringLiteral("Not connected to a controller");
}
