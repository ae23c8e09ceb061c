/*
 * Writes realtime samples as semicolon-separated text, reads such text back, and picks single
 * samples out of the result. Columns are known by position alone: the header names, the order of
 * output in row() and the field numbers in parse() describe the same 61 columns and have to change
 * together. Parsing also takes shorter rows and comma-separated ones, filling only the groups of
 * values a row is long enough to hold.
 */
#include "rtlogformat.h"

#include <QtCore/QByteArrayView>
#include <QtCore/QTextStream>

#include <array>
#include <charconv>
#include <cmath>

namespace {

// The index of a name here is the field number parse() reads, from 0 for ms_today to 60 for
// pas_flags. The names themselves are not checked when reading, so a new column belongs at the
// end, where older logs keep their meaning.
const char *const kColumns[RtLogFormat::columnCount] = {"ms_today",
                                                        "input_voltage",
                                                        "temp_mos_max",
                                                        "temp_mos_1",
                                                        "temp_mos_2",
                                                        "temp_mos_3",
                                                        "temp_motor",
                                                        "current_motor",
                                                        "current_in",
                                                        "d_axis_current",
                                                        "q_axis_current",
                                                        "erpm",
                                                        "duty_cycle",
                                                        "amp_hours_used",
                                                        "amp_hours_charged",
                                                        "watt_hours_used",
                                                        "watt_hours_charged",
                                                        "tachometer",
                                                        "tachometer_abs",
                                                        "encoder_position",
                                                        "fault_code",
                                                        "kelb_id",
                                                        "d_axis_voltage",
                                                        "q_axis_voltage",
                                                        "ms_today_setup",
                                                        "amp_hours_setup",
                                                        "amp_hours_charged_setup",
                                                        "watt_hours_setup",
                                                        "watt_hours_charged_setup",
                                                        "battery_level",
                                                        "battery_wh_tot",
                                                        "current_in_setup",
                                                        "current_motor_setup",
                                                        "speed_meters_per_sec",
                                                        "tacho_meters",
                                                        "tacho_abs_meters",
                                                        "num_kelbs",
                                                        "ms_today_imu",
                                                        "roll",
                                                        "pitch",
                                                        "yaw",
                                                        "accX",
                                                        "accY",
                                                        "accZ",
                                                        "gyroX",
                                                        "gyroY",
                                                        "gyroZ",
                                                        "gnss_posTime",
                                                        "gnss_lat",
                                                        "gnss_lon",
                                                        "gnss_alt",
                                                        "gnss_gVel",
                                                        "gnss_vVel",
                                                        "gnss_hAcc",
                                                        "gnss_vAcc",
                                                        "pas_cadence",
                                                        "pas_torque_nm",
                                                        "pas_rider_watts",
                                                        "pas_assist_watts",
                                                        "pas_output_rel",
                                                        "pas_flags"};

// Has to stay above 60, the highest field number parse() reads.
constexpr int kMaxFields = 64;

// The cell without surrounding blanks and without one leading "+" (which Qt's
// number parsing accepts and std::from_chars does not); empty when a sign
// follows the "+".
QByteArrayView logNumberText(QByteArrayView f)
{
    f = f.trimmed();
    if (f.startsWith('+')) {
        f = f.sliced(1);
        // Without this, "+-5" would lose its plus and be read as -5.
        if (f.startsWith('+') || f.startsWith('-')) {
            return {};
        }
    }
    return f;
}

// std::from_chars: several times faster than QByteArrayView::toInt/toDouble on
// the millions of cells of a long log, and it never allocates.
bool readInt(QByteArrayView f, int *out)
{
    f = logNumberText(f);
    int v = 0;
    const auto [end, ec] = std::from_chars(f.data(), f.data() + f.size(), v);
    // The whole cell must be used up: "12abc" and "12.5" both convert to 12 but stop early, so
    // they are refused. On failure the caller's value is left untouched.
    if (ec != std::errc() || end != f.data() + f.size() || f.isEmpty()) {
        return false;
    }
    *out = v;
    return true;
}

// An unreadable cell becomes 0, so callers that must tell the two apart use readInt() instead.
int toInt(QByteArrayView f)
{
    int v = 0;
    return readInt(f, &v) ? v : 0;
}

double toReal(QByteArrayView f)
{
    // "nan" and "inf" parse, but no plot, sum or statistic can use them; a
    // value out of range reads as 0 too. Hexadecimal is no number here.
    f = logNumberText(f);
    double v = 0.0;
    // The general format takes plain and exponent notation alike, which is needed because row()
    // can write large values as 1.23457e+06. For "0x10" only the leading 0 is consumed, so the
    // check on the end turns it down.
    const auto [end, ec] = std::from_chars(f.data(), f.data() + f.size(), v, std::chars_format::general);
    return ec == std::errc() && end == f.data() + f.size() && !f.isEmpty() && std::isfinite(v) ? v : 0.0;
}

} // namespace

QString RtLogFormat::header()
{
    QString h;
    for (const char *c : kColumns) {
        h += QLatin1String(c);
        // Each name is followed by a separator, the last one too, just as in row(); a split line
        // therefore has 62 fields, the last of them empty.
        h += QLatin1Char(';');
    }
    h += QLatin1Char('\n');
    return h;
}

int RtLogFormat::msOfDay(const QDateTime &time)
{
    // -1 marks a time that was never set, since 0 is a real time, midnight.
    return time.isValid() ? time.time().msecsSinceStartOfDay() : -1;
}

QString RtLogFormat::row(const MC_VALUES &v, const QDateTime &now, const SETUP_VALUES &setup,
                         const QDateTime &setupTime, const IMU_VALUES &imu, const QDateTime &imuTime)
{
    QString row;
    QTextStream os(&row);
    const QLatin1Char sep(';');

    os << now.time().msecsSinceStartOfDay() << sep;
    // Written in the stream's default notation with six significant digits, so 123456.7 comes out
    // as 123457.
    for (double d :
         {v.v_in, v.temp_mos, v.temp_mos_1, v.temp_mos_2, v.temp_mos_3, v.temp_motor, v.current_motor, v.current_in,
          v.id, v.iq, v.rpm, v.duty_now, v.amp_hours, v.amp_hours_charged, v.watt_hours, v.watt_hours_charged}) {
        os << d << sep;
    }
    os << v.tachometer << sep << v.tachometer_abs << sep;
    os << v.position << sep;
    // Cast so that the fault is stored as its number, which parse() turns back into the enum.
    os << int(v.fault_code) << sep << v.kelb_id << sep;
    os << v.vd << sep << v.vq << sep;

    os << msOfDay(setupTime) << sep;
    for (double d : {setup.amp_hours, setup.amp_hours_charged, setup.watt_hours, setup.watt_hours_charged,
                     setup.battery_level, setup.battery_wh, setup.current_in, setup.current_motor, setup.speed,
                     setup.tachometer, setup.tachometer_abs}) {
        os << d << sep;
    }
    os << setup.num_kelbs << sep;

    os << msOfDay(imuTime) << sep;
    for (double d : {imu.roll, imu.pitch, imu.yaw, imu.accX, imu.accY, imu.accZ, imu.gyroX, imu.gyroY, imu.gyroZ}) {
        os << d << sep;
    }

    // The position columns have no source here: the time is -1 and the seven values after it are
    // zeros, which keeps the later columns in place.
    os << -1 << sep;
    // Stays in force for the rest of the row, so the pas values also get eight decimals: 72.5
    // becomes 72.50000000.
    os.setRealNumberNotation(QTextStream::FixedNotation);
    os.setRealNumberPrecision(8);
    for (int i = 0; i < 7; i++) {
        os << 0.0 << sep;
    }
    for (double d : {v.pas_cadence, v.pas_torque, v.pas_rider_power, v.pas_assist_power, v.pas_output}) {
        os << d << sep;
    }
    os << v.pas_flags << sep << "\n";
    os.flush();
    return row;
}

// Reads a whole log into samples. Lines with too few fields are dropped without notice; skipped,
// which may be null, counts only rows whose time could not be read.
QList<LOG_DATA> RtLogFormat::parse(const QByteArray &data, int *skipped)
{
    if (skipped) {
        *skipped = 0;
    }
    QList<LOG_DATA> out;
    // One sample per line at most: growing the list copies every sample held.
    out.reserve(data.count('\n') + 1);
    bool headerSeen = false;
    // Views into data, so no cell is copied. The array is reused without being cleared: beyond the
    // current line's field count it still holds cells of an earlier line, which is why the count
    // is tested before each group is read.
    std::array<QByteArrayView, kMaxFields> f;
    const QByteArrayView all(data);
    qsizetype pos = 0;
    while (pos < all.size()) {
        qsizetype end = all.indexOf('\n', pos);
        if (end < 0) {
            // The last line may lack its line break; pos then ends up past the end and the loop
            // stops.
            end = all.size();
        }
        QByteArrayView line = all.sliced(pos, end - pos);
        pos = end + 1;
        // Left in place, the carriage return of a Windows line end would become part of the last
        // cell.
        if (line.endsWith('\r')) {
            line.chop(1);
        }

        // Only the first 61 columns are read; further fields are counted but
        // never stored, so a line of any length costs no memory.
        auto split = [&f](QByteArrayView l, char sepChar) {
            int n = 0;
            qsizetype start = 0;
            while (true) {
                const qsizetype s = l.indexOf(sepChar, start);
                const QByteArrayView field = s < 0 ? l.sliced(start) : l.sliced(start, s - start);
                if (n < kMaxFields) {
                    f[n] = field;
                }
                n++;
                if (s < 0) {
                    break;
                }
                start = s + 1;
            }
            return n;
        };
        int n = split(line, ';');
        // One field means the line has no semicolon at all, so commas are tried.
        if (n == 1) {
            n = split(line, ',');
        }
        // Fields 0 to 21 are the least a sample needs. Blank lines fall out here as well.
        if (n < 22) {
            continue;
        }
        // The first line that is long enough is taken as the header, whatever it says, so shorter
        // lines ahead of it do no harm.
        if (!headerSeen) {
            headerSeen = true;
            continue;
        }

        LOG_DATA d;
        MC_VALUES &v = d.values;
        // A row without a time cannot be placed: read as 0 it would look like
        // a pass over midnight and stretch the log over a day.
        if (!readInt(f[0], &d.valTime)) {
            if (skipped) {
                ++*skipped;
            }
            continue;
        }
        v.v_in = toReal(f[1]);
        v.temp_mos = toReal(f[2]);
        v.temp_mos_1 = toReal(f[3]);
        v.temp_mos_2 = toReal(f[4]);
        v.temp_mos_3 = toReal(f[5]);
        v.temp_motor = toReal(f[6]);
        v.current_motor = toReal(f[7]);
        v.current_in = toReal(f[8]);
        v.id = toReal(f[9]);
        v.iq = toReal(f[10]);
        v.rpm = toReal(f[11]);
        v.duty_now = toReal(f[12]);
        v.amp_hours = toReal(f[13]);
        v.amp_hours_charged = toReal(f[14]);
        v.watt_hours = toReal(f[15]);
        v.watt_hours_charged = toReal(f[16]);
        v.tachometer = toInt(f[17]);
        v.tachometer_abs = toInt(f[18]);
        v.position = toReal(f[19]);
        const int fault = toInt(f[20]);
        // Numbers outside 0 to 34 become 0 before the cast, so 99 in a file does not yield an enum
        // value without a name.
        v.fault_code = mc_fault_code(fault >= 0 && fault <= 34 ? fault : 0);
        v.kelb_id = toInt(f[21]);

        // Fields 22 to 54 come as one group of setup, IMU and position values; a shorter row
        // leaves those members as LOG_DATA sets them up.
        if (n >= 55) {
            SETUP_VALUES &s = d.setupValues;
            IMU_VALUES &m = d.imuValues;
            v.vd = toReal(f[22]);
            v.vq = toReal(f[23]);
            // The -1 that row() writes for a missing time comes back as -1, not as midnight.
            d.setupValTime = toInt(f[24]);
            s.amp_hours = toReal(f[25]);
            s.amp_hours_charged = toReal(f[26]);
            s.watt_hours = toReal(f[27]);
            s.watt_hours_charged = toReal(f[28]);
            s.battery_level = toReal(f[29]);
            s.battery_wh = toReal(f[30]);
            s.current_in = toReal(f[31]);
            s.current_motor = toReal(f[32]);
            s.speed = toReal(f[33]);
            s.tachometer = toReal(f[34]);
            s.tachometer_abs = toReal(f[35]);
            s.num_kelbs = toInt(f[36]);
            d.imuValTime = toInt(f[37]);
            m.roll = toReal(f[38]);
            m.pitch = toReal(f[39]);
            m.yaw = toReal(f[40]);
            m.accX = toReal(f[41]);
            m.accY = toReal(f[42]);
            m.accZ = toReal(f[43]);
            m.gyroX = toReal(f[44]);
            m.gyroY = toReal(f[45]);
            m.gyroZ = toReal(f[46]);
            d.posTime = toInt(f[47]);
            d.lat = toReal(f[48]);
            d.lon = toReal(f[49]);
            d.alt = toReal(f[50]);
            d.gVel = toReal(f[51]);
            d.vVel = toReal(f[52]);
            d.hAcc = toReal(f[53]);
            d.vAcc = toReal(f[54]);
        }
        // The pas columns are a group of their own, so logs that end after the position columns
        // still load.
        if (n >= 61) {
            v.pas_cadence = toReal(f[55]);
            v.pas_torque = toReal(f[56]);
            v.pas_rider_power = toReal(f[57]);
            v.pas_assist_power = toReal(f[58]);
            v.pas_output = toReal(f[59]);
            v.pas_flags = toInt(f[60]);
        }
        out.append(std::move(d));
    }
    return out;
}

// Maps a progress of 0 to 1 onto the list and rounds down: with 11 samples, 0.57 gives 5.7 and so
// sample 5, and 1.0 gives the last one. Outside the list the result is a default sample.
LOG_DATA RtLogFormat::sampleAt(const QList<LOG_DATA> &samples, double progress)
{
    const double idx = double(samples.size() - 1) * progress;
    // Compared as a double first: a huge or NaN progress must not reach the cast.
    if (!(idx > -1.0 && idx < double(samples.size()))) {
        return {};
    }
    const qsizetype i = qsizetype(idx);
    // Still needed for an empty list: a progress of 0.5 gives -0.5, which passes the test above
    // and is cut to index 0, where there is no sample.
    if (i < 0 || i >= samples.size()) {
        return {};
    }
    return samples.at(i);
}

// Finds the first sample at least timeMs after the start, scanning in list order. If none is that
// late, the first sample is returned.
LOG_DATA RtLogFormat::sampleAtValTimeFromStart(const QList<LOG_DATA> &samples, int timeMs)
{
    if (samples.isEmpty()) {
        return {};
    }
    const qint64 start = samples.first().valTime;
    for (const LOG_DATA &d : samples) {
        // Computed in 64 bits because the times come from a file and the difference of two
        // arbitrary ints may not fit an int.
        qint64 elapsed = qint64(d.valTime) - start;
        if (elapsed < 0) {
            // Times restart at midnight. With a start of 86399000 and a sample at 500 the
            // difference is -86398500, and adding one day gives the true 1500 ms. This covers a
            // single midnight, so a log must be shorter than a day.
            elapsed += 86400000;
        }
        if (elapsed >= timeMs) {
            return d;
        }
    }
    return samples.first();
}
