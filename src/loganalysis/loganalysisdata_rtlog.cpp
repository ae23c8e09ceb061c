#include "loganalysisdata.h"

#include "enuframe.h"
#include "geodetic.h"
#include "rtlogreader.h"

#include <QtCore/QIODevice>

#include <algorithm>
#include <cmath>

namespace {

LOG_HEADER field(const char *key, const char *name, const QString &unit, int precision, bool rel = false,
                 bool time = false)
{
    return LOG_HEADER(QString::fromLatin1(key), QString::fromLatin1(name), unit, precision, rel, time, 0.1, 99.99);
}

const QList<LOG_HEADER> &rtLogFields()
{
    static const QList<LOG_HEADER> fields = [] {
        const QString deg = QStringLiteral("°");
        const QString degC = QStringLiteral("°C");
        const QString degS = QStringLiteral("°/s");
        const QString kmh = QStringLiteral("km/h");
        const QString m = QStringLiteral("m");
        const QString s = QStringLiteral("s");
        const QString a = QStringLiteral("A");
        const QString v = QStringLiteral("V");
        const QString ah = QStringLiteral("Ah");
        const QString wh = QStringLiteral("Wh");
        const QString pct = QStringLiteral("%");
        const QString rad = QStringLiteral("rad");
        const QString g = QStringLiteral("G");
        return QList<LOG_HEADER>{
            field("kmh_kelb", "Speed KELB", kmh, 2),
            field("kmh_gnss", "Speed GNSS", kmh, 2),
            field("t_day", "Time", s, 0, false, true),
            field("t_day_pos", "Time GNSS", s, 0, false, true),
            field("t_trip", "Time of trip", s, 0, true, true),
            field("trip_kelb", "Trip KELB", m, 3, true),
            field("trip_kelb_abs", "Trip KELB ABS", m, 3, true),
            field("trip_gnss", "Trip GNSS", m, 3, true),
            field("setup_curr_motor", "Current Motors", a, 2),
            field("setup_curr_battery", "Current Battery", a, 2),
            field("setup_power", "Power", QStringLiteral("W"), 0),
            field("erpm", "ERPM", QString(), 0),
            field("duty", "Duty", pct, 1),
            field("fault", "Fault Code", QString(), 0),
            field("v_in", "Input Voltage", v, 2),
            field("soc", "Battery Level", pct, 1),
            field("t_mosfet", "Temp MOSFET", degC, 1),
            field("t_motor", "Temp Motor", degC, 1),
            field("cnt_ah", "Ah Used", ah, 3),
            field("cnt_ah_chg", "Ah Charged", ah, 3),
            field("cnt_wh", "Wh Used", wh, 3),
            field("cnt_wh_chg", "Wh Charged", wh, 3),
            field("id", "id", a, 2),
            field("iq", "iq", a, 2),
            field("vd", "vd", v, 2),
            field("vq", "vq", v, 2),
            field("t_mosfet_1", "Temp MOSFET 1", degC, 1),
            field("t_mosfet_2", "Temp MOSFET 2", degC, 1),
            field("t_mosfet_3", "Temp MOSFET 3", degC, 1),
            field("position", "Motor Pos", deg, 1),
            field("roll", "Roll", rad, 3),
            field("pitch", "Pitch", rad, 3),
            field("yaw", "Yaw", rad, 3),
            field("acc_x", "Accel X", g, 2),
            field("acc_y", "Accel Y", g, 2),
            field("acc_z", "Accel Z", g, 2),
            field("gyro_x", "Gyro X", degS, 1),
            field("gyro_y", "Gyro Y", degS, 1),
            field("gyro_z", "Gyro Z", degS, 1),
            field("v1_curr_motor", "V1 Current", a, 2),
            field("v1_curr_battery", "V1 Current Battery", a, 2),
            field("v1_cnt_ah", "V1 Ah Used", ah, 3),
            field("v1_cnt_ah_chg", "V1 Ah Charged", ah, 3),
            field("v1_cnt_wh", "V1 Wh Used", wh, 3),
            field("v1_cnt_wh_chg", "V1 Wh Charged", wh, 3),
            field("gnss_lat", "Latitude", deg, 6),
            field("gnss_lon", "Longitude", deg, 6),
            field("gnss_alt", "Altitude", m, 2),
            field("gnss_v_vel", "V. Speed GNSS", kmh, 2),
            field("gnss_h_acc", "H. Accuracy GNSS", m, 2),
            field("gnss_v_acc", "V. Accuracy GNSS", m, 2),
            field("num_kelb", "KELB num", QString(), 0),
        };
    }();
    return fields;
}

}

void LogAnalysisData::loadRtLogData(const QList<LOG_DATA> &samples)
{
    resetColumnIndexes();
    rows.clear();
    selectedRows.clear();
    rtLogSkipped = 0;
    overLimit = false;
    fields = rtLogFields();
    if (samples.isEmpty()) {
        return;
    }

    rows.reserve(samples.size());
    for (const LOG_DATA &d : samples) {
        const MC_VALUES &v = d.values;
        const SETUP_VALUES &sv = d.setupValues;
        const IMU_VALUES &imu = d.imuValues;
        rows.append(QList<double>{
            sv.speed * 3.6,
            d.gVel * 3.6,
            double(d.valTime) / 1000.0,
            double(d.posTime) / 1000.0,
            double(d.valTime) / 1000.0,
            sv.tachometer,
            sv.tachometer_abs,
            0.0,
            sv.current_motor,
            sv.current_in,
            sv.current_in * v.v_in,
            v.rpm,
            v.duty_now * 100.0,
            double(int(v.fault_code)),
            v.v_in,
            sv.battery_level * 100.0,
            v.temp_mos,
            v.temp_motor,
            sv.amp_hours,
            sv.amp_hours_charged,
            sv.watt_hours,
            sv.watt_hours_charged,
            v.id,
            v.iq,
            v.vd,
            v.vq,
            v.temp_mos_1,
            v.temp_mos_2,
            v.temp_mos_3,
            v.position,
            imu.roll,
            imu.pitch,
            imu.yaw,
            imu.accX,
            imu.accY,
            imu.accZ,
            imu.gyroX,
            imu.gyroY,
            imu.gyroZ,
            v.current_motor,
            v.current_in,
            v.amp_hours,
            v.amp_hours_charged,
            v.watt_hours,
            v.watt_hours_charged,
            d.lat,
            d.lon,
            d.alt,
            d.vVel * 3.6,
            d.hAcc,
            d.vAcc,
            double(sv.num_kelbs),
        });
    }
    finishRtLogRows();
}

void LogAnalysisData::loadRtLogText(QByteArrayView text, const LogHoldLimit &limit)
{
    resetColumnIndexes();
    rows.clear();
    selectedRows.clear();
    fields = rtLogFields();
    RtLogReader reader(&rows, limit);
    reader.feed(text);
    reader.finish();
    rtLogSkipped = reader.skipped();
    overLimit = reader.overLimit();
    if (overLimit) {
        dropOverLimitRows();
        return;
    }
    finishRtLogRows();
}

bool LogAnalysisData::loadRtLog(QIODevice *device, const LogHoldLimit &limit)
{
    resetColumnIndexes();
    rows.clear();
    selectedRows.clear();
    fields = rtLogFields();
    // Read in pieces: the text of a long ride is as large as its rows, and
    // holding both would double what opening it costs.
    QByteArray chunk(kRtLogChunk, Qt::Uninitialized);
    RtLogReader reader(&rows, limit);
    bool ok = true;
    while (!reader.overLimit()) {
        const qint64 got = device->read(chunk.data(), chunk.size());
        if (got < 0) {
            ok = false;
            break;
        }
        if (got == 0) {
            break;
        }
        reader.feed(QByteArrayView(chunk.constData(), got));
    }
    reader.finish();
    rtLogSkipped = reader.skipped();
    overLimit = reader.overLimit();
    if (overLimit) {
        dropOverLimitRows();
        return false;
    }
    finishRtLogRows();
    return ok;
}

void LogAnalysisData::dropOverLimitRows()
{
    // Given back at once: what was read is no log to show, and it is as much
    // as the limit allowed.
    rows = QList<QList<double>>();
    selectedRows = QList<QList<double>>();
    fields.clear();
    resetColumnIndexes();
}

void LogAnalysisData::finishRtLogRows()
{
    if (rows.isEmpty()) {
        return;
    }
    // Read line by line, the list grew ahead of the rows.
    rows.squeeze();
    // The most accurate fix is the reference point and the centre of the
    // outlier filter; without any fix the first row stands in for the filter.
    auto hasFix = [](const QList<double> &row) { return row.at(RtLogReader::kTDayPos) >= 0; };
    const QList<double> *candidate = &rows.first();
    for (const QList<double> &row : std::as_const(rows)) {
        const double h = row.at(RtLogReader::kHAcc);
        const double best = candidate->at(RtLogReader::kHAcc);
        if (hasFix(row) && h > 0 && (best > h || best <= 0)) {
            candidate = &row;
        }
    }
    const double bestLat = candidate->at(RtLogReader::kLat);
    const double bestLon = candidate->at(RtLogReader::kLon);
    const double bestAlt = candidate->at(RtLogReader::kAlt);
    if (hasFix(*candidate)) {
        setReference({bestLat, bestLon, bestAlt});
    }

    double trip = 0;
    const double ref[3] = {refLat, refLon, refHeight};
    const double best[3] = {bestLat, bestLon, bestAlt};
    const EnuFrame frame(ref);
    const EnuFrame around(best);
    bool havePrev = false;
    double enuThere[3] = {0, 0, 0};
    // A fix stays on the rows until the next one: each is converted once.
    double last[3] = {qQNaN(), qQNaN(), qQNaN()};
    double xyz[3] = {0, 0, 0};
    for (QList<double> &row : rows) {
        double *r = row.data();
        if (r[RtLogReader::kTDayPos] >= 0) {
            const double here[3] = {r[RtLogReader::kLat], r[RtLogReader::kLon], r[RtLogReader::kAlt]};
            if (!std::equal(here, here + 3, last)) {
                Geodetic::llhToXyz(here[0], here[1], here[2], xyz[0], xyz[1], xyz[2]);
                std::copy(here, here + 3, last);
            }
            bool accepted = true;
            if (filterOutliers) {
                accepted = filterHAcc > r[RtLogReader::kHAcc] && around.chordTo(xyz) < filterMaxDist * 1000.0;
            }
            if (accepted) {
                double enuHere[3];
                frame.toEnu(here, xyz, enuHere);
                if (havePrev) {
                    const double dx = enuThere[0] - enuHere[0];
                    const double dy = enuThere[1] - enuHere[1];
                    trip += std::sqrt(dx * dx + dy * dy);
                }
                std::copy(enuHere, enuHere + 3, enuThere);
                havePrev = true;
            }
        }
        r[RtLogReader::kTripGnss] = trip;
    }
    indexKnownColumns();
}
