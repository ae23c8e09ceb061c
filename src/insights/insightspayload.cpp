/*
 * Builds the JSON payload and the message text that carries it. Configuration parameters are first
 * flattened into plain fields, from which one map of values and one of labels are made under the
 * same names. Log columns pass only if their key is on a fixed list, and log rows are thinned
 * evenly to a limit. buildInsightsPayload joins these parts, and insightsMessage puts instructions
 * in front of the result. The default instructions refer to payload keys by name, so the two have
 * to change together.
 */
#include "insightspayload.h"

#include "configparam.h"
#include "configparams.h"
#include "datatypes.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QSet>

namespace {

QString fieldLabel(const QString &name, const QString &unit)
{
    if (name.isEmpty()) {
        return QString();
    }
    if (unit.isEmpty()) {
        return name;
    }
    // Both texts go in with one arg call, so a percent sign in the name or unit is not taken for a
    // placeholder.
    return QStringLiteral("%1 (%2)").arg(name, unit);
}

// rowsTotal: the rows of the whole log when rows holds a sample of it.
QJsonObject logBlock(const QStringList &header, const QList<QStringList> &rows, int maxRows, qint64 rowsTotal)
{
    // A negative rowsTotal means that rows is the whole log, so its own size decides; otherwise
    // the counted total does. An empty object tells buildInsightsPayload to leave the log out.
    if (header.isEmpty() || (rowsTotal >= 0 ? rowsTotal == 0 : rows.isEmpty())) {
        return QJsonObject();
    }
    // Built once. Both iterators come from the same static list, since the function returns a
    // reference to it.
    static const QSet<QString> allowed(insightsLogColumnAllowlist().cbegin(), insightsLogColumnAllowlist().cend());

    QList<int> kept;
    QJsonArray columns;
    QJsonObject columnFields;
    for (int i = 0; i < header.size(); i++) {
        const QString &cell = header.at(i);
        const QString key = insightsLogColumnKey(cell);
        // A column that is not listed is dropped, not passed on with a warning, so an unknown log
        // format cannot bring extra data into the payload. The match is exact, including case.
        if (!allowed.contains(key)) {
            continue;
        }
        // The position in the original header, needed below to take the same cells out of each
        // row.
        kept.append(i);
        columns.append(key);
        // A cell reads key:name:unit, with later parts ignored. "input_voltage:Input Voltage:V"
        // gives the key input_voltage and the label "Input Voltage (V)"; a bare "RPM" has no label
        // and gets no entry in column_fields.
        const QStringList parts = cell.split(QLatin1Char(':'));
        if (parts.size() < 2) {
            continue;
        }
        const QString label = fieldLabel(parts.at(1).trimmed(), parts.value(2).trimmed());
        if (!label.isEmpty()) {
            columnFields.insert(key, label);
        }
    }
    if (kept.isEmpty()) {
        return QJsonObject();
    }

    QJsonArray sent;
    // The limit applies to the rows held, which may already be a sample. Picking again from a
    // sample made with the same limit changes nothing.
    const QList<int> picked = insightsRowIndices(int(rows.size()), maxRows);
    for (int r : picked) {
        const QStringList &row = rows.at(r);
        QJsonArray cells;
        for (int index : std::as_const(kept)) {
            // value() gives an empty text when a row is shorter than the header, so the cells stay
            // lined up with columns.
            cells.append(row.value(index));
        }
        sent.append(cells);
    }

    QJsonObject log;
    log.insert(QStringLiteral("columns"), columns);
    if (!columnFields.isEmpty()) {
        log.insert(QStringLiteral("column_fields"), columnFields);
    }
    log.insert(QStringLiteral("rows"), sent);
    // The size of the whole log, not of the sample, so a reader can tell how much was thinned:
    // 1000 here beside 200 in rows_sent.
    log.insert(QStringLiteral("rows_total"), rowsTotal >= 0 ? rowsTotal : qint64(rows.size()));
    log.insert(QStringLiteral("rows_sent"), qint64(picked.size()));
    log.insert(QStringLiteral("columns_dropped"), qint64(header.size() - kept.size()));
    return log;
}

} // namespace

// Flattens the parameters in their own order; a null params gives an empty list, so that part of
// the payload becomes an empty object.
QList<InsightsConfigField> insightsConfigFields(ConfigParams *params)
{
    QList<InsightsConfigField> fields;
    if (!params) {
        return fields;
    }
    const QStringList order = params->getParamOrder();
    for (const QString &name : order) {
        // A name in the order list need not have a parameter behind it, so it is looked up before
        // it is fetched.
        const ConfigParam *p = params->hasParam(name) ? params->getParam(name) : nullptr;
        // Text parameters are left out here, so their contents never reach the payload.
        if (!p || p->type == ConfigParam::TypeNone || p->type == ConfigParam::TypeString) {
            continue;
        }
        InsightsConfigField f;
        f.name = name;
        f.label = p->longName;
        // Trimmed so that a suffix of blanks counts as no unit in insightsFieldDescriptions, which
        // tests only for empty.
        f.unit = p->suffix.trimmed();
        f.type = p->type;
        f.valDouble = p->valDouble;
        f.valInt = p->valInt;
        fields.append(f);
    }
    return fields;
}

// The parameter order does not survive: QJsonObject keeps its keys sorted, and a repeated name
// would overwrite the earlier value.
QJsonObject insightsConfigValues(const QList<InsightsConfigField> &fields)
{
    QJsonObject out;
    for (const InsightsConfigField &f : fields) {
        switch (f.type) {
        case ConfigParam::TypeDouble:
            out.insert(f.name, f.valDouble);
            break;
        case ConfigParam::TypeBool:
            out.insert(f.name, f.valInt != 0);
            break;
        case ConfigParam::TypeInt:
        case ConfigParam::TypeEnum:
        // Enums and bitfields go out as their stored numbers, without the names of choices or
        // bits.
        case ConfigParam::TypeBitfield:
            out.insert(f.name, f.valInt);
            break;
        default:
            break;
        }
    }
    return out;
}

QJsonObject insightsFieldDescriptions(const QList<InsightsConfigField> &fields)
{
    QJsonObject out;
    for (const InsightsConfigField &f : fields) {
        // A parameter without a label gets no entry at all. The default prompt relies on this, as
        // it tells the model to say so when a field is not described.
        if (f.label.trimmed().isEmpty()) {
            continue;
        }
        out.insert(f.name, f.unit.isEmpty() ? f.label : QStringLiteral("%1 (%2)").arg(f.label, f.unit));
    }
    return out;
}

// These keys are separate from the log's column keys: the input voltage is v_in here and
// input_voltage in a log. No label map goes with them.
QJsonObject insightsRealtimeValues(const MC_VALUES &v)
{
    QJsonObject out;
    out.insert(QStringLiteral("v_in"), v.v_in);
    out.insert(QStringLiteral("temp_mos"), v.temp_mos);
    out.insert(QStringLiteral("temp_motor"), v.temp_motor);
    out.insert(QStringLiteral("current_motor"), v.current_motor);
    out.insert(QStringLiteral("current_in"), v.current_in);
    out.insert(QStringLiteral("id"), v.id);
    out.insert(QStringLiteral("iq"), v.iq);
    out.insert(QStringLiteral("duty_now"), v.duty_now);
    out.insert(QStringLiteral("rpm"), v.rpm);
    out.insert(QStringLiteral("amp_hours"), v.amp_hours);
    out.insert(QStringLiteral("amp_hours_charged"), v.amp_hours_charged);
    out.insert(QStringLiteral("watt_hours"), v.watt_hours);
    out.insert(QStringLiteral("watt_hours_charged"), v.watt_hours_charged);
    out.insert(QStringLiteral("position"), v.position);
    out.insert(QStringLiteral("tachometer"), v.tachometer);
    out.insert(QStringLiteral("tachometer_abs"), v.tachometer_abs);
    out.insert(QStringLiteral("fault_str"), v.fault_str);
    return out;
}

// The part before the first colon, or the whole cell when there is none. Blanks inside it are
// kept, because listed keys such as "Temp Fet" contain them; trimming also removes the carriage
// return a card log may leave on its last header cell.
QString insightsLogColumnKey(const QString &cell)
{
    return cell.section(QLatin1Char(':'), 0, 0).trimmed();
}

// Adding a key here lets that column leave the machine in the payload. The default prompt states
// that location columns were removed, so none may be added without changing that text. Spellings
// that differ only in case, such as "fault" and "Fault", are separate entries.
const QStringList &insightsLogColumnAllowlist()
{
    // The realtime log's own columns in its order, less its position columns,
    // then the column keys of the other logs the tool reads.
    static const QStringList keys = {
        QStringLiteral("ms_today"),
        QStringLiteral("input_voltage"),
        QStringLiteral("temp_mos_max"),
        QStringLiteral("temp_mos_1"),
        QStringLiteral("temp_mos_2"),
        QStringLiteral("temp_mos_3"),
        QStringLiteral("temp_motor"),
        QStringLiteral("current_motor"),
        QStringLiteral("current_in"),
        QStringLiteral("d_axis_current"),
        QStringLiteral("q_axis_current"),
        QStringLiteral("erpm"),
        QStringLiteral("duty_cycle"),
        QStringLiteral("amp_hours_used"),
        QStringLiteral("amp_hours_charged"),
        QStringLiteral("watt_hours_used"),
        QStringLiteral("watt_hours_charged"),
        QStringLiteral("tachometer"),
        QStringLiteral("tachometer_abs"),
        QStringLiteral("encoder_position"),
        QStringLiteral("fault_code"),
        QStringLiteral("kelb_id"),
        QStringLiteral("d_axis_voltage"),
        QStringLiteral("q_axis_voltage"),
        QStringLiteral("ms_today_setup"),
        QStringLiteral("amp_hours_setup"),
        QStringLiteral("amp_hours_charged_setup"),
        QStringLiteral("watt_hours_setup"),
        QStringLiteral("watt_hours_charged_setup"),
        QStringLiteral("battery_level"),
        QStringLiteral("battery_wh_tot"),
        QStringLiteral("current_in_setup"),
        QStringLiteral("current_motor_setup"),
        QStringLiteral("speed_meters_per_sec"),
        QStringLiteral("tacho_meters"),
        QStringLiteral("tacho_abs_meters"),
        QStringLiteral("num_kelbs"),
        QStringLiteral("ms_today_imu"),
        QStringLiteral("roll"),
        QStringLiteral("pitch"),
        QStringLiteral("yaw"),
        QStringLiteral("accX"),
        QStringLiteral("accY"),
        QStringLiteral("accZ"),
        QStringLiteral("gyroX"),
        QStringLiteral("gyroY"),
        QStringLiteral("gyroZ"),
        QStringLiteral("pas_cadence"),
        QStringLiteral("pas_torque_nm"),
        QStringLiteral("pas_rider_watts"),
        QStringLiteral("pas_assist_watts"),
        QStringLiteral("pas_output_rel"),
        QStringLiteral("pas_flags"),
        QStringLiteral("Input Voltage"),
        QStringLiteral("Current"),
        QStringLiteral("Current In"),
        QStringLiteral("Duty"),
        QStringLiteral("RPM"),
        QStringLiteral("Temp Fet"),
        QStringLiteral("Temp Motor"),
        QStringLiteral("Batt"),
        QStringLiteral("kmh_kelb"),
        QStringLiteral("fault"),
        QStringLiteral("trip_kelb"),
        QStringLiteral("trip_kelb_abs"),
        QStringLiteral("cnt_ah"),
        QStringLiteral("cnt_wh"),
        QStringLiteral("cnt_ah_chg"),
        QStringLiteral("cnt_wh_chg"),
        QStringLiteral("ADC1"),
        QStringLiteral("ADC2"),
        QStringLiteral("iq"),
        QStringLiteral("id"),
        QStringLiteral("vq"),
        QStringLiteral("vd"),
        QStringLiteral("iq-set"),
        QStringLiteral("id-set"),
        QStringLiteral("iq-target"),
        QStringLiteral("id-target"),
        QStringLiteral("Fault"),
        QStringLiteral("Power Factor"),
        QStringLiteral("t_day"),
    };
    return keys;
}

// Picks row numbers spread evenly over the log, with the first and last row included. The result
// is strictly ascending, and readInsightsLogSample depends on that: it walks the file once and
// compares each row with the next number only.
QList<int> insightsRowIndices(int total, int limit)
{
    QList<int> picked;
    if (total <= 0 || limit <= 0) {
        return picked;
    }
    if (total <= limit) {
        picked.reserve(total);
        for (int i = 0; i < total; i++) {
            picked.append(i);
        }
        return picked;
    }
    picked.append(0);
    // Inner rows need a limit of at least 3. This also keeps the divisor below at 2 or more.
    if (limit >= 3) {
        // For 10 rows and a limit of 5 the step is 9 / 4 = 2.25. The inner positions 2.25, 4.5 and
        // 6.75 round to 2, 5 and 7, so the result is 0, 2, 5, 7, 9.
        const double step = double(total - 1) / double(limit - 1);
        for (int i = 1; i <= limit - 2; i++) {
            const int row = int(i * step + 0.5);
            // With more rows than the limit the step is above 1, so neighbours do not normally
            // meet; the test holds the no-duplicates rule whatever the rounding does.
            if (row <= 0 || row >= total - 1 || row == picked.last()) {
                continue;
            }
            picked.append(row);
        }
    }
    // More rows than a positive limit means at least two rows, so this cannot repeat row 0.
    picked.append(total - 1);
    return picked;
}

// rows and rowsTotal belong together: pass -1 with a whole log, or the full count with a sample.
// The configuration and realtime parts are always present, while firmware and log are left out
// when empty.
QJsonObject buildInsightsPayload(const QList<InsightsConfigField> &mcFields,
                                 const QList<InsightsConfigField> &appFields, const MC_VALUES &values,
                                 const QStringList &header, const QList<QStringList> &rows, int maxRows,
                                 const QString &firmware, qint64 rowsTotal)
{
    QJsonObject payload;
    if (!firmware.isEmpty()) {
        payload.insert(QStringLiteral("firmware"), firmware);
    }
    payload.insert(QStringLiteral("mcconf"), insightsConfigValues(mcFields));
    payload.insert(QStringLiteral("appconf"), insightsConfigValues(appFields));
    payload.insert(QStringLiteral("mcconf_fields"), insightsFieldDescriptions(mcFields));
    payload.insert(QStringLiteral("appconf_fields"), insightsFieldDescriptions(appFields));
    payload.insert(QStringLiteral("realtime"), insightsRealtimeValues(values));
    const QJsonObject log = logBlock(header, rows, maxRows, rowsTotal);
    if (!log.isEmpty()) {
        payload.insert(QStringLiteral("log"), log);
    }
    return payload;
}

QByteArray insightsPayloadText(const QJsonObject &payload)
{
    return QJsonDocument(payload).toJson(QJsonDocument::Indented);
}

// Names mcconf_fields, appconf_fields and log.column_fields, which must match the keys written
// above. The closing blank line separates it from the data that insightsMessage appends.
QString defaultInsightsPrompt()
{
    return QStringLiteral(
        "You are reviewing the configuration and telemetry of a brushless motor controller running Fernwick "
        "firmware, a fork of the KELB(R) firmware.\n\n"
        "Give concrete tuning observations. For each one, name the parameter, say what the current value is, what "
        "you would try, and why the data supports it. Say plainly when the data does not support a conclusion "
        "rather than guessing.\n\n"
        "Do not assume a vehicle type, rider weight or intended use that is not in the data. The person reading "
        "this will make the change by hand, so a wrong number is their problem to catch -- flag anything that "
        "could damage hardware or be unsafe to ride.\n\n"
        "Note the log has had its location columns removed before being sent, so do not ask about route, terrain "
        "or elevation.\n\n"
        "The payload tells you what the fields mean, so do not guess from the identifiers: mcconf_fields and "
        "appconf_fields give a label and unit for each configuration parameter, and log.column_fields does the "
        "same for the log columns. Where a field has no entry there, say so rather than assuming what it "
        "measures. Currents are amps and voltages are volts unless a unit says otherwise; iq and id are the "
        "torque- and flux-axis currents, vq and vd the matching voltages, and erpm is electrical RPM, which is "
        "mechanical RPM times the pole pairs.\n\n");
}

QString insightsMessage(const QJsonObject &payload, const QString &instructions)
{
    // Instructions of blanks only count as none. Others replace the default text entirely,
    // including its explanation of the fields, and get the same blank line before the data.
    const QString trimmed = instructions.trimmed();
    QString message = trimmed.isEmpty() ? defaultInsightsPrompt() : trimmed + QStringLiteral("\n\n");
    message += QStringLiteral("Data:\n");
    message += QString::fromUtf8(insightsPayloadText(payload));
    return message;
}
