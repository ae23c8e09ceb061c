/*
 * Reads a controller's throttle and safety inputs while active and writes recorded ranges into its
 * app configuration. setKelb() connects the board's signals, setActive() starts the timers, and
 * the polls send requests whose answers arrive later in the on... slots. Those slots store the
 * values, some with an arrival time, and adc(), ppm() and safety() build maps from them on demand.
 * The apply methods take a recorded range, read the controller's configuration, change it and wait
 * for the write to be acknowledged.
 */
#include "hwinputs.h"

#include "boardsession.h"
#include "commands.h"
#include "configparams.h"
#include "signalwait.h"
#include "throttlestatus.h"

#include <QtCore/QSettings>
#include <QtCore/QTimer>
#include <QtQml/qqml.h>

namespace {

constexpr int kHwInputsConfigWaitMs = 4000;
// Compared as a whole with the acknowledgement text in writeAppConfig(), so it must match it
// exactly.
const QString kHwInputsAppAck = QStringLiteral("App config write OK");
const QString kHwInputsNodesKey = QStringLiteral("hwinputs/brelonNodes");

} // namespace

HwInputs::HwInputs(QObject *parent)
    : QObject(parent)
    , mPollTimer(new QTimer(this))
    , mNodeTimer(new QTimer(this))
    , mHallTimer(new QTimer(this))
{
    // Reading times and the guard question are stamped from this clock, so it has to run before
    // the first of them.
    mClock.start();
    // The timers only get their intervals here; mPollTimer and mNodeTimer stand still until
    // setActive(true).
    mPollTimer->setInterval(kPollMs);
    mNodeTimer->setInterval(kNodePollMs);
    mHallTimer->setInterval(kHallPollMs);
    connect(mPollTimer, &QTimer::timeout, this, &HwInputs::pollInputs);
    connect(mNodeTimer, &QTimer::timeout, this, &HwInputs::pollNodes);
    connect(mHallTimer, &QTimer::timeout, this, &HwInputs::pollHall);
    // Stays unknown until onPrint() has taken an answer to readGuard().
    mGuardMap.insert(QStringLiteral("known"), false);
    setNodeIds(QSettings().value(kHwInputsNodesKey).toString());
}

HwInputs::~HwInputs()
{
    // The connection may already be gone; then there is nobody to tell.
    if (mKelb && mActive && mEncoderReading && connected()) {
        sendDetect(false);
    }
}

void HwInputs::registerQmlType()
{
    qmlRegisterType<HwInputs>("Holmer.kelb.hwinputs", 1, 0, "HwInputs");
}

void HwInputs::setKelb(BoardSession *kelb)
{
    if (kelb == mKelb) {
        return;
    }
    // The old session and its Commands are separate senders, so both are disconnected; otherwise
    // answers from the former board would mix with those of the new one.
    if (mKelb) {
        disconnect(mKelb, nullptr, this, nullptr);
    }
    if (mCommands) {
        disconnect(mCommands, nullptr, this, nullptr);
    }
    mKelb = kelb;
    mCommands = kelb ? kelb->commands() : nullptr;
    // Without a session or its Commands nothing is connected, and connected() stays false.
    if (!kelb || !mCommands) {
        return;
    }
    Commands *c = mCommands;
    connect(c, &Commands::decodedAdcReceived, this, &HwInputs::onDecodedAdc);
    connect(c, &Commands::decodedPpmReceived, this, &HwInputs::onDecodedPpm);
    connect(c, &Commands::decodedPpmFeaturesReceived, this, &HwInputs::onPpmFeatures);
    connect(c, &Commands::valuesReceived, this, &HwInputs::onValues);
    connect(c, &Commands::customAppDataReceived, this, &HwInputs::onCustomAppData);
    connect(c, &Commands::lispPrintReceived, this, &HwInputs::onLispPrint);
    connect(c, &Commands::printReceived, this, &HwInputs::onPrint);
    connect(c, &Commands::rotorPosReceived, this, &HwInputs::onRotorPos);
    connect(kelb, &BoardSession::portConnectedChanged, this, &HwInputs::onPortConnectedChanged);
}

bool HwInputs::connected() const
{
    return mKelb && mCommands && mKelb->isPortConnected();
}

// Null without a session; callers test the result or have checked connected() before.
ConfigParams *HwInputs::appConf() const
{
    return mKelb ? mKelb->appConfig() : nullptr;
}

ConfigParams *HwInputs::mcConf() const
{
    return mKelb ? mKelb->mcConfig() : nullptr;
}

// Uses mCommands without a test, so callers check connected() first.
void HwInputs::sendDetect(bool encoder)
{
    mCommands->setDetect(encoder ? DISP_POS_MODE_ENCODER : DISP_POS_MODE_NONE);
}

void HwInputs::setActive(bool on)
{
    if (on == mActive) {
        return;
    }
    // Set before any request goes out, because the receiving slots discard answers while inactive.
    mActive = on;
    if (on) {
        mPollTimer->start();
        mNodeTimer->start();
        // The hall timer runs only if hall reading is switched on; the other two run whenever this
        // object is active.
        if (mHallReading) {
            mHallTimer->start();
        }
        const bool link = connected();
        if (mEncoderReading && link) {
            sendDetect(true);
        }
        // Asks once right away, so the first values need not wait for a full poll interval.
        if (link) {
            mCommands->getDecodedAdc();
            mCommands->getDecodedPpm();
            mCommands->getValuesSelective(kValuesMask);
        }
        emit updated();
    } else {
        mPollTimer->stop();
        mNodeTimer->stop();
        mHallTimer->stop();
        // Switches the position display off on the board but leaves mEncoderReading set, so the
        // next activation switches it on again.
        if (mEncoderReading && connected()) {
            sendDetect(false);
        }
    }
    emit activeChanged();
    emit updated();
}

void HwInputs::pollInputs()
{
    if (connected()) {
        mCommands->getDecodedAdc();
        mCommands->getDecodedPpm();
        mCommands->getValuesSelective(kValuesMask);
    }
    // Emitted without a link too: the age of a reading is judged when the maps are built, so views
    // must ask again to notice that it has gone stale.
    emit updated();
}

void HwInputs::onDecodedAdc(double value, double voltage, double value2, double voltage2)
{
    // An answer to a request sent just before deactivation can still arrive; it must not enter the
    // recorded range.
    if (!mActive) {
        return;
    }
    mAdcHave = true;
    mAdcTime = mClock.elapsed();
    mAdcValue = value;
    mAdcVoltage = voltage;
    mAdcValue2 = value2;
    mAdcVoltage2 = voltage2;
    // The ranges record volts, not the decoded value, because volts are what applyAdc1() and
    // applyAdc2() write.
    mAdc1Range.record(voltage);
    mAdc2Range.record(voltage2);
}

void HwInputs::onDecodedPpm(double value, double lastLen)
{
    if (!mActive) {
        return;
    }
    mPpmHave = true;
    mPpmTime = mClock.elapsed();
    mPpmDecoded = value;
    mPpmMs = lastLen;
    // A length this short means no pulses, as in ppm(). Recording it would pull the minimum of the
    // range down towards zero.
    if (lastLen > 0.1) {
        mPpmRange.record(lastLen);
    }
}

void HwInputs::onPpmFeatures(bool reported, uint running, uint missing)
{
    Q_UNUSED(running)
    if (!mActive) {
        return;
    }
    // If the firmware reports no features, none are counted as missing.
    mPpmMissing = reported ? missing : 0;
}

// The mask tells which fields of values were sent. A field whose bit is clear is not copied, so
// the earlier value stays instead of being overwritten by one that never arrived.
void HwInputs::onValues(const MC_VALUES &values, uint mask)
{
    if (!mActive) {
        return;
    }
    mValuesTime = mClock.elapsed();
    if (mask & (1u << 21)) {
        // Only the bit that brings the kill switch and timeout states sets this flag, since
        // safety() reports its data as known on the strength of it.
        mValuesHave = true;
        mKillSwActive = values.kill_sw_active;
        mHasTimeout = values.has_timeout;
    }
    if (mask & (1u << 15)) {
        mFaultStr = values.fault_str;
    }
    if (mask & (1u << 7)) {
        mRpm = values.rpm;
    }
    if (mask & (1u << 13)) {
        mTacho = values.tachometer;
    }
}

void HwInputs::onRotorPos(double pos)
{
    if (!mEncoderReading || !mActive) {
        return;
    }
    mEncoderHave = true;
    mEncoderAngle = pos;
    // The extremes only ever widen here, so they span the angles received while reading.
    mEncoderMin = qMin(mEncoderMin, pos);
    mEncoderMax = qMax(mEncoderMax, pos);
    emit updated();
}

void HwInputs::onPortConnectedChanged()
{
    // The signal comes for connecting as well; only a lost link goes on to the reset below.
    if (!mKelb || mKelb->isPortConnected()) {
        return;
    }
    // Clearing the flags makes the readings unknown at once, without waiting for kFreshMs to pass.
    // The recorded ranges are kept.
    mEncoderHave = false;
    mValuesHave = false;
    mPpmHave = false;
    mAdcHave = false;
    mPpmMissing = 0;
    mLastHallState = -1;
    mAwaitedNode = -1;
    emit updated();
}

// Both parts are needed: have says that a reading came at all, and the time that it is less than
// kFreshMs old.
bool HwInputs::fresh(bool have, qint64 time) const
{
    return have && mClock.elapsed() - time < kFreshMs;
}

// Gives an empty string when there is no configuration, the parameter is missing or the index lies
// outside the list of names, so callers can search the result without a check.
QString HwInputs::paramEnumName(bool app, const QString &name) const
{
    ConfigParams *conf = app ? appConf() : mcConf();
    if (!conf || !conf->hasParam(name)) {
        return {};
    }
    const QStringList names = conf->getParamEnumNames(name);
    const int index = conf->getParamEnum(name);
    return index >= 0 && index < names.size() ? names.at(index) : QString();
}

bool HwInputs::adcAppRuns() const
{
    // Searches within the name, so an app whose name holds both "ADC" and "PPM" counts as running
    // for both inputs.
    return paramEnumName(true, QStringLiteral("app_to_use")).contains(QLatin1String("ADC"));
}

bool HwInputs::ppmAppRuns() const
{
    return paramEnumName(true, QStringLiteral("app_to_use")).contains(QLatin1String("PPM"));
}

// A missing configuration or parameter reads as 0.0, which callers cannot tell from a stored zero.
double HwInputs::confDouble(const QString &name) const
{
    ConfigParams *conf = appConf();
    return conf && conf->hasParam(name) ? conf->getParamDouble(name) : 0.0;
}

bool HwInputs::confBool(const QString &name) const
{
    ConfigParams *conf = appConf();
    return conf && conf->hasParam(name) ? conf->getParamBool(name) : false;
}

QVariantMap HwInputs::adc() const
{
    const bool known = fresh(mAdcHave, mAdcTime);
    const QString app = paramEnumName(true, QStringLiteral("app_to_use"));
    const QString ctrlType = paramEnumName(true, QStringLiteral("app_adc_conf.ctrl_type"));
    const bool center = ctrlType.contains(QLatin1String("center"), Qt::CaseInsensitive);

    const double min = confDouble(QStringLiteral("app_adc_conf.voltage_min"));
    const double max = confDouble(QStringLiteral("app_adc_conf.voltage_max"));
    const bool inRange = min <= mAdcVoltage && mAdcVoltage <= max;
    // With a centred control type the decoded value 0.5 is rest: 0.5 gives 0 %, 1.0 gives 100 %
    // and 0.0 gives -100 %. Otherwise 0.25 is simply 25 %.
    QVariantMap ch1{
        {QStringLiteral("volts"), mAdcVoltage},
        {QStringLiteral("decoded"), mAdcValue},
        {QStringLiteral("percent"), center ? (mAdcValue - 0.5) * 200.0 : mAdcValue * 100.0},
        {QStringLiteral("start"), confDouble(QStringLiteral("app_adc_conf.voltage_start"))},
        {QStringLiteral("end"), confDouble(QStringLiteral("app_adc_conf.voltage_end"))},
        {QStringLiteral("center"), confDouble(QStringLiteral("app_adc_conf.voltage_center"))},
        {QStringLiteral("min"), min},
        {QStringLiteral("max"), max},
        {QStringLiteral("inverted"), confBool(QStringLiteral("app_adc_conf.voltage_inverted"))},
        {QStringLiteral("inRange"), inRange},
        {QStringLiteral("rec"), mAdc1Range.toVariantMap()},
    };
    QVariantMap ch2{
        {QStringLiteral("volts"), mAdcVoltage2},
        {QStringLiteral("decoded"), mAdcValue2},
        {QStringLiteral("percent"), mAdcValue2 * 100.0},
        {QStringLiteral("start"), confDouble(QStringLiteral("app_adc_conf.voltage2_start"))},
        {QStringLiteral("end"), confDouble(QStringLiteral("app_adc_conf.voltage2_end"))},
        {QStringLiteral("inverted"), confBool(QStringLiteral("app_adc_conf.voltage2_inverted"))},
        {QStringLiteral("rec"), mAdc2Range.toVariantMap()},
    };

    const bool link = connected();
    // mKelb may be null without a link, so the firmware data is fetched only behind that test.
    const FW_RX_PARAMS fw = link ? mKelb->getLastFwRxParams() : FW_RX_PARAMS();
    const bool controller = link && fw.hwType == HW_TYPE_KELB;

    // The first cause that applies wins, from the broadest to the narrowest: a voltage out of
    // range means something only once the link, the device, the app and a fresh reading are
    // settled.
    QString note;
    if (!link) {
        note = tr("Not connected.");
    } else if (!controller) {
        note = tr("Connected to %1, which is not a motor controller: pick a controller in the CAN list for its "
                  "inputs. The CAN IO nodes below are read either way.")
                   .arg(fw.hw);
    } else if (!adcAppRuns()) {
        note = tr("App to use is %1: the ADC app is not running, so its readings do not move.").arg(app);
    } else if (!known) {
        note = tr("No ADC readings from this device.");
    } else if (!inRange) {
        note = tr("ADC1 is outside %1-%2 V: the firmware holds the throttle off.")
                   .arg(QString::number(min, 'f', 2), QString::number(max, 'f', 2));
    }

    return {{QStringLiteral("known"), known},       {QStringLiteral("app"), app},
            {QStringLiteral("runs"), adcAppRuns()}, {QStringLiteral("ctrlType"), ctrlType},
            {QStringLiteral("center"), center},     {QStringLiteral("ch1"), ch1},
            {QStringLiteral("ch2"), ch2},           {QStringLiteral("controller"), controller},
            {QStringLiteral("note"), note}};
}

QVariantMap HwInputs::ppm() const
{
    const bool known = fresh(mPpmHave, mPpmTime);
    const bool link = connected();
    QString note;
    // The map can be asked for before a session is set, hence the test of mCommands.
    const QString featureWarning = mCommands ? mCommands->ppmFeaturesWarning(mPpmMissing) : QString();
    if (link && mKelb->getLastFwRxParams().hwType != HW_TYPE_KELB) {
        note = tr("Not a motor controller.");
    } else if (known && !featureWarning.isEmpty()) {
        note = featureWarning;
    } else if (link && !ppmAppRuns()) {
        note
            = tr("The PPM app is not running (App to use: %1).").arg(paramEnumName(true, QStringLiteral("app_to_use")));
    } else if (known && mPpmMs < 0.1) {
        note = tr("No pulses on the PPM input.");
    }
    return {{QStringLiteral("known"), known},
            {QStringLiteral("runs"), ppmAppRuns()},
            {QStringLiteral("ms"), mPpmMs},
            {QStringLiteral("decoded"), mPpmDecoded},
            {QStringLiteral("percent"), mPpmDecoded * 100.0},
            {QStringLiteral("ctrlType"), paramEnumName(true, QStringLiteral("app_ppm_conf.ctrl_type"))},
            {QStringLiteral("start"), confDouble(QStringLiteral("app_ppm_conf.pulse_start"))},
            {QStringLiteral("end"), confDouble(QStringLiteral("app_ppm_conf.pulse_end"))},
            {QStringLiteral("center"), confDouble(QStringLiteral("app_ppm_conf.pulse_center"))},
            {QStringLiteral("rec"), mPpmRange.toVariantMap()},
            {QStringLiteral("note"), note}};
}

QVariantMap HwInputs::safety() const
{
    ConfigParams *app = appConf();
    const QString killName = QStringLiteral("kill_sw_mode");
    // Index 0 of the mode counts as switched off, any other as enabled; without the parameter it
    // is off.
    const bool killEnabled = app && app->hasParam(killName) && app->getParamEnum(killName) != 0;
    return {{QStringLiteral("known"), fresh(mValuesHave, mValuesTime)},
            {QStringLiteral("kill"), mKillSwActive},
            {QStringLiteral("timeout"), mHasTimeout},
            {QStringLiteral("killMode"), paramEnumName(true, killName)},
            {QStringLiteral("killEnabled"), killEnabled},
            {QStringLiteral("fault"), mFaultStr},
            {QStringLiteral("rpm"), mRpm},
            {QStringLiteral("tacho"), mTacho}};
}

// Only the recorded ranges start over; the last readings and their times stay as they are.
void HwInputs::resetRecording()
{
    mAdc1Range = RangeRecord();
    mAdc2Range = RangeRecord();
    mPpmRange = RangeRecord();
    emit updated();
}

QString HwInputs::travelText(double travel) const
{
    return tr("Move the lever through its whole travel first: %1 V of travel seen.")
        .arg(QString::number(travel, 'f', 2));
}

// Needs a connection, which callers check first. The result is false if the configuration does not
// arrive, and then the local copy must not be used as the controller's.
bool HwInputs::readAppConfig()
{
    ConfigParams *app = appConf();
    Commands *c = mCommands;
    return SignalWait::wait(app, &ConfigParams::updated, kHwInputsConfigWaitMs, [c]() { c->getAppConf(); });
}

QString HwInputs::writeAppConfig()
{
    Commands *c = mCommands;
    // Other acknowledgements pass through the same signal, so only the one for the app
    // configuration ends the wait with success.
    const bool acked = SignalWait::waitFor(
        c, &Commands::ackReceived, kHwInputsConfigWaitMs, [](const QString &kind) { return kind == kHwInputsAppAck; },
        [c]() { c->setAppConf(); });
    // An empty string means success, and the apply methods hand it on in that sense; anything else
    // is a message for the user.
    return acked ? QString() : tr("The controller did not confirm the write");
}

// The range goes into the connected controller's own configuration, read
// just before, and counts as written only once the controller acknowledges
// it: the program's copy may stem from another board or be out of date.
QString HwInputs::applyAdc1()
{
    if (!connected()) {
        return tr("Not connected.");
    }
    // A copy, so that the range checked is the range written even if new readings are recorded
    // during the waits below.
    const RangeRecord rec = mAdc1Range;
    // Too little travel would make a uselessly narrow range: 0.80 to 0.95 V is 0.15 V and is
    // refused.
    if (!rec.have || rec.travel() < 0.2) {
        return travelText(rec.travel());
    }
    // The link is tested again because it can go during the wait.
    if (!readAppConfig() || !connected()) {
        return tr("The controller's app configuration could not be read.");
    }
    ConfigParams *app = appConf();
    const double bottom = app->getParamDouble(QStringLiteral("app_adc_conf.voltage_min"));
    const double top = app->getParamDouble(QStringLiteral("app_adc_conf.voltage_max"));
    // Checked before any parameter is changed. With an allowed minimum of 0.90 V, a recorded
    // minimum of 0.85 V is refused; exactly 0.90 V passes.
    if (bottom > rec.min || rec.max > top) {
        return tr("The range seen (%1-%2 V) is outside the allowed %3-%4 V, where the firmware holds the throttle "
                  "off. Widen that in App Settings > ADC first.")
            .arg(QString::number(rec.min, 'f', 2), QString::number(rec.max, 'f', 2), QString::number(bottom, 'f', 2),
                 QString::number(top, 'f', 2));
    }
    // Asked only after the configuration was read, so the control type is the one the controller
    // holds.
    if (adc().value(QStringLiteral("center")).toBool()) {
        app->updateParamDouble(QStringLiteral("app_adc_conf.voltage_start"), rec.min);
        app->updateParamDouble(QStringLiteral("app_adc_conf.voltage_end"), rec.max);
        app->updateParamDouble(QStringLiteral("app_adc_conf.voltage_center"), rec.rest);
    } else {
        // Start is the end nearer to rest. With 0.8 to 3.2 V and rest at 0.9, 0.1 is not above
        // 2.3, so start is 0.8; with rest at 3.1, start is 3.2 and end 0.8. A rest exactly in the
        // middle starts at the minimum.
        const bool restsHigh = rec.rest - rec.min > rec.max - rec.rest;
        app->updateParamDouble(QStringLiteral("app_adc_conf.voltage_start"), restsHigh ? rec.max : rec.min);
        app->updateParamDouble(QStringLiteral("app_adc_conf.voltage_end"), restsHigh ? rec.min : rec.max);
    }
    return writeAppConfig();
}

// Goes the way of applyAdc1(), but this channel gets only a start and an end, whatever the control
// type.
QString HwInputs::applyAdc2()
{
    if (!connected()) {
        return tr("Not connected.");
    }
    const RangeRecord rec = mAdc2Range;
    if (!rec.have || rec.travel() < 0.2) {
        return travelText(rec.travel());
    }
    if (!readAppConfig() || !connected()) {
        return tr("The controller's app configuration could not be read.");
    }
    ConfigParams *app = appConf();
    const bool restsHigh = rec.rest - rec.min > rec.max - rec.rest;
    app->updateParamDouble(QStringLiteral("app_adc_conf.voltage2_start"), restsHigh ? rec.max : rec.min);
    app->updateParamDouble(QStringLiteral("app_adc_conf.voltage2_end"), restsHigh ? rec.min : rec.max);
    return writeAppConfig();
}

QString HwInputs::applyPpm()
{
    if (!connected()) {
        return tr("Not connected.");
    }
    const RangeRecord rec = mPpmRange;
    // Travel is in milliseconds here, so the threshold differs from the one for volts.
    if (!rec.have || rec.travel() < 0.1) {
        return tr("Move the stick or lever through its whole travel first: %1 ms seen.")
            .arg(QString::number(rec.travel(), 'f', 3));
    }
    if (!readAppConfig() || !connected()) {
        return tr("The controller's app configuration could not be read.");
    }
    ConfigParams *app = appConf();
    app->updateParamDouble(QStringLiteral("app_ppm_conf.pulse_start"), rec.min);
    app->updateParamDouble(QStringLiteral("app_ppm_conf.pulse_end"), rec.max);
    const double travel = rec.max - rec.min;
    const double offset = rec.rest - rec.min;
    // Rest counts as the centre only if it lies strictly within the middle half of the travel.
    // From 1.0 to 2.0 ms, a rest of 1.4 is kept, while 1.05 looks like a lever resting at its end
    // and gives the midpoint 1.5.
    const double centre = offset > travel / 4.0 && offset < travel * 3.0 / 4.0 ? rec.rest : rec.min + travel / 2.0;
    app->updateParamDouble(QStringLiteral("app_ppm_conf.pulse_center"), centre);
    return writeAppConfig();
}

void HwInputs::readGuard()
{
    if (!connected()) {
        return;
    }
    // The reply comes back as ordinary printed text, so this flag is what tells onPrint() to
    // expect it. Asking again before an answer restarts the time allowed.
    mGuardPending = true;
    mGuardAskedMs = mClock.elapsed();
    mCommands->sendTerminalCmd(QStringLiteral("throttle_status"));
}

void HwInputs::onPrint(const QString &str)
{
    if (!mGuardPending) {
        return;
    }
    // Cleared before the age is checked, so one question claims at most one text, even one that
    // comes too late.
    mGuardPending = false;
    // A question that went unanswered must not claim a later, unrelated text.
    if (mClock.elapsed() - mGuardAskedMs > kGuardAnswerMs) {
        return;
    }
    const ThrottleStatus status = parseThrottleStatus(str);
    mGuardMap = status.toVariantMap();
    // When the text cannot be read as a status, its first 120 characters are kept so that the user
    // can see what the board said.
    if (!status.known) {
        mGuardMap.insert(QStringLiteral("reply"), str.trimmed().left(120));
    }
    emit updated();
}
