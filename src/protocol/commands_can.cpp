#include "commands.h"

namespace {

BMS_VALUES decodeBmsValues(KByteArray &vb)
{
    BMS_VALUES val;

    val.v_tot = vb.popFrontScaled32(1e6);
    val.v_charge = vb.popFrontScaled32(1e6);
    val.i_in = vb.popFrontScaled32(1e6);
    val.i_in_ic = vb.popFrontScaled32(1e6);
    val.ah_cnt = vb.popFrontScaled32(1e3);
    val.wh_cnt = vb.popFrontScaled32(1e3);

    // The counts come from the board: take no more cells or sensors than the
    // reply actually carries (two voltage bytes and one balancing byte per cell).
    int cells = vb.popFrontUint8();
    cells = qMin(cells, int(vb.size() / 3));
    for (int i = 0; i < cells; i++) {
        val.v_cells.append(vb.popFrontScaled16(1e3));
    }
    for (int i = 0; i < cells; i++) {
        val.is_balancing.append(vb.popFrontUint8() != 0);
    }

    int temps = vb.popFrontUint8();
    temps = qMin(temps, int(vb.size() / 2));
    for (int i = 0; i < temps; i++) {
        val.temps.append(vb.popFrontScaled16(1e2));
    }

    val.temp_ic = vb.popFrontScaled16(1e2);
    val.temp_hum_sensor = vb.popFrontScaled16(1e2);
    val.humidity = vb.popFrontScaled16(1e2);
    val.temp_cells_highest = vb.popFrontScaled16(1e2);

    if (vb.size() >= 2) {
        val.soc = vb.popFrontScaled16(1e3);
        if (vb.size() >= 2) {
            val.soh = vb.popFrontScaled16(1e3);
        }
    }

    if (vb.size() >= 1) {
        val.can_id = vb.popFrontUint8();

        if (vb.size() >= 16) {
            val.ah_cnt_chg_total = vb.popFrontFloat32();
            val.wh_cnt_chg_total = vb.popFrontFloat32();
            val.ah_cnt_dis_total = vb.popFrontFloat32();
            val.wh_cnt_dis_total = vb.popFrontFloat32();
        }

        if (vb.size() >= 2) {
            val.pressure = double(vb.popFrontInt16()) * 10.0;
        }

        if (vb.size() >= 1) {
            val.data_version = vb.popFrontUint8();
            if (vb.size() >= 1) {
                val.status = vb.popFrontString();
            }
        }
    }

    val.updateTimeStamp();
    return val;
}

void decodeBmsCanValues(QMap<int, BMS_VALUES> &map, KByteArray &vb)
{
    // Without even the CAN id there is no board to file the message under.
    if (vb.isEmpty()) {
        return;
    }

    const int canId = vb.popFrontUint8();
    const int kind = vb.popFrontUint8();

    // The entry exists from the first message on, whatever its kind.
    BMS_VALUES &val = map[canId];

    // Kinds 41 and 43 send a slice of a list: the first index, the list's
    // length, then as many values as fit in one CAN frame.
    auto fillSlice = [&vb](QList<double> &list, double scale) {
        int index = vb.popFrontUint8();
        const int count = vb.popFrontUint8();
        list.resize(count);
        while (vb.size() >= 2) {
            const double v = vb.popFrontScaled16(scale);
            if (index < count) {
                list[index] = v;
            }
            index++;
        }
    };

    switch (kind) {
    case 38:
        val.v_tot = vb.popFrontFloat32();
        val.v_charge = vb.popFrontFloat32();
        break;
    case 39:
        val.i_in = vb.popFrontFloat32();
        val.i_in_ic = vb.popFrontFloat32();
        break;
    case 40:
        val.ah_cnt = vb.popFrontFloat32();
        val.wh_cnt = vb.popFrontFloat32();
        break;
    case 41:
        fillSlice(val.v_cells, 1e3);
        break;
    case 42: {
        const quint32 w1 = vb.popFrontUint32();
        const quint32 w2 = vb.popFrontUint32();
        const int count = int(w1 >> 24);
        const quint64 bits = (quint64(w1 & 0xFFFFFF) << 32) | w2;
        val.is_balancing.resize(count);
        for (int k = 0; k < count; k++) {
            // The message holds 56 states; cells beyond that are not reported.
            val.is_balancing[k] = k < 56 && ((bits >> k) & 1) != 0;
        }
        break;
    }
    case 43:
        fillSlice(val.temps, 1e2);
        break;
    case 44:
        val.temp_hum_sensor = vb.popFrontScaled16(1e2);
        val.humidity = vb.popFrontScaled16(1e2);
        val.temp_ic = vb.popFrontScaled16(1e2);
        break;
    case 45:
        vb.popFrontScaled16(1e3);
        vb.popFrontScaled16(1e3);
        val.soc = double(vb.popFrontUint8()) / 255.0;
        val.soh = double(vb.popFrontUint8()) / 255.0;
        val.temp_cells_highest = vb.popFrontUint8();
        break;
    case 53:
        val.ah_cnt_chg_total = vb.popFrontFloat32();
        val.wh_cnt_chg_total = vb.popFrontFloat32();
        break;
    case 54:
        val.ah_cnt_dis_total = vb.popFrontFloat32();
        val.wh_cnt_dis_total = vb.popFrontFloat32();
        break;
    default:
        return;
    }

    val.can_id = canId;
    val.updateTimeStamp();
}

} // namespace

void Commands::pingCan()
{
    if (mTimeoutPingCan > 0) {
        return;
    }
    // A scan waits for every board on the bus to answer.
    mTimeoutPingCan = 1000;
    startGuardClock();

    KByteArray vb;
    vb.appendUint8(COMM_PING_CAN);
    emitData(vb, canTarget());
}

void Commands::forwardCanFrame(QByteArray data, uint id, bool isExtended)
{
    KByteArray vb;
    vb.appendUint8(COMM_FORWARD_CAN_FRAME);
    vb.appendUint32(id);
    vb.appendUint8(isExtended ? 1 : 0);
    vb.append(data);
    emitData(vb, canTarget());
}

void Commands::bmsGetValues()
{
    if (!armGuard(mTimeoutBmsVal)) {
        return;
    }

    KByteArray vb;
    vb.appendUint8(COMM_BMS_GET_VALUES);
    emitData(vb, canTarget());
}

void Commands::bmsSetChargeAllowed(bool allowed)
{
    KByteArray vb;
    vb.appendUint8(COMM_BMS_SET_CHARGE_ALLOWED);
    vb.appendUint8(allowed ? 1 : 0);
    emitData(vb, canTarget());
}

void Commands::bmsSetBalanceOverride(uint8_t cell, uint8_t override)
{
    KByteArray vb;
    vb.appendUint8(COMM_BMS_SET_BALANCE_OVERRIDE);
    vb.appendUint8(cell);
    vb.appendUint8(override);
    emitData(vb, canTarget());
}

void Commands::bmsResetCounters(bool ah, bool wh)
{
    KByteArray vb;
    vb.appendUint8(COMM_BMS_RESET_COUNTERS);
    vb.appendUint8(ah ? 1 : 0);
    vb.appendUint8(wh ? 1 : 0);
    emitData(vb, canTarget());
}

void Commands::bmsForceBalance(bool bal_en)
{
    KByteArray vb;
    vb.appendUint8(COMM_BMS_FORCE_BALANCE);
    vb.appendUint8(bal_en ? 1 : 0);
    emitData(vb, canTarget());
}

void Commands::bmsZeroCurrentOffset()
{
    KByteArray vb;
    vb.appendUint8(COMM_BMS_ZERO_CURRENT_OFFSET);
    emitData(vb, canTarget());
}

void Commands::pswGetStatus(bool by_id, int id_ind)
{
    KByteArray vb;
    vb.appendUint8(COMM_PSW_GET_STATUS);
    vb.appendUint8(by_id ? 1 : 0);
    vb.appendInt16(qint16(id_ind));
    emitData(vb, canTarget());
}

void Commands::pswSwitch(int id, bool is_on, bool plot)
{
    KByteArray vb;
    vb.appendUint8(COMM_PSW_SWITCH);
    vb.appendInt16(qint16(id));
    vb.appendUint8(is_on ? 1 : 0);
    vb.appendUint8(plot ? 1 : 0);
    emitData(vb, canTarget());
}

void Commands::ioBoardGetAll(int id)
{
    KByteArray vb;
    vb.appendUint8(COMM_IO_BOARD_GET_ALL);
    vb.appendInt16(qint16(id));
    emitData(vb, canTarget());
}

void Commands::ioBoardSetPwm(int id, int channel, double duty)
{
    KByteArray vb;
    vb.appendUint8(COMM_IO_BOARD_SET_PWM);
    vb.appendInt16(qint16(id));
    vb.appendInt16(qint16(channel));
    vb.appendFloat32(duty);
    emitData(vb, canTarget());
}

void Commands::ioBoardSetDigital(int id, int channel, bool on)
{
    KByteArray vb;
    vb.appendUint8(COMM_IO_BOARD_SET_DIGITAL);
    vb.appendInt16(qint16(id));
    vb.appendInt16(qint16(channel));
    vb.appendUint8(on ? 1 : 0);
    emitData(vb, canTarget());
}

void Commands::setBleName(QString name)
{
    KByteArray vb;
    vb.appendUint8(COMM_SET_BLE_NAME);
    vb.appendString(name);
    emitData(vb, canTarget());
}

void Commands::setBlePin(QString pin)
{
    KByteArray vb;
    vb.appendUint8(COMM_SET_BLE_PIN);
    vb.appendString(pin);
    emitData(vb, canTarget());
}

int Commands::bmsGetCanDevNum() const
{
    return int(mBmsValues.size());
}

BMS_VALUES Commands::bmsGetCanValues(int can_id) const
{
    return mBmsValues.value(can_id, BMS_VALUES());
}

bool Commands::bmsHasCanValues(int can_id) const
{
    return mBmsValues.contains(can_id);
}

void Commands::registerCanDecoders(DecoderTable &t)
{
    addDecoder(
        t, {COMM_PING_CAN},
        [](Commands &c, int, KByteArray &vb) {
            QList<int> devs;
            while (!vb.isEmpty()) {
                devs.append(vb.popFrontUint8());
            }
            emit c.pingCanRx(devs, false);
        },
        &Commands::mTimeoutPingCan);
    addDecoder(t, {COMM_FORWARD_CAN_FRAME}, [](Commands &c, int, KByteArray &vb) {
        const uint frameId = vb.popFrontUint32();
        const bool isExtended = vb.popFrontUint8() != 0;
        emit c.canFrameRx(vb, frameId, isExtended);
    });
    addDecoder(
        t, {COMM_BMS_GET_VALUES}, [](Commands &c, int, KByteArray &vb) { emit c.bmsValuesRx(decodeBmsValues(vb)); },
        &Commands::mTimeoutBmsVal);
    addDecoder(t, {COMM_BMS_CAN_VALUES},
               [](Commands &c, int, KByteArray &vb) { decodeBmsCanValues(c.mBmsValues, vb); });
    addDecoder(t, {COMM_PSW_GET_STATUS}, [](Commands &c, int, KByteArray &vb) {
        PSW_STATUS stat;
        stat.id = vb.popFrontInt16();
        stat.psws_num = vb.popFrontInt16();
        stat.age_seconds = vb.popFrontFloat32();
        stat.v_in = vb.popFrontFloat32();
        stat.v_out = vb.popFrontFloat32();
        stat.temp = vb.popFrontFloat32();
        stat.is_out_on = vb.popFrontUint8() != 0;
        stat.is_pch_on = vb.popFrontUint8() != 0;
        stat.is_dsc_on = vb.popFrontUint8() != 0;
        emit c.pswStatusRx(stat);
    });
    addDecoder(t, {COMM_IO_BOARD_GET_ALL}, [](Commands &c, int, KByteArray &vb) {
        IO_BOARD_VALUES val;
        val.id = vb.popFrontInt16();
        while (!vb.isEmpty()) {
            const int kind = vb.popFrontUint8();
            if (kind == 1) {
                val.adc_1_4_age = vb.popFrontFloat32();
                for (int i = 0; i < 4; i++) {
                    val.adc_1_4.append(vb.popFrontScaled16(1e2));
                }
            } else if (kind == 2) {
                val.adc_5_8_age = vb.popFrontFloat32();
                for (int i = 0; i < 4; i++) {
                    val.adc_5_8.append(vb.popFrontScaled16(1e2));
                }
            } else if (kind == 3) {
                val.digital_age = vb.popFrontFloat32();
                const quint64 high = vb.popFrontUint32();
                const quint64 low = vb.popFrontUint32();
                const quint64 bits = (high << 32) | low;
                for (int k = 0; k < 64; k++) {
                    val.digital.append(((bits >> k) & 1) != 0);
                }
            }
        }
        emit c.ioBoardValRx(val);
    });
}
