#include "commands.h"

namespace {

KByteArray request(COMM_PACKET_ID id)
{
    KByteArray vb;
    vb.appendUint8(quint8(id));
    return vb;
}

QList<int> popHallTable(KByteArray &vb)
{
    QList<int> table;
    for (int i = 0; i < 8; i++) {
        table.append(vb.popFrontUint8());
    }
    return table;
}

ENCODER_DETECT_RES popEncoderResult(KByteArray &vb)
{
    ENCODER_DETECT_RES res;
    res.offset = vb.popFrontScaled32(1000000.0);
    res.ratio = vb.popFrontScaled32(1000000.0);
    res.inverted = vb.popFrontInt8() != 0;
    res.detect_rx = true;
    return res;
}

}

void Commands::samplePrint(debug_sampling_mode mode, int sample_len, int dec, bool raw)
{
    KByteArray vb = request(COMM_SAMPLE_PRINT);
    vb.appendUint8(quint8(mode));
    vb.appendInt16(qint16(sample_len));
    vb.appendUint8(quint8(dec));
    vb.appendUint8(raw ? 1 : 0);
    emitData(vb, canTarget());
}

void Commands::samplePrintQml(int mode, int sample_len, int dec, bool raw)
{
    // The view has to know the length before the first samples can arrive.
    emit sampleDataQmlStarted(sample_len);
    samplePrint(debug_sampling_mode(mode), sample_len, dec, raw);
}

void Commands::detectMotorParam(double current, double min_rpm, double low_duty)
{
    KByteArray vb = request(COMM_DETECT_MOTOR_PARAM);
    vb.appendScaled32(current, 1000.0);
    vb.appendScaled32(min_rpm, 1000.0);
    vb.appendScaled32(low_duty, 1000.0);
    emitData(vb, canTarget());
}

void Commands::measureRL()
{
    emitData(request(COMM_MEASURE_RL), canTarget());
}

void Commands::measureLinkage(double current, double min_rpm, double low_duty, double resistance)
{
    KByteArray vb = request(COMM_MEASURE_LINKAGE);
    vb.appendScaled32(current, 1000.0);
    vb.appendScaled32(min_rpm, 1000.0);
    vb.appendScaled32(low_duty, 1000.0);
    vb.appendScaled32(resistance, 1000000.0);
    emitData(vb, canTarget());
}

void Commands::measureEncoder(double current)
{
    KByteArray vb = request(COMM_MEASURE_ENCODER);
    vb.appendScaled32(current, 1000.0);
    emitData(vb, canTarget());
}

void Commands::measureHallFoc(double current)
{
    KByteArray vb = request(COMM_MEASURE_HALL_FOC);
    vb.appendScaled32(current, 1000.0);
    emitData(vb, canTarget());
}

void Commands::measureLinkageOpenloop(double current, double erpm_per_sec, double low_duty,
                                      double resistance, double inductance)
{
    KByteArray vb = request(COMM_MEASURE_LINKAGE_OPENLOOP);
    vb.appendScaled32(current, 1000.0);
    vb.appendScaled32(erpm_per_sec, 1000.0);
    vb.appendScaled32(low_duty, 1000.0);
    vb.appendScaled32(resistance, 1000000.0);
    vb.appendScaled32(inductance, 100000000.0);
    emitData(vb, canTarget());
}

void Commands::detectAllFoc(bool detect_can, double max_power_loss, double min_current_in,
                            double max_current_in, double openloop_rpm, double sl_erpm)
{
    // Older firmware doubles the power-loss limit it receives.
    if (mMaxPowerLossBug) {
        max_power_loss *= 0.5;
    }

    KByteArray vb = request(COMM_DETECT_ALL_FOC);
    vb.appendUint8(detect_can ? 1 : 0);
    vb.appendScaled32(max_power_loss, 1000.0);
    vb.appendScaled32(min_current_in, 1000.0);
    vb.appendScaled32(max_current_in, 1000.0);
    vb.appendScaled32(openloop_rpm, 1000.0);
    vb.appendScaled32(sl_erpm, 1000.0);
    emitData(vb, canTarget());
}

bool Commands::getMaxPowerLossBug() const
{
    return mMaxPowerLossBug;
}

void Commands::setMaxPowerLossBug(bool maxPowerLossBug)
{
    mMaxPowerLossBug = maxPowerLossBug;
}

bool Commands::rxDetect(int id, KByteArray &vb)
{
    switch (id) {
    case COMM_SAMPLE_PRINT:
        emit samplesReceived(vb);
        return true;
    case COMM_ROTOR_POS:
        emit rotorPosReceived(vb.popFrontScaled32(100000.0));
        return true;
    case COMM_EXPERIMENT_SAMPLES: {
        QList<double> samples;
        while (vb.size() >= 4) {
            samples.append(vb.popFrontScaled32(10000.0));
        }
        emit experimentSamplesReceived(samples);
        return true;
    }
    case COMM_DETECT_MOTOR_PARAM: {
        bldc_detect param;
        param.cycle_int_limit = vb.popFrontScaled32(1000.0);
        param.bemf_coupling_k = vb.popFrontScaled32(1000.0);
        param.hall_table = popHallTable(vb);
        param.hall_res = vb.popFrontUint8();
        emit bldcDetectReceived(param);
        return true;
    }
    case COMM_MEASURE_RL: {
        const double r = vb.popFrontScaled32(1000000.0);
        const double l = vb.popFrontScaled32(1000.0);
        const double ldLqDiff = vb.size() >= 4 ? vb.popFrontScaled32(1000.0) : 0.0;
        emit motorRLReceived(r, l, ldLqDiff);
        return true;
    }
    case COMM_MEASURE_LINKAGE:
        emit motorLinkageReceived(vb.popFrontScaled32(10000000.0));
        return true;
    case COMM_MEASURE_ENCODER:
        emit encoderParamReceived(popEncoderResult(vb));
        return true;
    case COMM_MEASURE_HALL_FOC: {
        const QList<int> table = popHallTable(vb);
        emit focHallTableReceived(table, vb.popFrontUint8());
        return true;
    }
    case COMM_MEASURE_LINKAGE_OPENLOOP:
        emit motorLinkageReceived(vb.popFrontScaled32(10000000.0));
        // Firmware that also detected an encoder on the way appends its result.
        if (vb.size() >= 9) {
            emit encoderParamReceived(popEncoderResult(vb));
        }
        return true;
    case COMM_DETECT_ALL_FOC:
        emit detectAllFocReceived(vb.popFrontInt16());
        return true;
    default:
        return false;
    }
}
