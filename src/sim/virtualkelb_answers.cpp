/*
 * Answers configuration, detection, terminal and position requests for the simulated controller,
 * with no hardware behind them. A handler takes its arguments from the front of vb, so the order
 * of the pops is the request format, and appends to reply, which already starts with the command
 * id. Returning false leaves the request unanswered. Before a change that is not to be stored, the
 * current configuration is copied to its flash twin and an unsaved flag is set, so the stored
 * values stay readable until a storing write clears the flag.
 */
#include "virtualkelb.h"

#include "commands.h"

#include <QtCore/QTimer>

#include <cmath>

namespace {

// The board the simulated controller passes for wherever the tool looks a
// board up by its hardware name.
const QString kHardwareName = QStringLiteral("60");
const QString kFirmwareName = QStringLiteral("VIRTUAL");

constexpr quint8 kDispPosModeEncoder = 3;
constexpr qint16 kDetectAllFocResult = -100;

// The order is that of the values in the request, since answerDetectAllFoc pops one number per
// name. Reordering the names would put values into the wrong parameters.
const char *const kFocDetectParams[] = {
    "l_in_current_min",
    "l_in_current_max",
    "foc_openloop_rpm",
    "foc_sl_erpm",
};

// Also in request order. The number of names feeds the length check in answerTempLimits: 4 flag
// bytes and 8 floats make 36 bytes.
const char *const kTempLimitParams[] = {
    "l_current_min_scale", "l_current_max_scale", "l_min_erpm", "l_max_erpm",
    "l_min_duty",          "l_max_duty",          "l_watt_min", "l_watt_max",
};

void appendZeros(KByteArray &reply, int count)
{
    reply.append(QByteArray(count, '\0'));
}

// A fixed ASCII set, independent of the locale. Unlike std::isspace, it may be given a negative
// char, which non-ASCII input can produce.
bool isTerminalSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

} // namespace

bool VirtualKelb::answerFixed(int id, KByteArray &vb, KByteArray &reply)
{
    Q_UNUSED(vb)

    switch (id) {
    case COMM_ERASE_NEW_APP:
    case COMM_WRITE_NEW_APP_DATA:
    case COMM_WRITE_NEW_APP_DATA_LZO:
        // Every firmware upload is refused.
        reply.appendUint8(0);
        return true;
    case COMM_DETECT_MOTOR_PARAM:
        appendZeros(reply, 17);
        return true;
    case COMM_MEASURE_RL:
        appendZeros(reply, 12);
        return true;
    case COMM_MEASURE_LINKAGE:
    case COMM_MEASURE_LINKAGE_OPENLOOP:
        appendZeros(reply, 4);
        return true;
    // The first value goes out as 1001.0 x 1000000 = 1001000000, which still fits a signed 32-bit
    // field.
    case COMM_MEASURE_ENCODER:
        reply.appendScaled32(1001.0, 1000000.0);
        reply.appendScaled32(0.0, 1000000.0);
        reply.appendUint8(0);
        return true;
    case COMM_MEASURE_HALL_FOC:
        appendZeros(reply, 8);
        reply.appendUint8(1);
        return true;
    case COMM_GET_DECODED_PPM:
        appendZeros(reply, 12);
        return true;
    case COMM_GET_DECODED_ADC:
        appendZeros(reply, 16);
        return true;
    case COMM_GET_DECODED_CHUK:
        appendZeros(reply, 4);
        return true;
    case COMM_PING_CAN:
        // No other device on the simulated bus.
        return true;
    case COMM_LISP_GET_STATS:
        appendZeros(reply, 8);
        reply.appendUint8(0);
        return true;
    default:
        return false;
    }
}

// The fields carry no tags and are told apart by position alone, so a field added, dropped or
// moved here shifts the meaning of those after it.
bool VirtualKelb::answerFirmwareVersion(KByteArray &reply)
{
    reply.appendUint8(quint8(fwMajor));
    reply.appendUint8(quint8(fwMinor));
    reply.appendString(kHardwareName);
    reply.append(uuid);
    reply.appendUint8(0); // paired
    reply.appendUint8(0); // test build
    reply.appendUint8(quint8(hwType));
    // Needs both a running script and a definition found in it; a stopped script's definition is
    // not announced here.
    reply.appendUint8(lispRunning && !customConfigXml.isEmpty() ? 1 : 0);
    reply.appendUint8(0); // phase filters
    // The low byte of the stored flags says what the image holds: 1 an
    // interface, 2 a full-screen one.
    const QByteArray qmlHw = currentQmlHwImage();
    // Index 7 is the last byte of the 8-byte image header. It is in range because a non-empty
    // result has passed the header check in codeImagePayload.
    reply.appendUint8(qmlHw.isEmpty() ? 0 : quint8(qmlHw.at(7)));
    const QByteArray qml = currentQmlImage();
    reply.appendUint8(qml.isEmpty() ? 0 : quint8(qml.at(7)));

    reply.appendUint8(0); // NRF flags
    reply.appendString(kFirmwareName);
    return true;
}

// Serves the motor and the app configuration alike. A set request whose data does not deserialize
// returns false and so gets no acknowledgement.
bool VirtualKelb::answerConfig(int id, KByteArray &vb, KByteArray &reply)
{
    switch (id) {
    case COMM_GET_MCCONF:
    case COMM_GET_APP_CONF: {
        const bool isMc = id == COMM_GET_MCCONF;
        ConfigParams &current = isMc ? mcConfig : appConfig;
        if (!vb.isEmpty() && vb.at(0) == 1) {
            // While unstored changes are pending, flash still holds the copy
            // from before the first of them.
            const bool unsaved = isMc ? mcUnsaved : appUnsaved;
            ConfigParams &flash = isMc ? mcConfigFlash : appConfigFlash;
            // The stored values travel under a command id of their own, so the reply begun with
            // the request's id is thrown away and started again.
            reply = KByteArray();
            reply.appendUint8(isMc ? COMM_MC_CONFIG_STORED : COMM_APP_CONFIG_STORED);
            (unsaved ? flash : current).serialize(reply);
        } else {
            current.serialize(reply);
        }
        return true;
    }
    case COMM_GET_MCCONF_DEFAULT:
        mcConfigDefault.serialize(reply);
        return true;
    case COMM_GET_APP_CONF_DEFAULT:
        appConfigDefault.serialize(reply);
        return true;
    case COMM_SET_MCCONF:
        if (!mcConfig.deSerialize(vb)) {
            return false;
        }
        // Clearing the flag is all that storing takes: without it, the current configuration
        // itself counts as the flash contents.
        mcUnsaved = false;
        return true;
    case COMM_SET_APP_CONF:
        if (!appConfig.deSerialize(vb)) {
            return false;
        }
        appUnsaved = false;
        return true;
    case COMM_SET_APP_CONF_NO_STORE:
        // The copy is taken at the first unstored change only. With A in flash, unstored writes of
        // B and then C leave A as the stored version; copying again at C would wrongly record B.
        if (!appUnsaved) {
            appConfigFlash = appConfig;
            appUnsaved = true;
        }
        return appConfig.deSerialize(vb);
    default:
        return false;
    }
}

// The result says whether the sender asked for an acknowledgement, not whether the limits were
// taken: a request of full length is applied even when this returns false.
bool VirtualKelb::answerTempLimits(KByteArray &vb, KByteArray &reply, bool setup)
{
    Q_UNUSED(reply)

    // Four flags and the eight limits, or it is no request of this kind.
    constexpr int kFlagBytes = 4;
    if (vb.size() < kFlagBytes + int(std::size(kTempLimitParams)) * 4) {
        return false;
    }
    const bool store = vb.popFrontUint8() != 0;
    vb.popFrontUint8(); // forward to CAN: there is no other device
    const bool ack = vb.popFrontUint8() != 0;
    vb.popFrontUint8(); // divide by controllers: there is one

    // Must come before the first update below, or the flash copy would already contain the new
    // limits.
    if (!store && !mcUnsaved) {
        mcConfigFlash = mcConfig;
        mcUnsaved = true;
    }

    // ERPM per m/s at the wheel: pole pairs x gear ratio x wheel turns a minute.
    const double wheel = mcConfig.getParamDouble(QStringLiteral("si_wheel_diameter")) * M_PI;
    // With 14 poles, a gear ratio of 3 and a 0.1 m wheel this is 7 x 3 x 60 / 0.314, about 4011
    // ERPM per m/s. A wheel diameter of zero gives 0 instead of a division by zero.
    const double erpmPerMs = wheel > 0.0 ? (mcConfig.getParamInt(QStringLiteral("si_motor_poles")) / 2.0)
            * mcConfig.getParamDouble(QStringLiteral("si_gear_ratio")) * 60.0 / wheel
                                         : 0.0;
    for (const char *name : kTempLimitParams) {
        double value = vb.popFrontFloat32();
        // A setup request states these two limits as speeds in m/s, while the configuration keeps
        // ERPM. The other six values are taken as they come.
        if (setup && (qstrcmp(name, "l_min_erpm") == 0 || qstrcmp(name, "l_max_erpm") == 0)) {
            value *= erpmPerMs;
        }
        mcConfig.updateParamDouble(QString::fromLatin1(name), value);
    }
    // The input current limits are an optional tail, read only when both floats are there;
    // otherwise the configured ones stay.
    if (vb.size() >= 8) {
        mcConfig.updateParamDouble(QStringLiteral("l_in_current_min"), vb.popFrontFloat32());
        mcConfig.updateParamDouble(QStringLiteral("l_in_current_max"), vb.popFrontFloat32());
    }

    // Storing covers the whole motor configuration, so earlier unstored changes become permanent
    // along with these limits.
    if (store) {
        mcUnsaved = false;
    }
    return ack;
}

bool VirtualKelb::answerBatteryCut(KByteArray &vb, KByteArray &reply)
{
    Q_UNUSED(reply)

    const double start = vb.popFrontScaled32(1000.0);
    const double end = vb.popFrontScaled32(1000.0);
    const bool store = vb.popFrontUint8() != 0;
    vb.popFrontUint8(); // forward to CAN: there is no other device

    // Same order as in answerTempLimits: the flash copy is taken before the new values go in.
    if (!store && !mcUnsaved) {
        mcConfigFlash = mcConfig;
        mcUnsaved = true;
    }
    mcConfig.updateParamDouble(QStringLiteral("l_battery_cut_start"), start);
    mcConfig.updateParamDouble(QStringLiteral("l_battery_cut_end"), end);
    if (store) {
        mcUnsaved = false;
    }
    // Acknowledged either way, as the firmware does.
    return true;
}

// Stands in for a detection run: the requested limits are written to the current motor
// configuration and a constant result code is returned.
bool VirtualKelb::answerDetectAllFoc(KByteArray &vb, KByteArray &reply)
{
    vb.popFrontUint8();          // detect over CAN: there is no other device
    vb.popFrontScaled32(1000.0); // largest power loss: nothing is measured

    for (const char *name : kFocDetectParams) {
        const QString param = QString::fromLatin1(name);
        double value = vb.popFrontScaled32(1000.0);
        // Zero asks the board to choose; it chooses its default.
        if (std::fabs(value) <= 0.001) {
            value = mcConfigDefault.getParamDouble(param);
        }
        mcConfig.updateParamDouble(param, value);
    }

    reply.appendInt16(kDetectAllFocResult);
    return true;
}

// The command is trimmed and then matched by its beginning, so " faults\n" and "faults 1" both get
// the fault answer, while "Faults" gets the general one.
bool VirtualKelb::answerTerminal(KByteArray &vb, KByteArray &reply)
{
    QByteArray text = vb;
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isTerminalSpace(text.at(begin))) {
        begin++;
    }
    // Stopping at begin keeps the range valid when the text is nothing but spaces; it then ends up
    // empty.
    while (end > begin && isTerminalSpace(text.at(end - 1))) {
        end--;
    }
    text = text.mid(begin, end - begin);

    const QByteArray answer = text.startsWith("faults")
        ? QByteArrayLiteral("No faults registered since startup")
        : QByteArrayLiteral("Simulated controller: this terminal answers only \"faults\"");

    // Terminal text is sent as a print message, so the id already in the reply has to go.
    reply = KByteArray();
    reply.appendUint8(COMM_PRINT);
    reply.append(answer);
    return true;
}

// One custom configuration exists at most, under index 0, and only while refreshCustomConfig has
// found a definition in the script.
bool VirtualKelb::answerCustomConfig(int id, KByteArray &vb, KByteArray &reply)
{
    const quint8 index = vb.popFrontUint8();
    if (index != 0 || customConfigXml.isEmpty()) {
        return false;
    }

    switch (id) {
    case COMM_CUSTOM_CONFIG_GET_CHUNK: {
        const qint32 len = vb.popFrontInt32();
        const qint32 offset = vb.popFrontInt32();
        // The sum is taken in 64 bits, since an offset near the 32-bit maximum would overflow and
        // slip past the check. A range outside the definition gets no answer rather than a
        // shortened one.
        if (len < 0 || offset < 0 || len > kChunkMax || qint64(offset) + len > customConfigXml.size()) {
            return false;
        }
        reply.appendUint8(index);
        // The total size is that of the compressed definition, which is also what the chunks are
        // cut from.
        reply.appendInt32(qint32(customConfigXml.size()));
        reply.appendInt32(offset);
        reply.append(customConfigXml.mid(offset, len));
        return true;
    }
    case COMM_CUSTOM_CONFIG_GET:
        // There is no stored copy: the stored read answers with the values.
        if (!vb.isEmpty() && vb.at(0) == 1) {
            reply = KByteArray();
            reply.appendUint8(COMM_CUSTOM_CONFIG_STORED);
        }
        reply.appendUint8(index);
        customConfig.serialize(reply);
        return true;
    case COMM_CUSTOM_CONFIG_GET_DEFAULT:
        reply.appendUint8(index);
        customConfigDefault.serialize(reply);
        return true;
    case COMM_CUSTOM_CONFIG_SET:
        return customConfig.deSerialize(vb);
    default:
        return false;
    }
}

// Starts the stream for the encoder mode and stops it for another mode or an empty request.
void VirtualKelb::setPositionStream(KByteArray &vb)
{
    const bool encoderMode = !vb.isEmpty() && vb.popFrontUint8() == kDispPosModeEncoder;

    if (encoderMode) {
        // A repeated start keeps the running timer, so the messages never come at double rate.
        if (!posTimer) {
            posTimer = new QTimer(this);
            posTimer->setInterval(kPosStreamMs);
            connect(posTimer, &QTimer::timeout, this, [this]() {
                KByteArray pos;
                pos.appendUint8(COMM_ROTOR_POS);
                pos.appendScaled32(0.0, 100000.0);
                sendReply(pos);
            });
            posTimer->start();
        }
    } else if (posTimer) {
        // Stopping at once prevents further ticks before the event loop deletes the timer; the
        // null pointer lets a later request create a new one.
        posTimer->stop();
        posTimer->deleteLater();
        posTimer = nullptr;
    }
}
