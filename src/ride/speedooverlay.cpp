/*
 * Turns the board's setup values into the texts, bar fills and colours an overlay speedometer
 * shows. A timer requests values while the overlay is showing, the port is connected and the host
 * does not poll. Each reply reaches onSetupValues(), which scales power, speed and temperature
 * against the configured limits, stores the bars through applyEdgeValues() and the texts through
 * setFigures(). Fills and texts are stored, while colours are worked out on each read from the
 * stored fills and the night flag. A host can also push figures itself through setFigures(),
 * setEdge() and setLoad().
 */
#include "speedooverlay.h"

#include "boardsession.h"
#include "commands.h"
#include "configparams.h"

#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QSettings>
#include <QtGui/QGuiApplication>
#include <QtQml/QQmlEngine>

#include <cmath>

namespace {

double finiteOr(double v, double fallback)
{
    return std::isfinite(v) ? v : fallback;
}

// The finite test comes first because std::clamp would pass NaN through. Infinity gives 0 too, not
// 1.
double clamp01(double v)
{
    return std::isfinite(v) ? std::clamp(v, 0.0, 1.0) : 0.0;
}

// A nominal point on a 0..1 scale: never past the end, never so close to 0
// that every reading counts as past it.
double nominalPoint(double v)
{
    return std::isfinite(v) ? std::max(std::min(v, 1.0), 0.05) : 0.75;
}

// Half away from zero, as the texts need (std::round does exactly that).
qint64 roundedInt(double v)
{
    return qint64(std::round(finiteOr(v, 0.0)));
}

struct Rgb
{
    double r, g, b;
};

QColor rgb(const Rgb &c)
{
    return QColor::fromRgbF(float(c.r), float(c.g), float(c.b), 1.0f);
}

QColor blend(const Rgb &from, const Rgb &to, double t)
{
    // Keeps the result between the two end colours even when the caller's share overshoots.
    t = std::clamp(t, 0.0, 1.0);
    return QColor::fromRgbF(float(from.r + (to.r - from.r) * t), float(from.g + (to.g - from.g) * t),
                            float(from.b + (to.b - from.b) * t), 1.0f);
}

constexpr Rgb kGreen{0.30, 0.86, 0.32};
constexpr Rgb kAmber{1.00, 0.72, 0.10};
constexpr Rgb kRed{1.00, 0.07, 0.04};
constexpr Rgb kViolet{0.58, 0.08, 1.00};
constexpr Rgb kCream{1.00, 0.95, 0.88};
constexpr Rgb kOrange{1.00, 0.52, 0.08};
constexpr Rgb kDarkRed{0.20, 0.00, 0.00};

const QString kRatingsKey = QStringLiteral("simpleDash/ratings");
// Shared by the four corner setters; "none" is also what they fall back to.
const QStringList kCornerChoices = {QStringLiteral("power"), QStringLiteral("speed"), QStringLiteral("battery"),
                                    QStringLiteral("temp"), QStringLiteral("none")};

// A function-local static is built on first use, so it does not depend on the order in which
// globals are initialised. registerQmlType() fills it and the one-argument setKelb() reads it.
SpeedoOverlay::HooksFor &qmlHooksFor()
{
    static SpeedoOverlay::HooksFor hooksFor;
    return hooksFor;
}

} // namespace

SpeedoOverlay::SpeedoOverlay(QObject *parent)
    : QObject(parent)
{
    mPollTimer.setInterval(pollIntervalMs);
    mPollTimer.setSingleShot(false);
    connect(&mPollTimer, &QTimer::timeout, this, &SpeedoOverlay::pollStep);
    // Without a QGuiApplication, as in a program with only a QCoreApplication, the cast gives null
    // and this connection is left out.
    if (auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        connect(app, &QGuiApplication::applicationStateChanged, this, [this] { updatePolling(); });
    }
}

void SpeedoOverlay::registerQmlType(const HooksFor &hooksFor)
{
    qmlHooksFor() = hooksFor;
    qmlRegisterType<SpeedoOverlay>("Holmer.kelb.speedooverlay", 1, 0, "SpeedoOverlay");
}

void SpeedoOverlay::setKelb(BoardSession *kelb)
{
    // The lookup function is tested before the call, since calling an empty std::function throws.
    // Without a session or a lookup the hooks stay empty, which means km/h and the motor's own
    // speed.
    setKelb(kelb, kelb && qmlHooksFor() ? qmlHooksFor()(kelb) : Hooks());
}

void SpeedoOverlay::setKelb(BoardSession *kelb, const Hooks &hooks)
{
    // Hooks are replaced before the early return, so passing the same session again still updates
    // them.
    mHooks = hooks;
    if (kelb == mKelb) {
        return;
    }
    // The old session may live on, so its connections are cut here; otherwise its values would
    // keep feeding the overlay after the switch.
    for (const QMetaObject::Connection &c : std::as_const(mKelbConnections)) {
        disconnect(c);
    }
    mKelbConnections.clear();
    mKelb = kelb;
    if (mKelb) {
        mKelbConnections << connect(mKelb, &BoardSession::portConnectedChanged, this, [this] { updatePolling(); });
        mKelbConnections << connect(mKelb->commands(), &Commands::valuesSetupReceived, this,
                                    &SpeedoOverlay::onSetupValues);
        mUnit = imperial() ? QStringLiteral("mph") : QStringLiteral("km/h");
    }
    updatePolling();
}

bool SpeedoOverlay::show()
{
    // Read again at each show, so a rating stored since the last one takes effect.
    reloadRatings();
    if (!mShowing) {
        mShowing = true;
        emit showingChanged();
    }
    updatePolling();
    return true;
}

void SpeedoOverlay::hide()
{
    if (mShowing) {
        mShowing = false;
        emit showingChanged();
    }
    updatePolling();
}

// Brings the timer in line with the four conditions. It has to run after any of them changes,
// because nothing else starts or stops the timer.
void SpeedoOverlay::updatePolling()
{
    const bool want = mShowing && mKelb && mKelb->isPortConnected() && !mHostPolling;
    if (want && !mPollTimer.isActive()) {
        mPollTimer.start();
    } else if (!want && mPollTimer.isActive()) {
        mPollTimer.stop();
    }
    // Emitted on every call, even when the timer keeps its state, because hostPolling shares this
    // signal and setHostPolling() relies on it being sent from here.
    emit pollingChanged();
}

void SpeedoOverlay::pollStep()
{
    // mKelb turns null by itself when the session is destroyed, which can happen while the timer
    // is still running.
    if (mKelb) {
        mKelb->commands()->getValuesSetup();
    }
}

void SpeedoOverlay::reloadRatings()
{
    mRatedPower = ratedPowerFrom(QSettings().value(kRatingsKey).toString());
}

double SpeedoOverlay::ratedPowerFrom(const QString &json)
{
    return ratingFrom(json, QStringLiteral("powerW"));
}

double SpeedoOverlay::ratingFrom(const QString &json, const QString &key)
{
    // Text that does not parse gives an empty object, and a missing key gives a value that is not
    // a number; both end as 0. A number stored as a JSON string is refused as well.
    const QJsonObject o = QJsonDocument::fromJson(json.toUtf8()).object();
    const QJsonValue v = o.value(key);
    const double w = v.isDouble() ? v.toDouble() : 0.0;
    return std::isfinite(w) && w > 0.0 ? w : 0.0;
}

double SpeedoOverlay::nominalFrom(double sustained, double full)
{
    // Without two usable figures the share falls back to 0.75. Otherwise 1500 of 2500 gives 0.6,
    // and 5000 of 4000 is held at 1.0.
    if (!(std::isfinite(sustained) && std::isfinite(full) && sustained > 0.0 && full > 0.0)) {
        return 0.75;
    }
    return nominalPoint(sustained / full);
}

// Handles one reply from the board: first the scales, then the bars, then the texts. Limits that
// are not configured read as 0 and are replaced by fallbacks on the way.
void SpeedoOverlay::onSetupValues(const SETUP_VALUES &values, uint mask)
{
    Q_UNUSED(mask)
    if (!mKelb) {
        return;
    }
    // Counts below 2 are taken as a single controller, so the division below cannot be by zero.
    const int n = values.num_kelbs >= 2 ? values.num_kelbs : 1;
    const double motorCurrent = values.current_motor / n;
    const QVariantMap dash = mHooks.dashSpeed
        ? mHooks.dashSpeed(values.speed, motorCurrent)
        : QVariantMap{{QStringLiteral("speed"), values.speed}, {QStringLiteral("label"), QStringLiteral("Speed")}};
    // A negative product leaves the power bar empty, but the text keeps its sign.
    const double powerIn = values.current_in * values.v_in;

    // Learns the ERPM that full duty would give. At small duty or speed the quotient is
    // unreliable, so such samples are ignored. 10000 ERPM at duty 0.2 gives 50000.
    if (std::fabs(values.duty_now) > 0.15 && std::fabs(values.rpm) > 500) {
        const double est = std::fabs(values.rpm) / std::fabs(values.duty_now);
        // The first estimate is taken whole, since a negative value means none yet. Later ones
        // move it by 5% of the difference: 50000 held and 52000 measured gives 50100.
        mErpmPerDuty = mErpmPerDuty < 0.0 ? est : mErpmPerDuty + 0.05 * (est - mErpmPerDuty);
    }

    ConfigParams *mc = mKelb->mcConfig();
    // A missing configuration reads as 0, which the tests below treat as not set.
    auto param = [mc](const char *name) { return mc ? mc->getParamDouble(QLatin1String(name)) : 0.0; };
    const double fwCurrent = param("foc_fw_current_max");
    const double fwDuty = param("foc_fw_duty_start");
    const double maxErpm = param("l_max_erpm");
    const double maxDuty = param("l_max_duty");
    const bool fw = fwCurrent > 0.0 && fwDuty > 0.0;

    // Speed bar: full scale a little past field-weakening start, when in use.
    const double k = fw ? 1.25 : 1.0;
    const double top = maxDuty > 0.0 ? maxDuty : 0.95;
    double speedFill = 0.0;
    double speedNominal = 0.0;
    if (mErpmPerDuty > 0.0) {
        // With top 0.95, 50000 ERPM per duty and field weakening, full scale is 0.95 * 50000 *
        // 1.25 = 59375 ERPM. Weakening from duty 0.9 then starts at 45000 / 59375, about 0.76 of
        // the bar. A lower l_max_erpm becomes the full scale instead.
        double topErpm = top * mErpmPerDuty * k;
        if (maxErpm > 0.0 && maxErpm < topErpm) {
            topErpm = maxErpm;
        }
        speedFill = std::fabs(values.rpm) / topErpm;
        speedNominal = fwDuty * mErpmPerDuty / topErpm;
    } else {
        // Until an estimate exists, duty itself is the scale; the nominal point then works out the
        // same as above without the ERPM cap.
        speedFill = std::fabs(values.duty_now) / (top * k);
        speedNominal = fwDuty / (top * k);
    }
    speedFill = clamp01(speedFill);
    // Without field weakening the point sits at the end of the bar, so the speed never counts as
    // past nominal.
    speedNominal = fw ? std::max(std::min(speedNominal, 1.0), 0.05) : 1.0;

    // Power bar: the configured limits first, the vehicle's rating otherwise.
    double limit = 0.0;
    if (mc) {
        const double wattMax = param("l_watt_max");
        const double inMax = param("l_in_current_max");
        if (wattMax > 0.0) {
            limit = wattMax * n;
        }
        if (values.v_in > 0.0 && inMax > 0.0) {
            // The limits hold per controller, so they are multiplied by n, and the smaller one
            // wins. 50 V * 30 A * 2 is 3000 W, but l_watt_max of 1000 allows only 2000 W.
            limit = values.v_in * inMax * n;
            if (wattMax > 0.0 && wattMax * n < limit) {
                limit = wattMax * n;
            }
        }
    }
    double full = 0.0;
    if (limit > 0.0) {
        full = limit;
    } else if (mRatedPower > 0.0) {
        // With just a rating to go by, the scale is stretched so that the rating falls at 0.75:
        // 3000 W gives a full scale of 4000 W.
        full = mRatedPower / 0.75;
    }
    const double powerNominal
        = mRatedPower > 0.0 && full > 0.0 ? std::max(std::min(mRatedPower / full, 1.0), 0.05) : 0.75;
    const double powerFill = full > 0.0 ? clamp01(powerIn / full) : 0.0;
    // Set before applyEdgeValues(), whose signal makes views read metrics(), and the power text
    // there comes from mWatts.
    mWatts = finiteOr(powerIn, 0.0);

    bool motorSensor = true;
    if (mc && mc->hasParam(QStringLiteral("m_motor_temp_sens_type"))) {
        // The disabled entry is found by its name, so its position in the list does not matter. If
        // the parameter or the entry does not exist, a sensor is assumed.
        const int disabled
            = mc->getParamEnumNames(QStringLiteral("m_motor_temp_sens_type")).indexOf(QStringLiteral("Disabled"));
        if (disabled >= 0) {
            motorSensor = mc->getParamEnum(QStringLiteral("m_motor_temp_sens_type")) != disabled;
        }
    }
    const Temperature temperature = pickTemperature(values.temp_mos, param("l_temp_fet_start"), values.temp_motor,
                                                    param("l_temp_motor_start"), motorSensor, mTempSource);

    applyEdgeValues(powerFill, powerNominal, speedFill, speedNominal, temperature, values.battery_level,
                    values.fault_code != FAULT_CODE_NONE);
    // The factor 3.6 turns m/s into km/h, so a dashSpeed hook has to return m/s under "speed". A
    // map without that key shows 0.
    setFigures(std::fabs(dash.value(QStringLiteral("speed")).toDouble() * 3.6), values.current_in * values.v_in,
               values.battery_level);
}

// Picks the part that is nearer to its own limit, not the hotter one. A controller at 60 of 80
// (0.75) wins over a motor at 70 of 100 (0.70). On a tie the controller is returned.
SpeedoOverlay::Temperature SpeedoOverlay::pickTemperature(double tempMos, double fetStart, double tempMotor,
                                                          double motorStart, bool motorSensor, const QString &source)
{
    Temperature controller;
    controller.part = QStringLiteral("C");
    controller.value = finiteOr(tempMos, 0.0);
    // The share is compared unclamped further down, so two parts that are both past their limits
    // can still be told apart.
    const double c = tempMos / (fetStart > 0.0 ? fetStart : 100.0);
    controller.fill = clamp01(c);

    // Readings of -50 or below, and non-finite ones, are not accepted as a motor temperature. The
    // controller is then returned even if the source is "motor".
    if (motorSensor && tempMotor > -50.0 && std::isfinite(tempMotor) && source != QLatin1String("controller")) {
        Temperature motor;
        motor.part = QStringLiteral("M");
        motor.value = tempMotor;
        const double m = tempMotor / (motorStart > 0.0 ? motorStart : 120.0);
        motor.fill = clamp01(m);
        if (source == QLatin1String("motor") || c < m) {
            return motor;
        }
    }
    return controller;
}

// The one place that writes the bar state. Values are limited here again because setEdge() and
// setLoad() pass on whatever the host gives, and the signal goes out once, after every field is in
// place.
void SpeedoOverlay::applyEdgeValues(double powerFill, double powerNominal, double speedFill, double speedNominal,
                                    const Temperature &temperature, double level, bool fault)
{
    mPowerFill = clamp01(powerFill);
    mPowerNominal = nominalPoint(powerNominal);
    mSpeedFill = clamp01(speedFill);
    mSpeedNominal = nominalPoint(speedNominal);
    mTempFill = clamp01(temperature.fill);
    mTempC = finiteOr(temperature.value, 0.0);
    mTempPart = temperature.part;
    mEdgeBattery = std::isfinite(level) && level > 0.0 ? std::min(level, 1.0) : 0.0;
    mEdgeFault = fault;
    emit edgeChanged();
}

bool SpeedoOverlay::imperial() const
{
    // The hook is called only while a session is set and the hook is not empty.
    return mKelb && mHooks.useImperialUnits && mHooks.useImperialUnits();
}

// Takes km/h whatever the rider's unit is and converts here. Unit and number are set together, so
// a change of unit shows with the next figures: 100 km/h becomes "62" and "mph".
void SpeedoOverlay::setFigures(double kmh, double watts, double level)
{
    double factor = 1.0;
    mUnit = QStringLiteral("km/h");
    if (imperial()) {
        factor = 0.621371192;
        mUnit = QStringLiteral("mph");
    }
    const double v = finiteOr(std::fabs(kmh) * factor, 0.0);
    mSpeed = QString::number(roundedInt(v));
    mPower = powerText(watts);
    mBattery = batteryText(level);
    mWatts = finiteOr(watts, 0.0);
    emit figuresChanged();
    // metrics() also carries the speed text and the watts, and its property listens to
    // edgeChanged, so this signal is needed as well.
    emit edgeChanged();
}

// Writes to the bar that mFillBy selects; the other bar and the temperature are passed back in
// with their present values.
void SpeedoOverlay::setEdge(double fill, double nominal, double level, bool fault)
{
    Temperature temperature;
    temperature.fill = mTempFill;
    temperature.value = mTempC;
    temperature.part = mTempPart;
    if (mFillBy == QLatin1String("speed")) {
        applyEdgeValues(mPowerFill, mPowerNominal, fill, nominal, temperature, level, fault);
    } else {
        applyEdgeValues(fill, nominal, mSpeedFill, mSpeedNominal, temperature, level, fault);
    }
}

void SpeedoOverlay::setLoad(double powerFill, double powerNominal, double speedFill, double speedNominal,
                            double tempFill, double tempC, const QString &tempPart, double level, bool fault)
{
    Temperature temperature;
    temperature.fill = tempFill;
    temperature.value = tempC;
    // Anything but "M" counts as the controller.
    temperature.part = tempPart == QLatin1String("M") ? QStringLiteral("M") : QStringLiteral("C");
    applyEdgeValues(powerFill, powerNominal, speedFill, speedNominal, temperature, level, fault);
}

QString SpeedoOverlay::powerText(double w)
{
    w = finiteOr(w, 0.0);
    const qint64 r = roundedInt(w);
    // The rounded value decides, so 9999.6 becomes "10.0 kW" and not "10000 W". The absolute value
    // gives negative power the same switch.
    if (std::llabs(r) < 10000) {
        return QString::number(r) + QStringLiteral(" W");
    }
    return QString::number(w / 1000.0, 'f', 1) + QStringLiteral(" kW");
}

QString SpeedoOverlay::compactPowerText(double w)
{
    w = finiteOr(w, 0.0);
    const qint64 r = roundedInt(w);
    // Switches to kilowatts at 1000 already and leaves out the space, to keep the text short:
    // 999.7 gives "1.0kW".
    if (std::llabs(r) < 1000) {
        return QString::number(r) + QStringLiteral("W");
    }
    return QString::number(w / 1000.0, 'f', 1) + QStringLiteral("kW");
}

QString SpeedoOverlay::batteryText(double level)
{
    // Held to 0..100 after rounding: 0.874 gives "87%" and 1.05 gives "100%".
    const qint64 pct = std::clamp<qint64>(roundedInt(finiteOr(level, 0.0) * 100.0), 0, 100);
    return QString::number(pct) + QStringLiteral("%");
}

QString SpeedoOverlay::temperatureText(double t)
{
    return QString::number(roundedInt(t)) + QChar(0x00B0);
}

// Maps a fill to a colour. "temp" ignores the nominal point; "load" runs from cream to red at that
// point; any other kind, such as "red", uses the dark red ramp. Past the nominal point both of the
// latter turn from red to violet.
QColor SpeedoOverlay::overlayPalette(const QString &kind, double f, double nominal)
{
    f = clamp01(f);
    nominal = finiteOr(nominal, 0.75);
    if (kind == QLatin1String("temp")) {
        return f < 0.5 ? blend(kGreen, kAmber, 2.0 * f) : blend(kAmber, kRed, 2.0 * (f - 0.5));
    }
    // The lower bound also keeps the divisions by m below away from zero.
    const double m = std::max(std::min(nominal, 1.0), 0.05);
    if (f > m) {
        // The 0.01 floor avoids dividing by zero when the nominal point is at the end. An exponent
        // below 1 makes the change quick at first: fill 0.8 with nominal 0.75 is already 38% of
        // the way to violet.
        const double t = std::pow(std::min((f - m) / std::max(1.0 - m, 0.01), 1.0), 0.6);
        return blend(kRed, kViolet, t);
    }
    if (kind == QLatin1String("load")) {
        const double r = f / m;
        return r < 0.5 ? blend(kCream, kOrange, 2.0 * r) : blend(kOrange, kRed, 2.0 * (r - 0.5));
    }
    // Full red is reached at 55% of the nominal point, so with nominal 0.75 the colour stays the
    // same from about 0.41 up to 0.75.
    const double t = std::pow(std::min(f / (0.55 * m), 1.0), 0.75);
    return blend(kDarkRed, kRed, t);
}

QColor SpeedoOverlay::loadColor(double f, double nominal, bool night) const
{
    return overlayPalette(night ? QStringLiteral("red") : QStringLiteral("load"), f, nominal);
}

QColor SpeedoOverlay::tempColor(double f, bool night) const
{
    // At night the ramp turns towards violet above 0.85; by day the last argument has no effect on
    // the result.
    return night ? overlayPalette(QStringLiteral("red"), f, 0.85) : overlayPalette(QStringLiteral("temp"), f, 0.75);
}

QColor SpeedoOverlay::batteryColor(double level, bool night) const
{
    const double b = std::min(level, 1.0);
    // Below 20%, or when the level is not finite, a fixed red is returned. From there up the day
    // scale is the temperature one reversed: a full battery is green, half is amber. At night
    // nominal 1.0 keeps violet out.
    if (std::isfinite(level) && b >= 0.2) {
        return night ? overlayPalette(QStringLiteral("red"), b, 1.0)
                     : overlayPalette(QStringLiteral("temp"), 1.0 - b, 0.75);
    }
    return night ? QColor(QStringLiteral("#ff2a1a")) : rgb(kRed);
}

// Returns the same four keys for any name, so a view can read them without testing. "part" carries
// text only for the temperature.
QVariantMap SpeedoOverlay::metric(const QString &name) const
{
    QVariantMap m;
    if (name == QLatin1String("power")) {
        m[QStringLiteral("fill")] = mPowerFill;
        m[QStringLiteral("color")] = loadColor(mPowerFill, mPowerNominal, mNight);
        m[QStringLiteral("text")] = compactPowerText(mWatts);
        m[QStringLiteral("part")] = QString();
    } else if (name == QLatin1String("speed")) {
        m[QStringLiteral("fill")] = mSpeedFill;
        m[QStringLiteral("color")] = loadColor(mSpeedFill, mSpeedNominal, mNight);
        m[QStringLiteral("text")] = mSpeed;
        m[QStringLiteral("part")] = QString();
    } else if (name == QLatin1String("battery")) {
        m[QStringLiteral("fill")] = mEdgeBattery;
        m[QStringLiteral("color")] = batteryColor(mEdgeBattery, mNight);
        m[QStringLiteral("text")] = batteryText(mEdgeBattery);
        m[QStringLiteral("part")] = QString();
    } else if (name == QLatin1String("temp")) {
        m[QStringLiteral("fill")] = mTempFill;
        m[QStringLiteral("color")] = tempColor(mTempFill, mNight);
        m[QStringLiteral("text")] = temperatureText(mTempC);
        m[QStringLiteral("part")] = mTempPart;
    } else {
        // Unknown names, "none" among them, get a fill of -1, which sets an unused corner apart
        // from a bar at 0.
        m[QStringLiteral("fill")] = -1.0;
        m[QStringLiteral("color")] = QColor();
        m[QStringLiteral("text")] = QString();
        m[QStringLiteral("part")] = QString();
    }
    return m;
}

QVariantMap SpeedoOverlay::metrics() const
{
    QVariantMap all;
    for (const char *name : {"power", "speed", "battery", "temp"}) {
        all[QLatin1String(name)] = metric(QLatin1String(name));
    }
    return all;
}

double SpeedoOverlay::edgeFill() const
{
    return mFillBy == QLatin1String("speed") ? mSpeedFill : mPowerFill;
}

double SpeedoOverlay::edgeNominal() const
{
    return mFillBy == QLatin1String("speed") ? mSpeedNominal : mPowerNominal;
}

QColor SpeedoOverlay::edgeColor() const
{
    return loadColor(edgeFill(), edgeNominal(), mNight);
}

QColor SpeedoOverlay::edgeBatteryColor() const
{
    return batteryColor(mEdgeBattery, mNight);
}

// Replaces a value outside the allowed list with the fallback, then reports whether the member
// changed. The caller emits its signal only on true.
bool SpeedoOverlay::setChoice(QString &member, const QString &value, const QStringList &allowed,
                              const QString &fallback)
{
    const QString v = allowed.contains(value) ? value : fallback;
    if (v == member) {
        return false;
    }
    member = v;
    return true;
}

void SpeedoOverlay::setHostPolling(bool on)
{
    if (on != mHostPolling) {
        mHostPolling = on;
        updatePolling();
    }
}

void SpeedoOverlay::setGround(const QColor &c)
{
    if (c != mGround) {
        mGround = c;
        emit colorsChanged();
    }
}

void SpeedoOverlay::setText(const QColor &c)
{
    if (c != mText) {
        mText = c;
        emit colorsChanged();
    }
}

void SpeedoOverlay::setDim(const QColor &c)
{
    if (c != mDim) {
        mDim = c;
        emit colorsChanged();
    }
}

void SpeedoOverlay::setStyle(const QString &s)
{
    if (setChoice(mStyle, s, {QStringLiteral("pill"), QStringLiteral("edge"), QStringLiteral("corners")},
                  QStringLiteral("pill"))) {
        emit styleChanged();
    }
}

void SpeedoOverlay::setEdgeSide(const QString &s)
{
    if (setChoice(mEdgeSide, s, {QStringLiteral("right"), QStringLiteral("left")}, QStringLiteral("right"))) {
        emit styleChanged();
    }
}

void SpeedoOverlay::setFillBy(const QString &s)
{
    if (setChoice(mFillBy, s, {QStringLiteral("power"), QStringLiteral("speed")}, QStringLiteral("power"))) {
        emit styleChanged();
        // edgeFill, edgeNominal and edgeColor are derived from mFillBy on reading, so they change
        // with it although no bar value did.
        emit edgeChanged();
    }
}

void SpeedoOverlay::setCornerTL(const QString &s)
{
    // An unknown name empties the corner; it does not bring back the corner's initial choice.
    if (setChoice(mCornerTL, s, kCornerChoices, QStringLiteral("none"))) {
        emit styleChanged();
    }
}

void SpeedoOverlay::setCornerTR(const QString &s)
{
    if (setChoice(mCornerTR, s, kCornerChoices, QStringLiteral("none"))) {
        emit styleChanged();
    }
}

void SpeedoOverlay::setCornerBL(const QString &s)
{
    if (setChoice(mCornerBL, s, kCornerChoices, QStringLiteral("none"))) {
        emit styleChanged();
    }
}

void SpeedoOverlay::setCornerBR(const QString &s)
{
    if (setChoice(mCornerBR, s, kCornerChoices, QStringLiteral("none"))) {
        emit styleChanged();
    }
}

void SpeedoOverlay::setTempSource(const QString &s)
{
    // Only pickTemperature() uses this, so the temperature shown changes with the next values from
    // the board.
    if (setChoice(mTempSource, s, {QStringLiteral("combined"), QStringLiteral("controller"), QStringLiteral("motor")},
                  QStringLiteral("combined"))) {
        emit styleChanged();
    }
}

void SpeedoOverlay::setEdgeWidth(int w)
{
    // Limited before the comparison, so asking for 30 while the width is already 24 emits nothing.
    w = std::clamp(w, minEdgeWidth, maxEdgeWidth);
    if (w != mEdgeWidth) {
        mEdgeWidth = w;
        emit styleChanged();
    }
}

void SpeedoOverlay::setNight(bool on)
{
    if (on != mNight) {
        mNight = on;
        emit styleChanged();
        // Colours are worked out on reading with mNight, so views have to read them again.
        emit edgeChanged();
    }
}
