/*
 * Takes a vehicle profile from JSON text to values written into a controller's configuration. The
 * usual path is parse, resolveParts to fill in the parts it refers to, forController for one
 * controller's view, settingsFor to derive the settings, then applySettings, which checks them
 * before it writes. The functions share no state and hand over JSON objects by value; only
 * resolvePartRefs edits its argument in place. Failure shows as an empty result or false, with the
 * reason in the optional error string.
 */
#include "vehicleprofile.h"

#include "configparam.h"
#include "configparams.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QLocale>

namespace {

// Callers that do not want the reason may pass a null error.
void setError(QString *error, const QString &text)
{
    if (error) {
        *error = text;
    }
}

// Gives the shortest text that reads back as the same double, so 0.1 shows as "0.1" and not as a
// long row of digits.
QString numberText(double v)
{
    return QString::number(v, 'g', QLocale::FloatingPointShortest);
}

int roundHalfAway(double v)
{
    // The cast cuts toward zero, so the half is added away from zero first: 2.5 becomes 3, 2.4
    // becomes 2 and -2.5 becomes -3.
    return int(v < 0.0 ? v - 0.5 : v + 0.5);
}

} // namespace

QJsonObject VehicleProfile::parse(const QString &text, QString *error)
{
    QJsonParseError pe;
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &pe);
    if (pe.error != QJsonParseError::NoError || !doc.isObject()) {
        const QString why = pe.error != QJsonParseError::NoError ? pe.errorString() : QStringLiteral("not an object");
        setError(error, QStringLiteral("The profile is not a JSON object: ") + why);
        return {};
    }
    const QJsonObject obj = doc.object();
    const QJsonValue version = obj.value(QStringLiteral("profile"));
    // Stays 0, and is refused below, when the version is missing, is a string such as "1", or is a
    // fraction such as 1.5.
    int v = 0;
    if (version.isDouble()) {
        const double d = version.toDouble();
        if (d == double(int(d)) && d >= -2147483648.0 && d <= 2147483647.0) {
            v = int(d);
        }
    }
    if (v != 1) {
        setError(error, QStringLiteral("The profile's format is not one this version knows"));
        return {};
    }
    // A profile that gets this far holds at least its version, so an empty object from this
    // function means failure.
    return obj;
}

// Replaces each section that "parts" names with the library part's section, overlaid with the
// object's own fields. On failure the kinds already handled stay merged in object, so a caller
// that needs all or nothing passes a copy, as resolveParts does.
bool VehicleProfile::resolvePartRefs(QJsonObject &object, const QList<QJsonObject> &libraries, QString *error)
{
    const QJsonValue partsVal = object.value(QStringLiteral("parts"));
    // Having no part references is not an error: the sections stand as they are written.
    if (!partsVal.isObject()) {
        return true;
    }
    const QJsonObject parts = partsVal.toObject();
    // QJsonObject keeps its keys sorted, so this walks the kinds in ascending order.
    for (auto it = parts.begin(); it != parts.end(); ++it) {
        const QString kind = it.key();
        const QString id = it.value().toString();
        QJsonObject section;
        bool found = false;
        for (const QJsonObject &lib : libraries) {
            const QJsonArray list = lib.value(QStringLiteral("parts")).toArray();
            for (const QJsonValue &p : list) {
                const QJsonObject part = p.toObject();
                // The isString tests keep out a part that lacks a kind or an id, since toString
                // turns a missing value into an empty string that could equal an empty reference.
                if (part.value(QStringLiteral("kind")).toString() == kind
                    && part.value(QStringLiteral("id")).toString() == id
                    && part.value(QStringLiteral("kind")).isString() && part.value(QStringLiteral("id")).isString()) {
                    section = part.value(kind).toObject();
                    found = true;
                    break;
                }
            }
            // The first match wins, so the order of libraries decides between two that carry the
            // same kind and id.
            if (found) {
                break;
            }
        }
        // A part that is found but has no fields under its kind is refused just like one that is
        // missing.
        if (!found || section.isEmpty()) {
            setError(error, QStringLiteral("The profile's %1 \"%2\" is in none of the parts packages").arg(kind, id));
            return false;
        }
        // The object's own fields go in last and win: a part with gearRatio 5 and an own gearRatio
        // of 4 gives 4. The merge is one level deep, so a nested object is replaced whole.
        const QJsonObject own = object.value(kind).toObject();
        for (auto o = own.begin(); o != own.end(); ++o) {
            section.insert(o.key(), o.value());
        }
        object.insert(kind, section);
    }
    return true;
}

// Resolves the references of the profile itself and of each entry in "controllers", working on a
// copy. One unresolved reference anywhere gives an empty object.
QJsonObject VehicleProfile::resolveParts(const QJsonObject &profile, const QList<QJsonObject> &libraries,
                                         QString *error)
{
    QJsonObject copy = profile;
    if (!resolvePartRefs(copy, libraries, error)) {
        return {};
    }
    const QJsonArray controllers = copy.value(QStringLiteral("controllers")).toArray();
    QJsonArray resolved;
    for (const QJsonValue &c : controllers) {
        QJsonObject entry = c.toObject();
        if (!resolvePartRefs(entry, libraries, error)) {
            return {};
        }
        resolved.append(entry);
    }
    if (!resolved.isEmpty()) {
        copy.insert(QStringLiteral("controllers"), resolved);
    }
    return copy;
}

// Lays one controller's motor and wheel over the shared ones, field by field. An index outside the
// list returns the profile unchanged, which ratings uses by passing -1.
QJsonObject VehicleProfile::forController(const QJsonObject &profile, int index)
{
    QJsonObject copy = profile;
    const QJsonArray controllers = profile.value(QStringLiteral("controllers")).toArray();
    if (index < 0 || index >= controllers.size()) {
        return copy;
    }
    const QJsonObject entry = controllers.at(index).toObject();
    const QJsonObject entryParts = entry.value(QStringLiteral("parts")).toObject();
    for (const QLatin1String key : {QLatin1String("motor"), QLatin1String("wheel")}) {
        if (!entry.contains(key)) {
            continue;
        }
        // An entry that names its own part starts from nothing, because its section already holds
        // that part's fields; starting from the shared section would let another motor's values
        // show through where the part is silent. This relies on resolveParts having run and on
        // "parts" staying in the entry.
        QJsonObject base = entryParts.contains(key) ? QJsonObject() : profile.value(key).toObject();
        const QJsonObject own = entry.value(key).toObject();
        for (auto it = own.begin(); it != own.end(); ++it) {
            base.insert(it.key(), it.value());
        }
        copy.insert(key, base);
    }
    return copy;
}

bool VehicleProfile::controllersAlike(const QJsonObject &profile)
{
    const int n = int(profile.value(QStringLiteral("controllers")).toArray().size());
    if (n < 2) {
        return true;
    }
    // Comparing with the first view is enough, as views equal to it are equal to each other. Only
    // motor and wheel can differ between views.
    const QJsonObject first = forController(profile, 0);
    for (int i = 1; i < n; i++) {
        const QJsonObject view = forController(profile, i);
        for (const QLatin1String key : {QLatin1String("motor"), QLatin1String("wheel")}) {
            if (view.value(key) != first.value(key)) {
                return false;
            }
        }
    }
    return true;
}

// Expects a view from forController. Fields that are missing or not numbers are left out, and each
// setting carries the source text that explains it.
QList<VehicleProfile::Setting> VehicleProfile::settingsFor(const QJsonObject &view, int packIndex, int controllerCount,
                                                           QString *error)
{
    const QJsonObject battery = view.value(QStringLiteral("battery")).toObject();
    const QJsonObject motor = view.value(QStringLiteral("motor")).toObject();
    const QJsonObject wheel = view.value(QStringLiteral("wheel")).toObject();
    const QJsonArray packs = battery.value(QStringLiteral("packs")).toArray();
    if (packIndex < 0 || packIndex >= packs.size()) {
        setError(error, QStringLiteral("No such pack in the profile"));
        return {};
    }
    const QJsonObject pack = packs.at(packIndex).toObject();
    auto text = [](const QJsonObject &o, const char *key) { return o.value(QLatin1String(key)).toString(); };
    auto num = [](const QJsonObject &o, const char *key) { return o.value(QLatin1String(key)).isDouble(); };
    auto val = [](const QJsonObject &o, const char *key) { return o.value(QLatin1String(key)).toDouble(); };

    QList<Setting> out;
    if (num(battery, "cells")) {
        out.append({QStringLiteral("si_battery_cells"), val(battery, "cells"), text(battery, "cellsSource")});
    }
    if (num(pack, "ah")) {
        out.append({QStringLiteral("si_battery_ah"), val(pack, "ah"),
                    text(pack, "name") + QStringLiteral(" pack: ") + text(battery, "packsSource")});
    }
    // The two cut voltages are set together or not at all, so a new start is never paired with an
    // old end.
    if (num(battery, "cutStartV") && num(battery, "cutEndV")) {
        out.append({QStringLiteral("l_battery_cut_start"), val(battery, "cutStartV"), text(battery, "cutSource")});
        out.append({QStringLiteral("l_battery_cut_end"), val(battery, "cutEndV"), text(battery, "cutSource")});
    }
    // A current given per controller takes precedence. Otherwise the pack's current is divided
    // evenly: 60 A over 2 controllers gives 30 A each, and a count of 0 or less is treated as 1 to
    // keep the division valid.
    if (num(battery, "currentPerControllerA")) {
        out.append({QStringLiteral("l_in_current_max"), val(battery, "currentPerControllerA"),
                    text(battery, "currentSource")});
    } else if (num(battery, "packCurrentA")) {
        const int n = qMax(1, controllerCount);
        const double pack = val(battery, "packCurrentA");
        out.append({QStringLiteral("l_in_current_max"), pack / n,
                    QStringLiteral("the pack's %1 A shared by %2 controller%3: %4")
                        .arg(numberText(pack), QString::number(n), n >= 2 ? QStringLiteral("s") : QString(),
                             text(battery, "packCurrentASource"))});
    }
    if (num(motor, "polePairs")) {
        // The setting counts poles, not pairs: 15 pairs give 30.
        out.append({QStringLiteral("si_motor_poles"), 2.0 * val(motor, "polePairs"), text(motor, "polePairsSource")});
    }
    if (num(motor, "gearRatio")) {
        out.append({QStringLiteral("si_gear_ratio"), val(motor, "gearRatio"), text(motor, "gearRatioSource")});
    }
    if (num(wheel, "diameterM")) {
        out.append({QStringLiteral("si_wheel_diameter"), val(wheel, "diameterM"), text(wheel, "diameterMSource")});
    }
    if (out.isEmpty()) {
        setError(error, QStringLiteral("The profile sets nothing this version knows"));
    }
    return out;
}

bool VehicleProfile::checkSettings(ConfigParams *config, const QList<Setting> &settings, QString *error)
{
    for (const Setting &s : settings) {
        // A null config is treated as one that has no parameters, so the first setting is refused;
        // an empty list passes.
        const ConfigParam *p = config ? config->getParam(s.name) : nullptr;
        if (!p) {
            setError(error, s.name + QStringLiteral(" is not in this controller's configuration"));
            return false;
        }
        const bool isInt = p->type == ConfigParam::TypeInt;
        const double lo = isInt ? double(p->minInt) : p->minDouble;
        const double hi = isInt ? double(p->maxInt) : p->maxDouble;
        // A NaN from a profile is never inside the limits.
        if (!(s.value >= lo && s.value <= hi)) {
            setError(error,
                     QStringLiteral("%1 = %2 is outside what the controller takes (%3 to %4)")
                         .arg(s.name, numberText(s.value), numberText(lo), numberText(hi)));
            return false;
        }
    }
    return true;
}

bool VehicleProfile::applySettings(ConfigParams *config, const QList<Setting> &settings, QString *error)
{
    // The whole list is checked before the first write, so a refused setting leaves the
    // configuration untouched. The check also ensures that config and each parameter looked up
    // below exist.
    if (!checkSettings(config, settings, error)) {
        return false;
    }
    for (const Setting &s : settings) {
        const ConfigParam *p = config->getParam(s.name);
        if (p->type == ConfigParam::TypeInt) {
            // Rounding cannot leave the range just checked, because an integer parameter's limits
            // are whole numbers: with a maximum of 30, 29.6 becomes 30 and 30.4 was already
            // refused.
            config->updateParamInt(s.name, roundHalfAway(s.value));
        } else {
            config->updateParamDouble(s.name, s.value);
        }
    }
    return true;
}

// Adds up motor power and current over the controllers; a missing figure counts as 0. Listed
// controllers are summed one by one and controllerCount is ignored.
VehicleProfile::Ratings VehicleProfile::ratings(const QJsonObject &profile, int controllerCount)
{
    Ratings r;
    const int n = int(profile.value(QStringLiteral("controllers")).toArray().size());
    auto add = [&r](const QJsonObject &view) {
        const QJsonObject motor = view.value(QStringLiteral("motor")).toObject();
        r.powerW += motor.value(QStringLiteral("powerW")).toDouble(0.0);
        r.motorA += motor.value(QStringLiteral("continuousA")).toDouble(0.0);
    };
    if (n > 0) {
        for (int i = 0; i < n; i++) {
            add(forController(profile, i));
        }
    } else {
        // Without a list the same motor counts once per controller, at least once: 1000 W with a
        // count of 2 gives 2000 W.
        const QJsonObject own = forController(profile, -1);
        for (int i = 0; i < qMax(1, controllerCount); i++) {
            add(own);
        }
    }
    // The battery is shared by the vehicle, so its current is read once and not multiplied.
    r.batteryA = profile.value(QStringLiteral("battery")).toObject().value(QStringLiteral("continuousA")).toDouble(0.0);
    return r;
}
