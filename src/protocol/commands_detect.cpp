/*
 * Sends the sampling, motor-measurement and detection requests and decodes what comes back into
 * signals. Physical values travel as 32-bit integers with a scale factor, and each factor is part
 * of the protocol: it has to agree with the other end, and requests and replies use different
 * ones. A request does not wait for its result; the lambda registered for the packet id emits it
 * when the reply is dispatched. Small helpers read the hall table and the encoder result, since
 * two replies contain each of them.
 */
#include "commands.h"

namespace {

KByteArray requestDetect(COMM_PACKET_ID id)
{
    KByteArray vb;
    vb.appendUint8(quint8(id));
    return vb;
}

QList<int> popHallTable(KByteArray &vb)
{
    // Takes eight unsigned bytes whatever the payload size is, so the result has eight elements
    // and whatever follows the table starts at the next byte.
    QList<int> table;
    for (int i = 0; i < 8; i++) {
        table.append(vb.popFrontUint8());
    }
    return table;
}

ENCODER_DETECT_RES popEncoderResult(KByteArray &vb)
{
    ENCODER_DETECT_RES res;
    // The layout is 4 + 4 + 1 = 9 bytes, the figure that the open-loop linkage decoder tests
    // before calling this. A change here has to be made there too.
    res.offset = vb.popFrontScaled32(1000000.0);
    res.ratio = vb.popFrontScaled32(1000000.0);
    res.inverted = vb.popFrontInt8() != 0;
    // Set for a result that came from a payload, so a receiver can tell it from a struct that was
    // never filled by a reply.
    res.detect_rx = true;
    return res;
}

}

void Commands::samplePrint(debug_sampling_mode mode, int sample_len, int dec, bool raw)
{
    KByteArray vb = requestDetect(COMM_SAMPLE_PRINT);
    vb.appendUint8(quint8(mode));
    // Lengths go out as a signed 16-bit value, so sample_len must not exceed 32767; dec and mode
    // have one byte each.
    vb.appendInt16(qint16(sample_len));
    vb.appendUint8(quint8(dec));
    vb.appendUint8(raw ? 1 : 0);
    emitData(vb, canTarget());
}

void Commands::samplePrintQml(int mode, int sample_len, int dec, bool raw)
{
    // The view has to know the length before the first samples can arrive.
    emit sampleDataQmlStarted(sample_len);
    // The cast does not check the range, so the caller has to pass a number that
    // debug_sampling_mode defines.
    samplePrint(debug_sampling_mode(mode), sample_len, dec, raw);
}

void Commands::detectMotorParam(double current, double min_rpm, double low_duty)
{
    KByteArray vb = requestDetect(COMM_DETECT_MOTOR_PARAM);
    vb.appendScaled32(current, 1000.0);
    vb.appendScaled32(min_rpm, 1000.0);
    vb.appendScaled32(low_duty, 1000.0);
    emitData(vb, canTarget());
}

void Commands::measureRL()
{
    emitData(requestDetect(COMM_MEASURE_RL), canTarget());
}

void Commands::measureLinkage(double current, double min_rpm, double low_duty, double resistance)
{
    KByteArray vb = requestDetect(COMM_MEASURE_LINKAGE);
    vb.appendScaled32(current, 1000.0);
    vb.appendScaled32(min_rpm, 1000.0);
    vb.appendScaled32(low_duty, 1000.0);
    // Resistance uses a factor of 1000000 instead of 1000, which keeps more digits after the
    // decimal point in the integer.
    vb.appendScaled32(resistance, 1000000.0);
    emitData(vb, canTarget());
}

void Commands::measureEncoder(double current)
{
    KByteArray vb = requestDetect(COMM_MEASURE_ENCODER);
    vb.appendScaled32(current, 1000.0);
    emitData(vb, canTarget());
}

void Commands::measureHallFoc(double current)
{
    KByteArray vb = requestDetect(COMM_MEASURE_HALL_FOC);
    vb.appendScaled32(current, 1000.0);
    emitData(vb, canTarget());
}

void Commands::measureLinkageOpenloop(double current, double erpm_per_sec, double low_duty, double resistance,
                                      double inductance)
{
    KByteArray vb = requestDetect(COMM_MEASURE_LINKAGE_OPENLOOP);
    vb.appendScaled32(current, 1000.0);
    vb.appendScaled32(erpm_per_sec, 1000.0);
    vb.appendScaled32(low_duty, 1000.0);
    vb.appendScaled32(resistance, 1000000.0);
    // Inductance has the largest factor in this file's requests. The larger the factor, the
    // smaller the greatest value that fits in 32 bits.
    vb.appendScaled32(inductance, 100000000.0);
    emitData(vb, canTarget());
}

void Commands::detectAllFoc(bool detect_can, double max_power_loss, double min_current_in, double max_current_in,
                            double openloop_rpm, double sl_erpm)
{
    // Older firmware doubles the power-loss limit it receives.
    if (mMaxPowerLossBug) {
        // Halving cancels the doubling at the other end: a limit of 60 is sent as 30 and acts as
        // 60. The parameter is a copy, so the caller's value is untouched.
        max_power_loss *= 0.5;
    }

    KByteArray vb = requestDetect(COMM_DETECT_ALL_FOC);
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
    // The flag affects the next detectAllFoc() call, so it has to match the connected firmware
    // before detection starts.
    mMaxPowerLossBug = maxPowerLossBug;
}

void Commands::registerDetectDecoders(DecoderTable &t)
{
    // The payload is passed on undecoded; splitting it into samples is left to the receivers of
    // the signal.
    addDecoder(t, {COMM_SAMPLE_PRINT}, [](Commands &c, int, KByteArray &vb) { emit c.samplesReceived(vb); });
    addDecoder(t, {COMM_ROTOR_POS},
               [](Commands &c, int, KByteArray &vb) { emit c.rotorPosReceived(vb.popFrontScaled32(100000.0)); });
    addDecoder(t, {COMM_EXPERIMENT_SAMPLES}, [](Commands &c, int, KByteArray &vb) {
        QList<double> samples;
        // Reads whole four-byte samples: 10 bytes give two, and the last two bytes are dropped. An
        // empty payload still emits, with an empty list.
        while (vb.size() >= 4) {
            samples.append(vb.popFrontScaled32(10000.0));
        }
        emit c.experimentSamplesReceived(samples);
    });
    addDecoder(t, {COMM_DETECT_MOTOR_PARAM}, [](Commands &c, int, KByteArray &vb) {
        bldc_detect param;
        param.cycle_int_limit = vb.popFrontScaled32(1000.0);
        param.bemf_coupling_k = vb.popFrontScaled32(1000.0);
        param.hall_table = popHallTable(vb);
        // Failures come as negative codes.
        param.hall_res = vb.popFrontInt8();
        emit c.bldcDetectReceived(param);
    });
    addDecoder(t, {COMM_MEASURE_RL}, [](Commands &c, int, KByteArray &vb) {
        const double r = vb.popFrontScaled32(1000000.0);
        const double l = vb.popFrontScaled32(1000.0);
        // The third value is an optional tail. When it is absent the signal reports 0.0, which
        // looks the same as a measured difference of zero.
        const double ldLqDiff = vb.size() >= 4 ? vb.popFrontScaled32(1000.0) : 0.0;
        emit c.motorRLReceived(r, l, ldLqDiff);
    });
    addDecoder(t, {COMM_MEASURE_LINKAGE},
               [](Commands &c, int, KByteArray &vb) { emit c.motorLinkageReceived(vb.popFrontScaled32(10000000.0)); });
    addDecoder(t, {COMM_MEASURE_ENCODER},
               [](Commands &c, int, KByteArray &vb) { emit c.encoderParamReceived(popEncoderResult(vb)); });
    addDecoder(t, {COMM_MEASURE_HALL_FOC}, [](Commands &c, int, KByteArray &vb) {
        // The table needs its own statement. With both pops inside the emit, the result byte could
        // be read before the table, because argument evaluation order is unspecified.
        const QList<int> table = popHallTable(vb);
        emit c.focHallTableReceived(table, vb.popFrontUint8());
    });
    // One reply can emit two signals, the linkage first and then the encoder result. The linkage
    // has the same factor as in the plain COMM_MEASURE_LINKAGE reply and uses the same signal, so
    // receivers cannot tell which measurement it came from.
    addDecoder(t, {COMM_MEASURE_LINKAGE_OPENLOOP}, [](Commands &c, int, KByteArray &vb) {
        emit c.motorLinkageReceived(vb.popFrontScaled32(10000000.0));
        // Firmware that also detected an encoder on the way appends its result.
        if (vb.size() >= 9) {
            emit c.encoderParamReceived(popEncoderResult(vb));
        }
    });
    addDecoder(t, {COMM_DETECT_ALL_FOC},
               [](Commands &c, int, KByteArray &vb) { emit c.detectAllFocReceived(vb.popFrontInt16()); });
}
