/*
 * Requests live measurements and decodes the replies into value records that go out as signals. In
 * the masked replies a bit mask says which fields are present; they follow in rising bit order
 * without tags, so a decoder must pop just the selected ones or all later fields shift. The mask
 * travels with the record in the signal, because a field that was not selected says nothing about
 * the board. Requests for values, setup values, IMU data and statistics first call armGuard and
 * send nothing when it returns false; their decoders are registered with the same guard members.
 */
#include "commands.h"

#include <iterator>

namespace {

KByteArray requestRealtime(COMM_PACKET_ID id)
{
    KByteArray vb;
    vb.appendUint8(quint8(id));
    return vb;
}

bool selected(uint mask, int bit)
{
    // The bit number must stay below 32, the width of the mask. The decoders here go up to 23.
    return (mask >> bit) & 1u;
}

}

void Commands::getValues()
{
    if (!armGuard(mTimeoutValues)) {
        return;
    }

    KByteArray vb;
    vb.appendUint8(COMM_GET_VALUES);
    emitData(vb, canTarget());
}

void Commands::getValuesSelective(uint mask)
{
    // The guard is the one getValues uses, since both requests end in the same signal. While it
    // refuses, neither of them is sent.
    if (!armGuard(mTimeoutValues)) {
        return;
    }

    KByteArray vb = requestRealtime(COMM_GET_VALUES_SELECTIVE);
    vb.appendUint32(mask);
    emitData(vb, canTarget());
}

void Commands::getValuesSetup()
{
    if (!armGuard(mTimeoutValuesSetup)) {
        return;
    }

    emitData(requestRealtime(COMM_GET_VALUES_SETUP), canTarget());
}

void Commands::getValuesSetupSelective(uint mask)
{
    if (!armGuard(mTimeoutValuesSetup)) {
        return;
    }

    KByteArray vb = requestRealtime(COMM_GET_VALUES_SETUP_SELECTIVE);
    vb.appendUint32(mask);
    emitData(vb, canTarget());
}

void Commands::getImuData(uint mask)
{
    if (!armGuard(mTimeoutImuData)) {
        return;
    }

    KByteArray vb = requestRealtime(COMM_GET_IMU_DATA);
    // Sixteen bits are enough here: decodeImuValues knows sixteen fields, one for each bit. Higher
    // bits of the argument are dropped.
    vb.appendUint16(quint16(mask));
    emitData(vb, canTarget());
}

void Commands::getImuCalibration(double yaw)
{
    KByteArray vb = requestRealtime(COMM_GET_IMU_CALIBRATION);
    vb.appendScaled32(yaw, 1000.0);
    emitData(vb, canTarget());
}

void Commands::getStats(uint mask)
{
    if (!armGuard(mTimeoutStats)) {
        return;
    }

    KByteArray vb = requestRealtime(COMM_GET_STATS);
    // The request carries the mask in 16 bits, but the reply brings it back in 32, so the two
    // sides are not mirror images. getGnss works the same way.
    vb.appendUint16(quint16(mask));
    emitData(vb, canTarget());
}

void Commands::resetStats(bool sendAck)
{
    KByteArray vb = requestRealtime(COMM_RESET_STATS);
    vb.appendUint8(sendAck ? 1 : 0);
    emitData(vb, canTarget());
}

void Commands::getGnss(uint mask)
{
    KByteArray vb = requestRealtime(COMM_GET_GNSS);
    vb.appendUint16(quint16(mask));
    emitData(vb, canTarget());
}

void Commands::setOdometer(uint odometer_meters)
{
    KByteArray vb = requestRealtime(COMM_SET_ODOMETER);
    vb.appendUint32(odometer_meters);
    emitData(vb, canTarget());
}

// Sends nothing to the board. It passes a newly built record through the normal signal, with all
// mask bits set so that listeners treat each field as present.
void Commands::emitEmptyValues()
{
    MC_VALUES values;
    values.v_in = 45.0;
    values.fault_str = faultToStr(FAULT_CODE_NONE);
    emit valuesReceived(values, 0xFFFFFFFF);
}

void Commands::emitEmptySetupValues()
{
    SETUP_VALUES values;
    values.v_in = 45.0;
    values.num_kelbs = 1;
    values.fault_str = faultToStr(FAULT_CODE_NONE);
    emit valuesSetupReceived(values, 0xFFFFFFFF);
}

void Commands::emitEmptyStats()
{
    emit statsRx(STAT_VALUES(), 0xFFFFFFFF);
}

// Firmware has grown this reply at its end over the years; the length rules
// tell a reply of older firmware from one that selected fewer fields.
static MC_VALUES decodeValues(KByteArray &vb, uint mask)
{
    // An unselected field takes no bytes: with mask 0x81, two bytes for temp_mos are followed
    // directly by four for rpm. Bits 0 to 15 go by the mask alone, while the fields after them
    // also depend on how many bytes are left.
    MC_VALUES v;
    auto sel = [mask](int bit) { return selected(mask, bit); };

    if (sel(0)) {
        v.temp_mos = vb.popFrontScaled16(10.0);
    }
    if (sel(1)) {
        v.temp_motor = vb.popFrontScaled16(10.0);
    }
    if (sel(2)) {
        v.current_motor = vb.popFrontScaled32(100.0);
    }
    if (sel(3)) {
        v.current_in = vb.popFrontScaled32(100.0);
    }
    if (sel(4)) {
        v.id = vb.popFrontScaled32(100.0);
    }
    if (sel(5)) {
        v.iq = vb.popFrontScaled32(100.0);
    }
    if (sel(6)) {
        v.duty_now = vb.popFrontScaled16(1000.0);
    }
    if (sel(7)) {
        v.rpm = vb.popFrontInt32();
    }
    if (sel(8)) {
        v.v_in = vb.popFrontScaled16(10.0);
    }
    if (sel(9)) {
        v.amp_hours = vb.popFrontScaled32(10000.0);
    }
    if (sel(10)) {
        v.amp_hours_charged = vb.popFrontScaled32(10000.0);
    }
    if (sel(11)) {
        v.watt_hours = vb.popFrontScaled32(10000.0);
    }
    if (sel(12)) {
        v.watt_hours_charged = vb.popFrontScaled32(10000.0);
    }
    if (sel(13)) {
        v.tachometer = vb.popFrontInt32();
    }
    if (sel(14)) {
        v.tachometer_abs = vb.popFrontInt32();
    }
    if (sel(15)) {
        v.fault_code = mc_fault_code(vb.popFrontInt8());
        v.fault_str = Commands::faultToStr(v.fault_code);
    }

    // Fewer than four bytes cannot hold a position, and -1 then marks it as not received.
    if (vb.size() >= 4) {
        if (sel(16)) {
            v.position = vb.popFrontScaled32(1000000.0);
        }
    } else {
        v.position = -1.0;
    }

    // The reply can end here. The id is then set to 255, and the fields below keep their initial
    // values.
    if (vb.isEmpty()) {
        v.kelb_id = 255;
        return v;
    }
    if (sel(17)) {
        v.kelb_id = vb.popFrontUint8();
    }

    // The three temperatures form one block of six bytes and are read together or not at all.
    if (sel(18) && vb.size() >= 6) {
        v.temp_mos_1 = vb.popFrontScaled16(10.0);
        v.temp_mos_2 = vb.popFrontScaled16(10.0);
        v.temp_mos_3 = vb.popFrontScaled16(10.0);
    }

    if (vb.size() >= 8) {
        if (sel(19)) {
            v.vd = vb.popFrontScaled32(1000.0);
        }
        if (sel(20)) {
            v.vq = vb.popFrontScaled32(1000.0);
        }
    }

    if (sel(21) && vb.size() >= 1) {
        const quint8 flags = vb.popFrontUint8();
        v.has_timeout = (flags & 0x01) != 0;
        v.kill_sw_active = (flags & 0x02) != 0;
    }

    // Twelve bytes are the six 16-bit fields of this block.
    if (sel(22) && vb.size() >= 12) {
        v.pas_cadence = vb.popFrontScaled16(10.0);
        v.pas_torque = vb.popFrontScaled16(10.0);
        v.pas_rider_power = vb.popFrontInt16();
        v.pas_assist_power = vb.popFrontInt16();
        v.pas_output = vb.popFrontScaled16(1000.0);
        v.pas_flags = vb.popFrontUint16();
    }

    if (sel(23) && vb.size() >= 3) {
        v.bms_temp_cell_min = vb.popFrontScaled16(10.0);
        // The scale comes in hundredths, so 50 becomes 0.5. bms_cold_known is set only when this
        // block was read, which tells a received value from an initial one.
        v.bms_cold_regen_scale = double(vb.popFrontUint8()) / 100.0;
        v.bms_cold_known = true;
    }

    return v;
}

static SETUP_VALUES decodeSetupValues(KByteArray &vb, uint mask)
{
    // The bit numbers are not those of decodeValues: rpm is bit 5 instead of 7, and the fault code
    // is bit 16 instead of 15. The tachometer fields also differ, being scaled by 1000 here and
    // plain integers there. A mask made for one reply therefore selects the wrong fields in the
    // other.
    SETUP_VALUES v;
    auto sel = [mask](int bit) { return selected(mask, bit); };

    if (sel(0)) {
        v.temp_mos = vb.popFrontScaled16(10.0);
    }
    if (sel(1)) {
        v.temp_motor = vb.popFrontScaled16(10.0);
    }
    if (sel(2)) {
        v.current_motor = vb.popFrontScaled32(100.0);
    }
    if (sel(3)) {
        v.current_in = vb.popFrontScaled32(100.0);
    }
    if (sel(4)) {
        v.duty_now = vb.popFrontScaled16(1000.0);
    }
    if (sel(5)) {
        v.rpm = vb.popFrontInt32();
    }
    if (sel(6)) {
        v.speed = vb.popFrontScaled32(1000.0);
    }
    if (sel(7)) {
        v.v_in = vb.popFrontScaled16(10.0);
    }
    if (sel(8)) {
        v.battery_level = vb.popFrontScaled16(1000.0);
    }
    if (sel(9)) {
        v.amp_hours = vb.popFrontScaled32(10000.0);
    }
    if (sel(10)) {
        v.amp_hours_charged = vb.popFrontScaled32(10000.0);
    }
    if (sel(11)) {
        v.watt_hours = vb.popFrontScaled32(10000.0);
    }
    if (sel(12)) {
        v.watt_hours_charged = vb.popFrontScaled32(10000.0);
    }
    if (sel(13)) {
        v.tachometer = vb.popFrontScaled32(1000.0);
    }
    if (sel(14)) {
        v.tachometer_abs = vb.popFrontScaled32(1000.0);
    }
    if (sel(15)) {
        v.position = vb.popFrontScaled32(1000000.0);
    }
    if (sel(16)) {
        v.fault_code = mc_fault_code(vb.popFrontInt8());
        v.fault_str = Commands::faultToStr(v.fault_code);
    }
    if (sel(17)) {
        v.kelb_id = vb.popFrontUint8();
    }
    if (sel(18)) {
        v.num_kelbs = vb.popFrontUint8();
    }
    if (sel(19)) {
        v.battery_wh = vb.popFrontScaled32(1000.0);
    }
    if (sel(20)) {
        v.odometer = vb.popFrontUint32();
    }
    if (sel(21)) {
        v.uptime_ms = vb.popFrontUint32();
    }

    return v;
}

static IMU_VALUES decodeImuValues(KByteArray &vb, uint mask)
{
    IMU_VALUES v;
    // The position in this array is the bit number, so the order of the entries must match the
    // wire. Mask 0x01C0 has bits 6, 7 and 8 set and reads twelve bytes into gyroX, gyroY and
    // gyroZ.
    double *const fields[] = {
        &v.roll,  &v.pitch, &v.yaw,  &v.accX, &v.accY, &v.accZ, &v.gyroX, &v.gyroY,
        &v.gyroZ, &v.magX,  &v.magY, &v.magZ, &v.q0,   &v.q1,   &v.q2,    &v.q3,
    };
    for (int bit = 0; bit < int(std::size(fields)); bit++) {
        if (selected(mask, bit)) {
            *fields[bit] = vb.popFrontFloat32();
        }
    }
    // No mask bit covers the id. It is the byte after the last selected float, and a reply without
    // it leaves the field at its initial value.
    if (!vb.isEmpty()) {
        v.kelb_id = vb.popFrontUint8();
    }
    return v;
}

static STAT_VALUES decodeStats(KByteArray &vb, uint mask)
{
    STAT_VALUES v;
    // Wire order, which differs from the record's member order.
    double *const fields[] = {
        &v.speed_avg,    &v.speed_max,    &v.power_avg,      &v.power_max,      &v.current_avg, &v.current_max,
        &v.temp_mos_avg, &v.temp_mos_max, &v.temp_motor_avg, &v.temp_motor_max, &v.count_time,
    };
    // The loop ends with the array, so mask bits above 10 are ignored.
    for (int bit = 0; bit < int(std::size(fields)); bit++) {
        if (selected(mask, bit)) {
            *fields[bit] = vb.popFrontFloat32();
        }
    }
    return v;
}

static GNSS_DATA decodeGnss(KByteArray &vb, uint mask)
{
    GNSS_DATA v;
    if (selected(mask, 0)) {
        // This scale needs the 64-bit form: 180 degrees becomes 1.8e18, which fits a signed 64-bit
        // integer but no 32-bit one.
        v.lat = vb.popFrontScaled64(1e16);
    }
    if (selected(mask, 1)) {
        v.lon = vb.popFrontScaled64(1e16);
    }
    if (selected(mask, 2)) {
        v.height = vb.popFrontFloat32();
    }
    if (selected(mask, 3)) {
        v.speed = vb.popFrontFloat32();
    }
    if (selected(mask, 4)) {
        v.hdop = vb.popFrontFloat32();
    }
    if (selected(mask, 5)) {
        v.ms_today = vb.popFrontInt32();
    }
    if (selected(mask, 6)) {
        v.yy = vb.popFrontInt16();
    }
    if (selected(mask, 7)) {
        v.mo = vb.popFrontInt8();
    }
    if (selected(mask, 8)) {
        v.dd = vb.popFrontInt8();
    }
    if (selected(mask, 9)) {
        v.age_s = vb.popFrontFloat32();
    }
    return v;
}

void Commands::registerRealtimeDecoders(DecoderTable &t)
{
    addDecoder(
        t, {COMM_GET_VALUES, COMM_GET_VALUES_SELECTIVE},
        [](Commands &c, int id, KByteArray &vb) {
            // Only the selective reply starts with a mask. For the plain one all bits are assumed,
            // and the length rules in decodeValues find out where the reply ends. The mask must be
            // popped before decoding, because decodeValues expects the first field at the front of
            // the buffer.
            const uint mask = id == COMM_GET_VALUES_SELECTIVE ? vb.popFrontUint32() : 0xFFFFFFFF;
            emit c.valuesReceived(decodeValues(vb, mask), mask);
        },
        &Commands::mTimeoutValues);
    addDecoder(
        t, {COMM_GET_VALUES_SETUP, COMM_GET_VALUES_SETUP_SELECTIVE},
        [](Commands &c, int id, KByteArray &vb) {
            const uint mask = id == COMM_GET_VALUES_SETUP_SELECTIVE ? vb.popFrontUint32() : 0xFFFFFFFF;
            emit c.valuesSetupReceived(decodeSetupValues(vb, mask), mask);
        },
        &Commands::mTimeoutValuesSetup);
    addDecoder(
        t, {COMM_GET_IMU_DATA},
        [](Commands &c, int, KByteArray &vb) {
            // The IMU reply holds its mask in 16 bits, unlike the statistics and GNSS replies with
            // 32. Reading the wrong width would shift the floats by two bytes.
            const uint mask = vb.popFrontUint16();
            emit c.valuesImuReceived(decodeImuValues(vb, mask), mask);
        },
        &Commands::mTimeoutImuData);
    addDecoder(t, {COMM_GET_IMU_CALIBRATION}, [](Commands &c, int, KByteArray &vb) {
        QList<double> cal;
        // The calibration reply has no mask: it is nine scaled 32-bit numbers, passed on in wire
        // order.
        for (int i = 0; i < 9; i++) {
            cal.append(vb.popFrontScaled32(1000000.0));
        }
        emit c.imuCalibrationReceived(cal);
    });
    addDecoder(
        t, {COMM_GET_STATS},
        [](Commands &c, int, KByteArray &vb) {
            const uint mask = vb.popFrontUint32();
            emit c.statsRx(decodeStats(vb, mask), mask);
        },
        &Commands::mTimeoutStats);
    addDecoder(t, {COMM_GET_GNSS}, [](Commands &c, int, KByteArray &vb) {
        const uint mask = vb.popFrontUint32();
        emit c.gnssRx(decodeGnss(vb, mask), mask);
    });
}
