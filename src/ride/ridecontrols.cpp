/*
 * Reads and changes settings on the motor controllers reached over the link and its CAN bus.
 * vehicleControllers finds them; forEachController and forEachControllerApp then visit them one at
 * a time under a CanOverrideScope, read the configuration, let a callback decide on changes and
 * write those back. Status and setter methods supply the callbacks. One motor and one app
 * configuration object are reused for all controllers, so a value read from them belongs to the
 * controller being visited. Calls wait for replies, and the walks return an error text, empty on
 * success.
 */
#include "ridecontrols.h"

#include "boardsession.h"
#include "canoverridescope.h"
#include "commands.h"
#include "configparams.h"
#include "configwritecheck.h"
#include "ridemode.h"
#include "signalwait.h"

#include <QtCore/QLocale>
#include <QtCore/QMap>
#include <QtCore/QSettings>
#include <QtCore/QtMath>

#include <cmath>

namespace {

// Waits in milliseconds. They apply per request, so a walk over several controllers can take a
// multiple of them.
constexpr int kConfigWaitMs = 4000;
constexpr int kFwWaitMs = 4000;
constexpr int kFwWaitCanMs = 2000;
constexpr int kAdcWaitMs = 2000;

// Compared as whole strings with the text that ackReceived carries, so they must equal it to the
// letter; any difference makes a successful write look unconfirmed.
const QString kAckMotor = QStringLiteral("Motor config write OK");
const QString kAckApp = QStringLiteral("App config write OK");

// A function and not a constant, so that the translation is looked up at each call and follows the
// translator installed then.
QString notConnected()
{
    return RideControls::tr("Not connected to a controller");
}

QString noController()
{
    return RideControls::tr("No controller answered: the board connected is not one, and none is on its CAN bus");
}

QString notConfirmed()
{
    return RideControls::tr("A controller did not confirm the write");
}

QString shortest(double v)
{
    // The C locale keeps the decimal point a dot in any language, and the shortest form drops
    // needless digits: 25.0 becomes "25".
    return QLocale::c().toString(v, 'g', QLocale::FloatingPointShortest);
}

// The ERPM a controller turns at per km/h of road speed; 0 without a wheel.
double erpmPerKmh(const QVariantMap &entry)
{
    // A missing key converts to 0, and the negated test also catches NaN. With 15 pole pairs, gear
    // 1 and a 0.25 m wheel the result is about 318 ERPM per km/h. Missing pole pairs or gear give
    // 0 as well.
    const double wheel = entry.value(QStringLiteral("wheel")).toDouble();
    if (!(wheel > 0.0)) {
        return 0.0;
    }
    return entry.value(QStringLiteral("polePairs")).toInt()
        * (0.2777777777777778 / (wheel * M_PI) * 60.0 * entry.value(QStringLiteral("gear")).toDouble());
}

// The value a configuration holds for a setting, in the setting's own terms.
double valueOf(ConfigParams *conf, const QString &name)
{
    // The getter has to fit the parameter's type, so the type is asked first. Everything ends up
    // as a double, with booleans as 1 or 0, to let writeMcConfirmed compare all kinds with one
    // tolerance.
    if (conf->isParamInt(name)) {
        return conf->getParamInt(name);
    }
    if (conf->isParamEnum(name)) {
        return conf->getParamEnum(name);
    }
    if (conf->isParamBool(name)) {
        return conf->getParamBool(name) ? 1.0 : 0.0;
    }
    return conf->getParamDouble(name);
}

} // namespace

// The session becomes the QObject parent and deletes this object with itself, so mSession stays
// valid for as long as the object lives.
RideControls::RideControls(BoardSession *session, const Hooks &hooks)
    : QObject(session)
    , mSession(session)
    , mHooks(hooks)
{
}

QSettings &RideControls::settings() const
{
    return mHooks.settings();
}

bool RideControls::connected() const
{
    return mSession->isPortConnected();
}

// A negative id stands for the board on the link itself, which has no CAN number to show. The
// capital form is for the start of a sentence.
QString RideControls::label(int id, bool capital)
{
    if (id < 0) {
        return capital ? tr("This controller") : tr("this controller");
    }
    return tr("CAN %1").arg(id);
}

// The request is passed to the wait instead of being sent before it, so the reply cannot arrive
// ahead of the wait. The result lands in the session's shared motor configuration and replaces any
// unsaved edits there.
bool RideControls::readMc()
{
    ConfigParams *mc = mSession->mcConfig();
    Commands *c = mSession->commands();
    return SignalWait::wait(mc, &ConfigParams::updated, kConfigWaitMs, [c]() { c->getMcconf(); });
}

bool RideControls::readApp()
{
    ConfigParams *app = mSession->appConfig();
    Commands *c = mSession->commands();
    return SignalWait::wait(app, &ConfigParams::updated, kConfigWaitMs, [c]() { c->getAppConf(); });
}

// Acknowledgements of other kinds are passed over by the predicate, so a late app acknowledgement
// does not confirm a motor write.
bool RideControls::writeAcked(const QString &ackText, const std::function<void()> &start)
{
    return SignalWait::waitFor(
        mSession->commands(), &Commands::ackReceived, kConfigWaitMs,
        [&ackText](const QString &kind) { return kind == ackText; }, start);
}

bool RideControls::writeMcConfirmed(const QList<VehicleProfile::Setting> &settings)
{
    ConfigParams *mc = mSession->mcConfig();
    QList<double> expected;
    for (const VehicleProfile::Setting &s : settings) {
        // Copied before the write because readMc below overwrites the same object; afterwards the
        // intended values could no longer be told from those the controller returned. Reading them
        // back out of the object also keeps any conversion applySettings made.
        expected << valueOf(mc, s.name);
    }
    Commands *c = mSession->commands();
    if (!writeAcked(kAckMotor, [c]() { c->setMcconf(false); })) {
        return false;
    }
    // An acknowledgement alone does not show the values were taken.
    if (!readMc()) {
        return false;
    }
    for (qsizetype i = 0; i < settings.size(); ++i) {
        const double got = valueOf(mc, settings.at(i).name);
        const double want = expected.at(i);
        // The allowed difference grows with the value to absorb rounding in transfer: 0.00015 for
        // 0.5, about 0.8 for 8000 ERPM. Written as a negated test so that NaN counts as a
        // mismatch.
        if (!(std::fabs(got - want) <= 1e-4 + 1e-4 * std::fabs(want))) {
            return false;
        }
    }
    return true;
}

// Asks each board for its firmware data and keeps those that report themselves as motor
// controllers; other CAN nodes are left out. The list is built anew at every call, with the linked
// board first if it is a controller.
QList<RideControls::Controller> RideControls::vehicleControllers()
{
    QList<Controller> list;
    if (!connected()) {
        return list;
    }

    // -1 is always the board the link reaches with forwarding off, the board
    // the walks write to; a forwarding target set outside the walks is one
    // more CAN node.
    FW_RX_PARAMS params = mSession->getLastFwRxParams();
    FW_RX_PARAMS fresh;
    // The last known answer stays in use when the fresh query fails or comes back without a
    // hardware name.
    if (mSession->fwVersionBlockingCan(&fresh, -1, kFwWaitMs) && !fresh.hw.isEmpty()) {
        params = fresh;
    }
    if (params.hwType == HW_TYPE_KELB) {
        // The key joins the UUID with the id, here "/-1", and names the controller in the stored
        // settings. A controller seen once over the link and once over CAN therefore has two
        // different keys.
        list << Controller{-1, params.hw, QString::fromLatin1(params.uuid.toHex()) + QStringLiteral("/-1")};
    }

    const QList<int> ids = mSession->scanCan();
    for (int id : ids) {
        FW_RX_PARAMS p;
        if (mSession->fwVersionBlockingCan(&p, id, kFwWaitCanMs) && p.hwType == HW_TYPE_KELB) {
            list << Controller{id, p.hw, QString::fromLatin1(p.uuid.toHex()) + QLatin1Char('/') + QString::number(id)};
        }
    }
    return list;
}

QVariantList RideControls::vehicleControllerList()
{
    QVariantList out;
    for (const Controller &c : vehicleControllers()) {
        const QString name
            = c.id < 0 ? tr("This controller (%1)").arg(c.hwName) : tr("CAN %1 (%2)").arg(c.id).arg(c.hwName);
        out << QVariantMap{{QStringLiteral("id"), c.id}, {QStringLiteral("name"), name}};
    }
    return out;
}

// Visits the controllers in order and stops at the first error; those already written keep their
// new values. fn returns the settings to change, and an empty list leaves the controller
// untouched, which is how controllersOnBus uses the walk only to read. confirmed runs only for a
// controller whose values were read back and matched.
QString RideControls::forEachController(const McSettingsFn &fn,
                                        const std::function<void(const Controller &)> &confirmed)
{
    if (!connected()) {
        return notConnected();
    }
    const QList<Controller> controllers = vehicleControllers();
    if (controllers.isEmpty()) {
        return noController();
    }

    // The walks change no motor current or absolute maximum: each controller
    // gets back its own as it just sent them, so the current check has
    // nothing new to ask. The drive share, which lets the motor use more of
    // them, is asked about by its page first.
    ConfigParams *mc = mSession->mcConfig();
    for (const Controller &c : controllers) {
        QString error;
        bool written = false;
        {
            // The inner block ends this scope before the reads and the confirmed call further
            // down, so that these no longer run with the controller's forwarding in force.
            const CanOverrideScope scope(mSession, c.id);
            if (!readMc()) {
                return tr("Could not read the configuration of %1").arg(label(c.id, false));
            }
            const QList<VehicleProfile::Setting> settings = fn(c, mc, &error);
            // An error set by fn prevents the write even if it also returned settings, and
            // applySettings can still refuse them.
            if (error.isEmpty() && !settings.isEmpty() && VehicleProfile::applySettings(mc, settings, &error)) {
                if (writeMcConfirmed(settings)) {
                    written = true;
                } else {
                    error = notConfirmed();
                }
            }
        }
        if (!error.isEmpty()) {
            readMc();
            return error;
        }
        if (written && confirmed) {
            confirmed(c);
        }
    }
    // The shared object still holds the last controller's values; this read replaces them with
    // those of the board normally addressed.
    readMc();
    return {};
}

// The app counterpart of forEachController. fn edits the configuration in place and returns true
// to have it written; false means it only looked. The write is confirmed by its acknowledgement
// alone, without reading back.
QString RideControls::forEachControllerApp(const AppEditFn &fn)
{
    if (!connected()) {
        return notConnected();
    }
    const QList<Controller> controllers = vehicleControllers();
    if (controllers.isEmpty()) {
        return noController();
    }

    ConfigParams *app = mSession->appConfig();
    Commands *cmds = mSession->commands();
    QString error;
    for (const Controller &c : controllers) {
        {
            const CanOverrideScope scope(mSession, c.id);
            if (readApp()) {
                if (fn(c, app, &error) && error.isEmpty()) {
                    if (!writeAcked(kAckApp, [cmds]() { cmds->setAppConf(); })) {
                        error = notConfirmed();
                    }
                }
            } else {
                error = tr("Could not read the app settings of %1").arg(label(c.id, false));
            }
        }
        if (!error.isEmpty()) {
            break;
        }
    }
    // Runs after an error too, outside the scope, so the shared app configuration does not stay
    // with the last controller visited.
    readApp();
    return error;
}

// Collects the figures during a walk that writes nothing. On failure the list holds a single map
// with an "error" key, which callers have to check for before using the other keys.
QVariantList RideControls::controllersOnBus()
{
    QVariantList list;
    const QString error = forEachController([&list](const Controller &c, ConfigParams *mc, QString *) {
        list << QVariantMap{
            {QStringLiteral("id"), c.id},
            {QStringLiteral("currentScale"), mc->getParamDouble(QStringLiteral("l_current_max_scale"))},
            {QStringLiteral("maxErpm"), mc->getParamDouble(QStringLiteral("l_max_erpm"))},
            {QStringLiteral("polePairs"), mc->getParamInt(QStringLiteral("si_motor_poles")) / 2},
            {QStringLiteral("gear"), mc->getParamDouble(QStringLiteral("si_gear_ratio"))},
            {QStringLiteral("wheel"), mc->getParamDouble(QStringLiteral("si_wheel_diameter"))},
            {QStringLiteral("batteryMax"), mc->getParamDouble(QStringLiteral("l_in_current_max"))},
        };
        return QList<VehicleProfile::Setting>();
    });
    if (!error.isEmpty()) {
        return {QVariantMap{{QStringLiteral("error"), error}}};
    }
    return list;
}

// Road speed to wheel turns per minute, then times gear and pole pairs: 25 km/h on a 0.25 m wheel
// is about 530 turns, and with gear 1 and 15 pole pairs about 7958 ERPM. Without a wheel size the
// result is 0, which setSpeedLimit treats as an error.
double RideControls::kmhToErpm(double kmh, int polePairs, double gear, double wheel)
{
    if (!(wheel > 0.0)) {
        return 0.0;
    }
    return polePairs * (gear * (kmh / 3.6 / (wheel * M_PI) * 60.0));
}

double RideControls::erpmToKmh(double erpm, int polePairs, double gear, double wheel)
{
    // The inverse of kmhToErpm, so 7958 ERPM in its example gives 25 km/h again. Pole pairs and
    // gear are divisors here and need the guard; a wheel of 0 simply gives 0.
    if (polePairs <= 0 || !(gear > 0.0)) {
        return 0.0;
    }
    return wheel * (erpm / polePairs / gear / 60.0 * M_PI) * 3.6;
}

// A speed above 0 sets a limit; 0 or less restores the ERPM limit remembered from before. Each
// controller has its own remembered value, found through its key.
QString RideControls::setSpeedLimit(double kmh)
{
    QSettings &s = settings();
    auto keyOf = [](const Controller &c) { return QStringLiteral("simple/maxErpmBefore/") + c.key; };
    const QString why = tr("%1 km/h").arg(shortest(kmh));
    return forEachController(
        [&](const Controller &c, ConfigParams *mc, QString *error) -> QList<VehicleProfile::Setting> {
            const QString key = keyOf(c);
            if (kmh > 0.0) {
                // Only the first limit saves the old value. Going from 25 to 20 km/h would
                // otherwise record the 25 km/h limit as the original.
                if (!s.contains(key)) {
                    s.setValue(key, mc->getParamDouble(QStringLiteral("l_max_erpm")));
                }
                const double erpm = kmhToErpm(kmh, mc->getParamInt(QStringLiteral("si_motor_poles")) / 2,
                                              mc->getParamDouble(QStringLiteral("si_gear_ratio")),
                                              mc->getParamDouble(QStringLiteral("si_wheel_diameter")));
                if (!(erpm > 0.0)) {
                    *error = tr("A controller has no wheel size set");
                    return {};
                }
                return {{QStringLiteral("l_max_erpm"), erpm, why}};
            }
            // Nothing was remembered for this controller, so there is no limit to undo and it is
            // left alone.
            if (!s.contains(key)) {
                return {};
            }
            return {{QStringLiteral("l_max_erpm"), s.value(key).toDouble(), tr("the limit before")}};
        },
        [&](const Controller &c) {
            // Kept until the controller has its own limit back, so a failed
            // restore can be tried again.
            if (!(kmh > 0.0)) {
                s.remove(keyOf(c));
            }
        });
}

// The drive factor of the ride mode now active, or 1.0 if no stored mode has that name. setDrive
// and driveWriteQuestion both multiply by it.
double RideControls::modeDriveFactor()
{
    const QString now = rideModeNow();
    double factor = 1.0;
    for (const RideMode &m : loadRideModes()) {
        if (m.name == now) {
            factor = m.drive;
        }
    }
    return factor;
}

// Returns the question to put to the rider before setDrive, or an empty string if there is nothing
// to ask. It writes nothing to the controller.
QString RideControls::driveWriteQuestion(int canId, double scale)
{
    if (!connected() || !isControllerId(canId)) {
        return {};
    }
    QString question;
    {
        const CanOverrideScope scope(mSession, canId);
        if (readMc()) {
            // A larger share gives the motor more of the current the
            // controller holds; its own absolute maximum has to cover it.
            const ConfigParams *mc = mSession->mcConfig();
            // Uses the same product that setDrive writes, so the question concerns the value that
            // will really be sent.
            const QString text = ConfigWriteCheck::scaledQuestion(
                *mc, scale * modeDriveFactor(), mc->getParamDouble(QStringLiteral("l_current_min_scale")));
            if (!text.isEmpty()) {
                question = tr("%1: %2").arg(label(canId, true), text);
            }
        }
    }
    readMc();
    return question;
}

QString RideControls::setDrive(int canId, double scale)
{
    const double factor = modeDriveFactor();
    QString key;
    const QString result
        = forEachController([&](const Controller &c, ConfigParams *, QString *) -> QList<VehicleProfile::Setting> {
              // The walk still reads every controller, but only the chosen one returns a setting
              // to write.
              if (c.id != canId) {
                  return {};
              }
              key = c.key;
              return {{QStringLiteral("l_current_max_scale"), scale * factor, tr("the rider's")}};
          });
    // Only a controller that is on the bus has a share of its own to keep.
    if (result.isEmpty() && !key.isEmpty() && scale >= 0.0 && scale <= 1.0) {
        // Stores the share without the mode's factor: a share of 0.8 in a mode with factor 0.5
        // writes 0.4 but keeps 0.8. Storing the product would apply the factor again next time.
        settings().setValue(QStringLiteral("simple/modeBase/%1/share").arg(key), scale);
    }
    return result;
}

QString RideControls::setBatteryCurrentTotal(double totalA)
{
    if (!(totalA > 0.0)) {
        return tr("The battery current has to be above 0 A");
    }
    const QVariantList list = controllersOnBus();
    double sum = 0.0;
    for (const QVariant &v : list) {
        const QVariantMap e = v.toMap();
        if (e.contains(QStringLiteral("error"))) {
            return e.value(QStringLiteral("error")).toString();
        }
        sum += e.value(QStringLiteral("batteryMax")).toDouble();
    }
    if (!(sum > 0.0)) {
        return tr("The controllers have no battery current limit to scale");
    }
    // One common factor keeps the proportions between the controllers: limits of 30 and 20 A with
    // a new total of 40 A give 0.8, hence 24 and 16 A. A sum of 0 was refused above because it
    // would be the divisor.
    const double factor = totalA / sum;
    return forEachController([factor](const Controller &, ConfigParams *mc, QString *) {
        return QList<VehicleProfile::Setting>{{QStringLiteral("l_in_current_max"),
                                               mc->getParamDouble(QStringLiteral("l_in_current_max")) * factor,
                                               tr("the battery's protection")}};
    });
}

// Gives the parameter group of the throttle app in use, to which callers append names such as
// ".multi_esc". Empty means that the app is neither of the two handled here, or that the
// configuration lacks the parameter.
QString RideControls::throttleAppPrefix(ConfigParams *appConf)
{
    const QString key = QStringLiteral("app_to_use");
    if (!appConf->hasParam(key)) {
        return {};
    }
    switch (appConf->getParamEnum(key)) {
    case 2:
    case 5:
    case 10:
        return QStringLiteral("app_adc_conf");
    case 1:
    case 4:
        return QStringLiteral("app_ppm_conf");
    default:
        return {};
    }
}

// Tells whether traction control makes sense on this vehicle and how it is set now. One walk over
// the motor configurations compares the controllers, a second over the app configurations finds
// those that drive the others. Nothing is written.
QVariantMap RideControls::tractionStatus()
{
    const QVariantList list = controllersOnBus();
    if (list.isEmpty()) {
        return {{QStringLiteral("error"), notConnected()}};
    }
    const QVariantMap first = list.first().toMap();
    if (first.contains(QStringLiteral("error"))) {
        return {{QStringLiteral("error"), first.value(QStringLiteral("error"))}};
    }

    QVariantMap result;
    QMap<int, double> perKmh;
    QString zeroLabel;
    double largest = 0.0;
    double smallest = 1e18;
    for (const QVariant &v : list) {
        const QVariantMap e = v.toMap();
        const int id = e.value(QStringLiteral("id")).toInt();
        if (e.value(QStringLiteral("currentScale")).toDouble() < 0.05 && zeroLabel.isEmpty()) {
            zeroLabel = label(id, true);
        }
        const double r = erpmPerKmh(e);
        perKmh.insert(id, r);
        largest = qMax(largest, r);
        smallest = qMin(smallest, r);
    }
    // The gap relative to the slowest ratio: 318 and 334 ERPM per km/h are about 0.05 apart, above
    // the 0.03 allowed. If a ratio is 0 the spread is set to 1.0, which avoids the division and
    // also rules out a comparison.
    const double spread = smallest > 0.0 ? (largest - smallest) / smallest : 1.0;
    const bool freewheelBlock = !zeroLabel.isEmpty() && mHooks.speedDashFreewheel();
    result.insert(QStringLiteral("controllers"), int(list.size()));
    result.insert(QStringLiteral("spread"), spread);
    result.insert(QStringLiteral("comparable"), list.size() > 1 && smallest > 0.0 && !freewheelBlock && spread <= 0.03);
    QString why;
    // The first reason that applies is the one shown, and these cases together cover each way
    // "comparable" can be false.
    if (list.size() <= 1) {
        why = tr("Traction control needs two or more controllers, each with its own wheel");
    } else if (!(smallest > 0.0)) {
        why = tr("A controller has no pole pairs, gear or wheel size set");
    } else if (spread > 0.03) {
        why = tr("The controllers turn at different ERPM for the same speed (%1 % apart): their motors, gears or "
                 "wheels differ, so comparing them would cut the wrong wheel")
                  .arg(int(spread * 100.0 + 0.5));
    } else if (freewheelBlock) {
        why = tr("%1 drives at 0 %: its hub freewheels, so its motor stops and reads as the slowest wheel, and the "
                 "others would be cut")
                  .arg(zeroLabel);
    }

    QVariantList masters;
    const QString error = forEachControllerApp([&](const Controller &c, ConfigParams *app, QString *) {
        const QString prefix = throttleAppPrefix(app);
        if (prefix.isEmpty() || !app->getParamBool(prefix + QStringLiteral(".multi_esc"))) {
            return false;
        }
        const bool on = app->getParamBool(prefix + QStringLiteral(".tc"));
        const double r = perKmh.value(c.id, 0.0);
        // The configuration holds the difference in ERPM; dividing by this controller's ERPM per
        // km/h gives a road speed. Off, or without a known ratio, it shows 0.
        const double kmh = on && r > 0.0 ? app->getParamDouble(prefix + QStringLiteral(".tc_max_diff")) / r : 0.0;
        masters << QVariantMap{{QStringLiteral("id"), c.id},
                               {QStringLiteral("app"), prefix},
                               {QStringLiteral("on"), on},
                               {QStringLiteral("kmh"), kmh}};
        return false;
    });
    if (!error.isEmpty()) {
        result.insert(QStringLiteral("error"), error);
    }
    result.insert(QStringLiteral("masters"), masters);
    if (masters.isEmpty()) {
        result.insert(QStringLiteral("kmh"), 0.0);
        if (why.isEmpty()) {
            why = tr("No controller drives the others over CAN from its throttle (the ADC or PPM app with multiple "
                     "ESCs over CAN on)");
        }
    } else {
        // Only the first master's value stands for the vehicle; the others keep theirs in
        // "masters".
        result.insert(QStringLiteral("kmh"), masters.first().toMap().value(QStringLiteral("kmh")));
    }
    if (!why.isEmpty()) {
        result.insert(QStringLiteral("why"), why);
    }
    return result;
}

QString RideControls::setTractionControl(double kmh)
{
    if (kmh < 0.0) {
        return tr("The speed difference can't be negative");
    }
    const QVariantMap status = tractionStatus();
    if (status.contains(QStringLiteral("error"))) {
        return status.value(QStringLiteral("error")).toString();
    }
    // Comparability matters only for switching on. With 0 km/h traction control can be switched
    // off even on a vehicle where it should not run.
    if (kmh > 0.0 && !status.value(QStringLiteral("comparable")).toBool()) {
        return status.value(QStringLiteral("why")).toString();
    }
    if (status.value(QStringLiteral("masters")).toList().isEmpty()) {
        return status.value(QStringLiteral("why")).toString();
    }
    QMap<int, double> perKmh;
    // Ratios are collected before the app walk, since that walk reads app configurations and the
    // ratios come from the motor ones.
    for (const QVariant &v : controllersOnBus()) {
        const QVariantMap e = v.toMap();
        if (e.contains(QStringLiteral("error"))) {
            return e.value(QStringLiteral("error")).toString();
        }
        perKmh.insert(e.value(QStringLiteral("id")).toInt(), erpmPerKmh(e));
    }
    return forEachControllerApp([&](const Controller &c, ConfigParams *app, QString *) {
        const QString prefix = throttleAppPrefix(app);
        if (prefix.isEmpty() || !app->getParamBool(prefix + QStringLiteral(".multi_esc"))) {
            return false;
        }
        app->updateParamBool(prefix + QStringLiteral(".tc"), kmh > 0.0);
        if (kmh > 0.0) {
            // Back from km/h to this controller's ERPM: 3 km/h at 318 ERPM per km/h gives 954.
            // When switching off, the stored difference is left as it was.
            app->updateParamDouble(prefix + QStringLiteral(".tc_max_diff"), kmh * perKmh.value(c.id, 0.0));
        }
        return true;
    });
}

// Returns the reason why cruise control can't be used, or an empty string if the configuration
// allows it. The app is checked first because the later parameters belong to the ADC app.
QString RideControls::cruiseCheck(ConfigParams *appConf)
{
    if (throttleAppPrefix(appConf) != QLatin1String("app_adc_conf")) {
        return tr("Gesture cruise control is part of the ADC throttle app, and this controller does not use it");
    }
    if (!appConf->hasParam(QStringLiteral("app_adc_conf.cc_gesture"))) {
        return tr("This controller's firmware has no gesture cruise control; update it first");
    }
    const int type = appConf->getParamEnum(QStringLiteral("app_adc_conf.ctrl_type"));
    if (type != 4 && type != 8) {
        return tr("It needs the throttle and the brake lever on separate inputs (a control type with Brake ADC2 in "
                  "its name)");
    }
    return {};
}

QVariantMap RideControls::cruiseStatus()
{
    QVariantMap result;
    bool found = false;
    QString reason;
    Commands *cmds = mSession->commands();
    const QString error = forEachControllerApp([&](const Controller &, ConfigParams *app, QString *) {
        // One suitable controller is enough. The walk still goes on to the rest, but they are no
        // longer asked.
        if (found) {
            return false;
        }
        QString err = cruiseCheck(app);
        if (err.isEmpty()) {
            bool reported = false;
            // The configuration alone does not show whether the firmware build contains the
            // function, so the controller is asked for its ADC state. If no answer comes, reported
            // stays false and counts the same as a build without it.
            SignalWait::waitFor(
                cmds, &Commands::adcCruiseReceived, kAdcWaitMs,
                [&reported](bool r, int, double, int) {
                    reported = r;
                    return true;
                },
                [cmds]() { cmds->getDecodedAdc(); });
            if (!reported) {
                err = tr("This controller's firmware build has no gesture cruise control: on a board without room "
                         "for it with LispBM, the Lua build has it");
            }
        }
        if (err.isEmpty()) {
            found = true;
            result.insert(QStringLiteral("on"), app->getParamBool(QStringLiteral("app_adc_conf.cc_gesture")));
            result.insert(QStringLiteral("exit"), app->getParamDouble(QStringLiteral("app_adc_conf.cc_exit")));
        } else if (reason.isEmpty() || throttleAppPrefix(app) == QLatin1String("app_adc_conf")) {
            reason = err;
        }
        return false;
    });
    if (!error.isEmpty()) {
        result.insert(QStringLiteral("error"), error);
    }
    result.insert(QStringLiteral("available"), found);
    if (!found) {
        result.insert(QStringLiteral("why"), reason);
    }
    return result;
}

QString RideControls::setCruise(bool on, double exitLevel)
{
    // Levels are fractions, so 0.05 to 0.5 is the 5 to 50 % of the message; the negated test
    // refuses NaN too.
    if (!(exitLevel >= 0.05 && exitLevel <= 0.5)) {
        return tr("The exit threshold has to be between 5 and 50 %");
    }
    bool found = false;
    const QString result = forEachControllerApp([&](const Controller &, ConfigParams *app, QString *) {
        if (!cruiseCheck(app).isEmpty()) {
            return false;
        }
        found = true;
        app->updateParamBool(QStringLiteral("app_adc_conf.cc_gesture"), on);
        app->updateParamDouble(QStringLiteral("app_adc_conf.cc_exit"), exitLevel);
        return true;
    });
    // An error is returned as it is, and an empty result with found set means success. If no
    // controller qualified, the reason is fetched from cruiseStatus below, which costs another
    // walk over the bus.
    if (!result.isEmpty() || found) {
        return result;
    }
    return cruiseStatus().value(QStringLiteral("why")).toString();
}
