/*
 * Stores the ride modes and their PIN in the settings, and turns a chosen mode into limits written
 * to the vehicle's controllers. Saving, changing the PIN and applying a mode share one PIN check
 * with one count of wrong tries. Applying a mode first records each controller's own limits under
 * its key, and modeLimits computes from those records, so modes do not build on one another. The
 * name of the mode ridden now is stored after every controller has been handled without an error,
 * and later PIN decisions rest on it.
 */
#include "ridecontrols.h"

#include "boardsession.h"
#include "canoverridescope.h"
#include "commands.h"
#include "configparams.h"
#include "configwritecheck.h"
#include "ridemode.h"

#include <QtCore/QDateTime>
#include <QtCore/QSettings>
#include <QtCore/QUuid>

namespace {

const QString kModesKey = QStringLiteral("simple/rideModes");
const QString kModeNowKey = QStringLiteral("simple/rideModeNow");
const QString kPinKey = QStringLiteral("simple/rideModePin");
const QString kSaltKey = QStringLiteral("simple/rideModePinSalt");
const QString kAckTemp = QStringLiteral("COMM_SET_MCCONF_TEMP Write OK");
const QString kAckAppStored = QStringLiteral("App config write OK");
const QString kAckAppUnstored = QStringLiteral("App config set OK");

// Names match exactly, including case, and the last match wins. The result points into the list
// passed in, so the caller has to keep that list alive and unchanged while using it; it is null
// when no mode has the name.
const RideMode *findMode(const QList<RideMode> &modes, const QString &name)
{
    const RideMode *found = nullptr;
    for (const RideMode &m : modes) {
        if (m.name == name) {
            found = &m;
        }
    }
    return found;
}

// Whether next keeps the legal mode ridden now as it is or tighter: same name,
// still legal and on, and no limit raised or lifted.
bool keepsLegalMode(const RideMode &now, const QList<RideMode> &next)
{
    const RideMode *m = findMode(next, now.name);
    if (!m || !m->legal || !m->enabled) {
        return false;
    }
    // A power of zero or less means no limit. If the mode ridden now has 500 W, then 400 W keeps
    // it, while 600 W raises the limit and 0 W lifts it; if it has no limit, any power is
    // accepted.
    const bool powerKept = now.powerW <= 0.0 || (m->powerW > 0.0 && m->powerW <= now.powerW);
    // A top speed of zero would pass the comparison as a lower number, so it is ruled out
    // separately.
    return m->topKmh > 0.0 && m->topKmh <= now.topKmh && powerKept && m->drive <= now.drive
        && m->battery <= now.battery;
}

} // namespace

qint64 RideControls::nowMs() const
{
    return mClock ? mClock() : QDateTime::currentMSecsSinceEpoch();
}

QList<RideMode> RideControls::loadRideModes()
{
    QList<RideMode> modes;
    // A list entry that is no map is not a mode; what a map holds of the
    // wrong type reads as the field's default or as a value validation refuses.
    for (const QVariant &v : settings().value(kModesKey).toList()) {
        if (v.canConvert<QVariantMap>()) {
            modes << RideMode::fromMap(v.toMap());
        }
    }
    // Nothing usable in the settings gives the default modes, so saving an empty list brings the
    // defaults back rather than leaving no modes.
    return modes.isEmpty() ? defaultRideModes() : modes;
}

QVariantList RideControls::rideModes()
{
    QVariantList out;
    for (const RideMode &m : loadRideModes()) {
        out << m.toMap();
    }
    return out;
}

QString RideControls::rideModeNow()
{
    return settings().value(kModeNowKey).toString();
}

bool RideControls::rideModePinSet()
{
    return !settings().value(kPinKey).toString().isEmpty();
}

// Returns an empty text for the right PIN. The lock is tested before the PIN, so during the lock
// even the right one is refused. If the fifth wrong PIN in a row comes at 100000 ms, that call
// still returns wrongText, and calls are refused until the clock reaches 160000 ms. The count
// starts again at zero then, which gives five new tries.
QString RideControls::checkPin(const QString &pin, const QString &wrongText)
{
    const qint64 now = nowMs();
    if (now < mPinLockedUntil) {
        return tr("Too many wrong PINs: try again in a minute");
    }
    const QString stored = settings().value(kPinKey).toString();
    if (rideModePinHash(pin, settings().value(kSaltKey).toString()) == stored) {
        mWrongPins = 0;
        return {};
    }
    if (++mWrongPins >= kPinTries) {
        mWrongPins = 0;
        mPinLockedUntil = now + kPinLockMs;
    }
    return wrongText;
}

// Checks the whole list before it asks for the PIN or writes anything, so a faulty list costs no
// PIN try and leaves the stored modes untouched. What gets stored is each mode as RideMode reads
// it, not the map handed in.
QString RideControls::saveRideModes(const QVariantList &modes, const QString &pin)
{
    QList<RideMode> next;
    QVariantList kept;
    int legalCount = 0;
    for (const QVariant &v : modes) {
        const RideMode mode = RideMode::fromMap(v.toMap());
        const QString err = mode.validate();
        if (!err.isEmpty()) {
            return tr("%1: %2").arg(mode.name.isEmpty() ? tr("A mode") : mode.name, err);
        }
        for (const RideMode &earlier : std::as_const(next)) {
            // Case is ignored here, so "Eco" and "eco" clash, although findMode tells them apart.
            if (earlier.name.compare(mode.name, Qt::CaseInsensitive) == 0) {
                return tr("Two modes are called %1").arg(mode.name);
            }
        }
        if (mode.legal) {
            legalCount++;
        }
        next << mode;
        kept << mode.toMap();
    }
    if (legalCount >= 2) {
        return tr("There can be one legal mode");
    }

    // The PIN guards the legal mode being ridden; an edit that removes,
    // renames, turns off or loosens it is as good as leaving it.
    const QList<RideMode> stored = loadRideModes();
    const RideMode *now = findMode(stored, rideModeNow());
    if (now && now->legal && now->enabled && rideModePinSet() && !keepsLegalMode(*now, next)) {
        if (pin.isEmpty()) {
            // The bare word "pin" is a signal that a PIN has to be entered, not a message to show,
            // and is therefore not translated. It is returned before checkPin runs, so it does not
            // count as a wrong try.
            return QStringLiteral("pin");
        }
        const QString err = checkPin(pin, tr("That is not the PIN"));
        if (!err.isEmpty()) {
            return err;
        }
    }
    settings().setValue(kModesKey, kept);
    return {};
}

QString RideControls::setRideModePin(const QString &oldPin, const QString &pin)
{
    // Replacing or removing a PIN needs the old one, and a wrong old PIN counts toward the same
    // lock as one entered for a mode.
    if (rideModePinSet()) {
        const QString err = checkPin(oldPin, tr("That is not the current PIN"));
        if (!err.isEmpty()) {
            return err;
        }
    }
    if (pin.isEmpty()) {
        // The stored hash alone decides whether a PIN is set, so removing it is enough; the salt
        // left behind is replaced with the next PIN.
        settings().remove(kPinKey);
        return {};
    }
    if (pin.size() >= 4) {
        const QString salt = QUuid::createUuid().toString(QUuid::WithoutBraces);
        settings().setValue(kSaltKey, salt);
        settings().setValue(kPinKey, rideModePinHash(pin, salt));
        return {};
    }
    return tr("A PIN needs four or more digits");
}

RideModeLimits RideControls::modeLimits(const RideMode &mode, int controllers, const Controller &c,
                                        const ConfigParams &mc)
{
    // What applying the mode keeps for this controller, or what it would
    // keep: the board's own values until then.
    const QString base = QStringLiteral("simple/modeBase/%1/").arg(c.key);
    QSettings &s = settings();
    // Each value comes from the record if there is one, else from the configuration just read.
    // Once a mode is applied the controller holds that mode's limits: if its own limit is 40000
    // ERPM and a mode left 20000, the next mode still has to start from 40000.
    const auto kept = [&](const QString &key, const QString &param) {
        return s.contains(base + key) ? s.value(base + key).toDouble() : mc.getParamDouble(param);
    };
    return rideModeLimits(mode, controllers, kept(QStringLiteral("share"), QStringLiteral("l_current_max_scale")),
                          mc.getParamInt(QStringLiteral("si_motor_poles")) / 2,
                          mc.getParamDouble(QStringLiteral("si_gear_ratio")),
                          mc.getParamDouble(QStringLiteral("si_wheel_diameter")),
                          kept(QStringLiteral("erpm"), QStringLiteral("l_max_erpm")),
                          kept(QStringLiteral("watt"), QStringLiteral("l_watt_max")),
                          kept(QStringLiteral("inMax"), QStringLiteral("l_in_current_max")));
}

// Only reads, and stops at the first controller with something to ask. A controller that can't be
// read is passed over here.
QString RideControls::rideModeWriteQuestion(const QString &name)
{
    const QList<RideMode> modes = loadRideModes();
    const RideMode *target = findMode(modes, name);
    // Whatever keeps the mode from being applied is said by applying it.
    if (!target || !target->validate().isEmpty() || !connected()) {
        return {};
    }
    const QList<Controller> controllers = vehicleControllers();
    const int n = int(controllers.size());
    ConfigParams *mc = mSession->mcConfig();
    QString question;
    for (const Controller &c : controllers) {
        {
            const CanOverrideScope scope(mSession, c.id);
            if (!readMc()) {
                continue;
            }
            // The mode scales the currents each controller holds; its own
            // absolute maximum has to cover what that leaves.
            const RideModeLimits limits = modeLimits(*target, n, c, *mc);
            const QString text = ConfigWriteCheck::scaledQuestion(*mc, limits.currentMaxScale, limits.currentMinScale);
            if (!text.isEmpty()) {
                question = n > 1 ? tr("%1: %2").arg(label(c.id, true), text) : text;
            }
        }
        if (!question.isEmpty()) {
            break;
        }
    }
    // The loop leaves the last controller's configuration in the shared model. Reading again
    // outside the scope brings back that of the connected board.
    readMc();
    return question;
}

// Returns an empty text on success, "pin" when a PIN has to be entered, else an error. The loop
// stops at the first error: controllers handled before it keep what they were sent, and the stored
// name of the current mode does not change.
QString RideControls::applyRideMode(const QString &name, const QString &pin)
{
    const QList<RideMode> modes = loadRideModes();
    const RideMode *target = findMode(modes, name);
    const RideMode *current = findMode(modes, rideModeNow());
    if (!target) {
        return tr("No mode called %1").arg(name);
    }
    if (target->legal && !target->enabled) {
        return tr("The legal mode is not turned on");
    }
    const QString invalid = target->validate();
    if (!invalid.isEmpty()) {
        return invalid;
    }
    // Only leaving an enabled legal mode for one that is not legal asks for the PIN; entering the
    // legal mode does not.
    if (current && current->legal && current->enabled && !target->legal && rideModePinSet()) {
        if (pin.isEmpty()) {
            return QStringLiteral("pin");
        }
        const QString err = checkPin(pin, tr("That is not the PIN"));
        if (!err.isEmpty()) {
            return err;
        }
    }
    if (!connected()) {
        return tr("Not connected to a controller");
    }

    // One decision for both writes below: whether the motor limits and the throttle settings are
    // stored on the controller or only set.
    const bool store = legalModeAllows(*target, modes);
    const QList<Controller> controllers = vehicleControllers();
    if (controllers.isEmpty()) {
        return tr("No controller answered: the board connected is not one, and none is on its CAN bus");
    }
    const int n = int(controllers.size());
    ConfigParams *mc = mSession->mcConfig();
    ConfigParams *app = mSession->appConfig();
    Commands *cmds = mSession->commands();
    QSettings &s = settings();

    QString error;
    for (const Controller &c : controllers) {
        {
            const CanOverrideScope scope(mSession, c.id);
            if (!readMc()) {
                error = tr("Could not read the configuration of %1").arg(label(c.id, false));
            } else {
                const QString base = QStringLiteral("simple/modeBase/%1/").arg(c.key);
                // Recorded once, before the first mode is written, because afterwards the
                // configuration can hold a mode's limits instead of the controller's own. The
                // three values are written together, so testing for one covers all. This has to
                // stay ahead of the write below.
                if (!s.contains(base + QStringLiteral("erpm"))) {
                    s.setValue(base + QStringLiteral("erpm"), mc->getParamDouble(QStringLiteral("l_max_erpm")));
                    s.setValue(base + QStringLiteral("watt"), mc->getParamDouble(QStringLiteral("l_watt_max")));
                    s.setValue(base + QStringLiteral("inMax"), mc->getParamDouble(QStringLiteral("l_in_current_max")));
                }
                // The rider's drive share may be there already; it is not replaced.
                if (!s.contains(base + QStringLiteral("share"))) {
                    s.setValue(base + QStringLiteral("share"),
                               mc->getParamDouble(QStringLiteral("l_current_max_scale")));
                }
                const RideModeLimits limits = modeLimits(*target, n, c, *mc);
                MCCONF_TEMP t;
                t.current_min_scale = limits.currentMinScale;
                t.current_max_scale = limits.currentMaxScale;
                // The mode changes the current scales and the upper limits for ERPM, power and
                // battery current. The lower limits and the duty range go back as they were read.
                t.erpm_or_speed_min = mc->getParamDouble(QStringLiteral("l_min_erpm"));
                t.erpm_or_speed_max = limits.erpmMax;
                t.duty_min = mc->getParamDouble(QStringLiteral("l_min_duty"));
                t.duty_max = mc->getParamDouble(QStringLiteral("l_max_duty"));
                t.watt_min = mc->getParamDouble(QStringLiteral("l_watt_min"));
                t.watt_max = limits.wattMax;
                const double inMin = mc->getParamDouble(QStringLiteral("l_in_current_min"));
                const double inMax = limits.inCurrentMax;
                if (!writeAcked(kAckTemp, [=]() { cmds->setMcconfTempBattery(t, store, inMin, inMax); })) {
                    error = tr("%1 did not confirm the mode").arg(label(c.id, true));
                }
            }
            if (error.isEmpty() && readApp()) {
                const QString prefix = throttleAppPrefix(app);
                // An empty prefix means there is no throttle setting to change here, so the app
                // configuration is not written.
                if (!prefix.isEmpty()) {
                    app->updateParamDouble(prefix + QStringLiteral(".throttle_exp"), throttleExpOf(target->response));
                    // A negative ramp time leaves the controller's own ramp alone, while zero is a
                    // real value and is written.
                    if (target->rampS >= 0.0) {
                        app->updateParamDouble(prefix + QStringLiteral(".ramp_time_pos"), target->rampS);
                    }
                    // The two commands are acknowledged with different texts, so each has to be
                    // paired with its own or the wait confirms nothing.
                    const bool acked = store ? writeAcked(kAckAppStored, [cmds]() { cmds->setAppConf(); })
                                             : writeAcked(kAckAppUnstored, [cmds]() { cmds->setAppConfNoStore(); });
                    if (!acked) {
                        error = tr("The throttle's controller did not confirm the mode");
                    }
                }
            }
        }
        if (!error.isEmpty()) {
            break;
        }
    }
    // Both models still hold the last controller visited, so they are read again for the connected
    // board, after an error too.
    readMc();
    readApp();
    if (error.isEmpty()) {
        s.setValue(kModeNowKey, target->name);
    }
    return error;
}
