/*
 * Builds the motor control requests and decodes the few replies that go with them. Each request
 * starts with the one-byte command id from requestMotor, appends its arguments in a fixed order
 * and goes to emitData with canTarget() as the second argument. Nothing on the wire names a field,
 * so the order, width and scale of the appends are the protocol itself. registerMotorDecoders adds
 * the handlers that turn replies into signals; the setters return without waiting for one.
 */
#include "commands.h"

namespace {

KByteArray requestMotor(COMM_PACKET_ID id)
{
    KByteArray vb;
    vb.appendUint8(quint8(id));
    return vb;
}

// Both temporary-limit requests share this block, so a change to its order changes both messages.
// It runs current scales, speed, duty, power, with the minimum before the maximum in each pair.
void appendLimits(KByteArray &vb, const MCCONF_TEMP &conf)
{
    vb.appendFloat32(conf.current_min_scale);
    vb.appendFloat32(conf.current_max_scale);
    vb.appendFloat32(conf.erpm_or_speed_min);
    vb.appendFloat32(conf.erpm_or_speed_max);
    vb.appendFloat32(conf.duty_min);
    vb.appendFloat32(conf.duty_max);
    vb.appendFloat32(conf.watt_min);
    vb.appendFloat32(conf.watt_max);
}

}

void Commands::setDutyCycle(double dutyCycle)
{
    KByteArray vb = requestMotor(COMM_SET_DUTY_CYCLE);
    vb.appendScaled32(dutyCycle, 100000.0);
    emitData(vb, canTarget());
}

void Commands::setCurrent(double current)
{
    KByteArray vb = requestMotor(COMM_SET_CURRENT);
    vb.appendScaled32(current, 1000.0);
    emitData(vb, canTarget());
}

void Commands::setCurrentBrake(double current)
{
    KByteArray vb = requestMotor(COMM_SET_CURRENT_BRAKE);
    vb.appendScaled32(current, 1000.0);
    emitData(vb, canTarget());
}

void Commands::setRpm(int rpm)
{
    KByteArray vb = requestMotor(COMM_SET_RPM);
    vb.appendInt32(rpm);
    emitData(vb, canTarget());
}

void Commands::setPos(double pos)
{
    KByteArray vb = requestMotor(COMM_SET_POS);
    vb.appendScaled32(pos, 1000000.0);
    emitData(vb, canTarget());
}

void Commands::setHandbrake(double current)
{
    KByteArray vb = requestMotor(COMM_SET_HANDBRAKE);
    vb.appendScaled32(current, 1000.0);
    emitData(vb, canTarget());
}

void Commands::setDetect(disp_pos_mode mode)
{
    KByteArray vb = requestMotor(COMM_SET_DETECT);
    vb.appendUint8(quint8(mode));
    emitData(vb, canTarget());
}

void Commands::setServoPos(double pos)
{
    KByteArray vb = requestMotor(COMM_SET_SERVO_POS);
    vb.appendScaled16(pos, 1000.0);
    emitData(vb, canTarget());
}

void Commands::setCurrentRel(double current)
{
    KByteArray vb = requestMotor(COMM_SET_CURRENT_REL);
    // The scale is 100 times the one in setCurrent, so the two encodings cannot be swapped: 0.5 is
    // 50000 here but 500 there.
    vb.appendScaled32(current, 100000.0);
    emitData(vb, canTarget());
}

void Commands::reboot()
{
    emitData(requestMotor(COMM_REBOOT), canTarget());
}

void Commands::shutdown()
{
    KByteArray vb = requestMotor(COMM_SHUTDOWN);
    vb.appendUint8(0);
    vb.appendUint8(0);
    emitData(vb, canTarget());
}

void Commands::sendAlive()
{
    emitData(requestMotor(COMM_SEND_ALIVE), canTarget());
}

void Commands::motorEstop(int stopMs)
{
    KByteArray vb = requestMotor(COMM_MOTOR_ESTOP);
    // The time goes out in 16 bits, so its range ends at 32767 ms. The times in disableAppOutput
    // and pairNrf have 32 bits.
    vb.appendInt16(qint16(stopMs));
    emitData(vb, canTarget());
}

void Commands::disableAppOutput(int time_ms, bool fwdCan)
{
    KByteArray vb = requestMotor(COMM_DISABLE_APP_OUTPUT);
    // The flag goes out before the time, the reverse of the argument order.
    vb.appendUint8(fwdCan ? 1 : 0);
    vb.appendInt32(time_ms);
    emitData(vb, canTarget());
}

void Commands::setChukData(chuck_data &data)
{
    KByteArray vb = requestMotor(COMM_SET_CHUK_DATA);
    vb.appendUint8(quint8(data.joystick_x));
    vb.appendUint8(quint8(data.joystick_y));
    vb.appendUint8(data.button_1 ? 1 : 0);
    vb.appendUint8(data.button_2 ? 1 : 0);
    vb.appendInt16(qint16(data.accel_x));
    vb.appendInt16(qint16(data.accel_y));
    vb.appendInt16(qint16(data.accel_z));
    emitData(vb, canTarget());
}

void Commands::pairNrf(int ms)
{
    KByteArray vb = requestMotor(COMM_PAIR_NRF);
    vb.appendInt32(ms);
    emitData(vb, canTarget());
}

void Commands::setMcconfTemp(const MCCONF_TEMP &conf, bool is_setup, bool store, bool forward_can,
                             bool divide_by_controllers, bool ack)
{
    KByteArray vb = requestMotor(is_setup ? COMM_SET_MCCONF_TEMP_SETUP : COMM_SET_MCCONF_TEMP);
    // The firmware reads the flags in this order, not in the order of the arguments.
    vb.appendUint8(store ? 1 : 0);
    vb.appendUint8(forward_can ? 1 : 0);
    // With divide_by_controllers true and ack false, the last two flag bytes are 0 and 1.
    vb.appendUint8(ack ? 1 : 0);
    vb.appendUint8(divide_by_controllers ? 1 : 0);
    appendLimits(vb, conf);
    emitData(vb, canTarget());
}

// Sends the same command id, four flags and eight limits as setMcconfTemp, then two more floats,
// so the message has 45 bytes instead of 37. The shared part must stay in step with setMcconfTemp.
// The acknowledgement comes through the COMM_SET_MCCONF_TEMP decoder, so its text does not tell
// which of the two methods sent the limits.
void Commands::setMcconfTempBattery(const MCCONF_TEMP &conf, bool store, double inMin, double inMax)
{
    KByteArray vb = requestMotor(COMM_SET_MCCONF_TEMP);
    vb.appendUint8(store ? 1 : 0);
    vb.appendUint8(0); // forward_can
    vb.appendUint8(1); // ack
    vb.appendUint8(0); // divide_by_controllers
    appendLimits(vb, conf);
    vb.appendFloat32(inMin);
    vb.appendFloat32(inMax);
    emitData(vb, canTarget());
}

void Commands::setBatteryCut(double start, double end, bool store, bool fwdCan)
{
    KByteArray vb = requestMotor(COMM_SET_BATTERY_CUT);
    // The values come first here and the flags last, unlike in the limit requests.
    vb.appendScaled32(start, 1000.0);
    vb.appendScaled32(end, 1000.0);
    vb.appendUint8(store ? 1 : 0);
    vb.appendUint8(fwdCan ? 1 : 0);
    emitData(vb, canTarget());
}

void Commands::registerMotorDecoders(DecoderTable &t)
{
    addDecoder(t, {COMM_PAIR_NRF}, [](Commands &c, int, KByteArray &vb) { emit c.nrfPairingRes(vb.popFrontInt8()); });
    // The acknowledgement handlers read nothing from the reply: its arrival is the message, and
    // the text names the command.
    addDecoder(t, {COMM_SET_MCCONF_TEMP}, [](Commands &c, int, KByteArray &) {
        emit c.ackReceived(QStringLiteral("COMM_SET_MCCONF_TEMP Write OK"));
    });
    addDecoder(t, {COMM_SET_MCCONF_TEMP_SETUP}, [](Commands &c, int, KByteArray &) {
        emit c.ackReceived(QStringLiteral("COMM_SET_MCCONF_TEMP_SETUP Write OK"));
    });
    addDecoder(t, {COMM_SET_BATTERY_CUT}, [](Commands &c, int, KByteArray &) {
        emit c.ackReceived(QStringLiteral("COMM_SET_BATTERY_CUT Write OK"));
    });
}
