#include "virtualkelb.h"

#include "commands.h"

namespace {

// Byte widths of the fields of mask bits 0 to 21, as the tool's decoders read
// them. Everything is reported as zero except the controller id (bit 17) and,
// in the values reply, the status byte (bit 21), which is zero as well.
constexpr int kValuesWidths[22] = {2, 2, 4, 4, 4, 4, 2, 4, 2, 4, 4, 4, 4, 4, 4, 1, 4, 1, 6, 4, 4, 1};
constexpr int kSetupWidths[22] = {2, 2, 4, 4, 2, 4, 4, 2, 2, 4, 4, 4, 4, 4, 4, 4, 1, 1, 1, 4, 4, 4};
constexpr int kControllerIdBit = 17;
constexpr int kStatusBit = 21;
constexpr int kImuFields = 16;
constexpr int kStatsFields = 11;

} // namespace

bool VirtualKelb::answerValues(int id, KByteArray &vb, KByteArray &reply)
{
    switch (id) {
    case COMM_GET_VALUES:
    case COMM_GET_VALUES_SELECTIVE:
    case COMM_GET_VALUES_SETUP:
    case COMM_GET_VALUES_SETUP_SELECTIVE: {
        const bool setup = id == COMM_GET_VALUES_SETUP || id == COMM_GET_VALUES_SETUP_SELECTIVE;
        const bool selective = id == COMM_GET_VALUES_SELECTIVE || id == COMM_GET_VALUES_SETUP_SELECTIVE;
        const int *widths = setup ? kSetupWidths : kValuesWidths;

        quint32 mask = 0xFFFFFFFF;
        if (selective) {
            mask = vb.popFrontUint32();
            reply.appendUint32(mask);
        }

        // The one value that is not constant follows the app configuration
        // as it is now, so a written controller id shows in the next reply.
        const QString idParam = QStringLiteral("controller_id");
        const int controllerId = appConfig.hasParam(idParam) ? appConfig.getParamInt(idParam) : 0;

        for (int bit = 0; bit < 22; bit++) {
            if (!(mask & (1u << bit))) {
                continue;
            }
            if (bit == kControllerIdBit) {
                reply.appendUint8(quint8(controllerId & 0xFF));
            } else if (bit == kStatusBit && !setup) {
                reply.appendUint8(0);
            } else {
                reply.append(QByteArray(widths[bit], '\0'));
            }
        }
        return true;
    }
    case COMM_GET_IMU_DATA:
    case COMM_GET_STATS: {
        const bool imu = id == COMM_GET_IMU_DATA;
        const quint16 mask = vb.popFrontUint16();
        if (imu) {
            reply.appendUint16(mask);
        } else {
            reply.appendUint32(mask);
        }
        const int fields = imu ? kImuFields : kStatsFields;
        for (int bit = 0; bit < fields; bit++) {
            if (mask & (1u << bit)) {
                reply.appendFloat32(0.0);
            }
        }
        return true;
    }
    default:
        return false;
    }
}
