/*
 * Builds the firmware version, erase, write, bootloader and CAN baud-rate packets and decodes
 * their replies. Most update commands exist in a local, an all-CAN and a typed form, and
 * updateRequest() picks the packet id and header from the same three arguments, so the steps of
 * one update must be given the same ones to reach the same devices. Result decoders are registered
 * under the local ids.
 */
#include "commands.h"

namespace {

// The typed forms reach only the CAN devices of one hardware type and name;
// type 0 is the controller itself, which the all-CAN form already covers.
bool useTypedForm(bool fwdCan, HW_TYPE hwType, const QString &hwName)
{
    return fwdCan && hwType != HW_TYPE_KELB && !hwName.isEmpty();
}

// Returns just the header; callers append size, offset or data after it. The typed form adds the
// hardware type and name, while the others consist of the packet id alone. For example, fwdCan set
// with an empty hwName falls back to allCan, and with fwdCan false the type and name are ignored.
KByteArray updateRequest(bool fwdCan, HW_TYPE hwType, const QString &hwName, COMM_PACKET_ID local,
                         COMM_PACKET_ID allCan, COMM_PACKET_ID typed)
{
    KByteArray vb;
    if (useTypedForm(fwdCan, hwType, hwName)) {
        vb.appendUint8(typed);
        vb.appendUint8(quint8(hwType));
        vb.appendString(hwName);
    } else {
        vb.appendUint8(fwdCan ? allCan : local);
    }
    return vb;
}

}

void Commands::getFwVersion()
{
    // A false result drops this request without a signal. The same guard member is registered with
    // the version decoder below.
    if (!armGuard(mTimeoutFwVer)) {
        return;
    }

    KByteArray vb;
    vb.appendUint8(COMM_GET_FW_VERSION);
    emitData(vb, canTarget());
}

void Commands::eraseNewApp(bool fwdCan, uint fwSize, HW_TYPE hwType, QString hwName)
{
    KByteArray vb
        = updateRequest(fwdCan, hwType, hwName, COMM_ERASE_NEW_APP, COMM_ERASE_NEW_APP_ALL_CAN, COMM_ERASE_NEW_APP_HW);
    vb.appendInt32(qint32(fwSize));
    emitData(vb, canTarget());
}

void Commands::eraseBootloader(bool fwdCan, HW_TYPE hwType, QString hwName)
{
    KByteArray vb = updateRequest(fwdCan, hwType, hwName, COMM_ERASE_BOOTLOADER, COMM_ERASE_BOOTLOADER_ALL_CAN,
                                  COMM_ERASE_BOOTLOADER_HW);
    emitData(vb, canTarget());
}

void Commands::writeNewAppData(QByteArray data, uint offset, bool fwdCan, HW_TYPE hwType, QString hwName)
{
    KByteArray vb = updateRequest(fwdCan, hwType, hwName, COMM_WRITE_NEW_APP_DATA, COMM_WRITE_NEW_APP_DATA_ALL_CAN,
                                  COMM_WRITE_NEW_APP_DATA_HW);
    vb.appendInt32(qint32(offset));
    // Appended raw and without a length, so the data has to be the last field.
    vb.append(data);
    emitData(vb, canTarget());
}

void Commands::writeNewAppDataLzo(QByteArray data, uint offset, ushort decompressedLen, bool fwdCan)
{
    KByteArray vb;
    // Compressed blocks have no typed form: the choice is between the local board and all CAN
    // devices.
    vb.appendUint8(fwdCan ? COMM_WRITE_NEW_APP_DATA_ALL_CAN_LZO : COMM_WRITE_NEW_APP_DATA_LZO);
    vb.appendInt32(qint32(offset));
    // The unpacked size has 16 bits, which limits one block to 65535 bytes after decompression.
    vb.appendUint16(decompressedLen);
    vb.append(data);
    emitData(vb, canTarget());
}

void Commands::jumpToBootloader(bool fwdCan, HW_TYPE hwType, QString hwName)
{
    KByteArray vb = updateRequest(fwdCan, hwType, hwName, COMM_JUMP_TO_BOOTLOADER, COMM_JUMP_TO_BOOTLOADER_ALL_CAN,
                                  COMM_JUMP_TO_BOOTLOADER_HW);
    emitData(vb, canTarget());
}

void Commands::canUpdateBaudAll(int newBaud, int delayMs)
{
    KByteArray vb;
    vb.appendUint8(COMM_CAN_UPDATE_BAUD_ALL);
    // Both numbers are narrowed to signed 16 bits, so neither may exceed 32767.
    vb.appendInt16(qint16(newBaud));
    vb.appendInt16(qint16(delayMs));
    emitData(vb, canTarget());
}

void Commands::registerFirmwareDecoders(DecoderTable &t)
{
    addDecoder(
        t, {COMM_GET_FW_VERSION},
        [](Commands &c, int, KByteArray &vb) {
            // Older firmware stops early: every field is read only while its
            // bytes are there and otherwise keeps its default.
            FW_RX_PARAMS params;
            if (vb.size() >= 2) {
                params.major = vb.popFrontInt8();
                params.minor = vb.popFrontInt8();
                params.hw = vb.popFrontString();
                // The 12-byte id is taken whole or not at all, and is looked for only after a
                // version and name were read.
                if (vb.size() >= 12) {
                    params.uuid = vb.left(12);
                    vb.remove(0, 12);
                }
            }
            // From here each test looks at what the earlier reads left over. Fields have no tags,
            // so a new one can go only at the end, in the order the firmware sends them.
            if (vb.size() >= 1) {
                params.isPaired = vb.popFrontUint8() != 0;
            }
            if (vb.size() >= 1) {
                params.isTestFw = vb.popFrontInt8();
            }
            if (vb.size() >= 1) {
                params.hwType = HW_TYPE(vb.popFrontInt8());
            }
            if (vb.size() >= 1) {
                params.customConfigNum = vb.popFrontInt8();
            }
            if (vb.size() >= 1) {
                params.hasPhaseFilters = vb.popFrontUint8() != 0;
            }
            // The two bytes are read as a pair. For each, 1 means present, 2 present and
            // fullscreen, and 0 or a negative value absent.
            if (vb.size() >= 2) {
                const int qmlHw = vb.popFrontInt8();
                const int qmlApp = vb.popFrontInt8();
                params.hasQmlHw = qmlHw > 0;
                params.qmlHwFullscreen = qmlHw == 2;
                params.hasQmlApp = qmlApp > 0;
                params.qmlAppFullscreen = qmlApp == 2;
            }
            if (vb.size() >= 1) {
                // Bit 0 stands for the name and bit 1 for the pin, so 0x02 reports pin support
                // without name support.
                const quint8 nrfFlags = vb.popFrontUint8();
                params.nrfNameSupported = nrfFlags & 0x01;
                params.nrfPinSupported = nrfFlags & 0x02;
            }
            if (vb.size() >= 1) {
                params.fwName = vb.popFrontString();
            }
            if (vb.size() >= 4) {
                params.hwConfCrc = vb.popFrontUint32();
            }
            // Emitted even for an empty payload, in which case params holds nothing but defaults.
            emit c.fwVersionReceived(params);
        },
        &Commands::mTimeoutFwVer);
    addDecoder(t, {COMM_ERASE_NEW_APP}, [](Commands &c, int, KByteArray &vb) {
        // The result byte is peeked, not consumed.
        emit c.eraseNewAppResReceived(!vb.isEmpty() && vb.at(0) != 0);
    });
    addDecoder(t, {COMM_ERASE_BOOTLOADER}, [](Commands &c, int, KByteArray &vb) {
        emit c.eraseBootloaderResReceived(!vb.isEmpty() && vb.at(0) != 0);
    });
    addDecoder(t, {COMM_WRITE_NEW_APP_DATA}, [](Commands &c, int, KByteArray &vb) {
        const bool ok = vb.popFrontUint8() != 0;
        // hasOffset separates a reply that confirms offset 0 from one that carries no offset, as
        // both pass 0 in the last argument.
        const bool hasOffset = vb.size() >= 4;
        const uint offset = hasOffset ? vb.popFrontUint32() : 0;
        emit c.writeNewAppDataResReceived(ok, hasOffset, offset);
    });
    addDecoder(t, {COMM_CAN_UPDATE_BAUD_ALL},
               [](Commands &c, int, KByteArray &vb) { emit c.canUpdateBaudRx(vb.popFrontUint8() != 0); });
}
