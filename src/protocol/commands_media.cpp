#include "commands.h"

#include "friendfilter.h"

void Commands::pkgCmd(QByteArray payload)
{
    KByteArray vb;
    vb.appendUint8(COMM_PKG);
    vb.append(payload);
    emitData(vb, canTarget());
}

void Commands::audioStream(int sub, QByteArray payload)
{
    KByteArray vb;
    vb.appendUint8(COMM_AUDIO_STREAM);
    vb.appendUint8(quint8(sub & 0xFF));
    vb.append(payload);
    emitData(vb, canTarget());
}

void Commands::sendCameraPacket(QByteArray payload)
{
    if (payload.isEmpty() || quint8(payload.at(0)) != COMM_CAMERA) {
        return;
    }

    // The camera talks to the connected board only: no CAN wrapper and no
    // limited mode, but friends still may not reach it.
    if (mIsFriendLink && !packetOpenToFriends(payload)) {
        emit refusedForFriend(COMM_CAMERA);
        return;
    }

    emit dataToSend(payload);
}

void Commands::registerMediaDecoders(DecoderTable &t)
{
    addDecoder(t, {COMM_PKG}, [](Commands &c, int, KByteArray &vb) { emit c.pkgRx(vb); });
    addDecoder(t, {COMM_AUDIO_STREAM}, [](Commands &c, int, KByteArray &vb) {
        if (vb.size() < 6) {
            return;
        }
        const int sub = vb.popFrontUint8();
        const int freeSlots = vb.popFrontUint8();
        const int queued = vb.popFrontUint8();
        const int underruns = vb.popFrontUint16();
        const bool playing = vb.popFrontUint8() != 0;
        const int dropped = vb.size() >= 2 ? int(vb.popFrontUint16()) : 0;
        emit c.audioStreamRx(sub, freeSlots, queued, underruns, playing, dropped);
    });
    addDecoder(t, {COMM_CAMERA}, [](Commands &c, int, KByteArray &vb) {
        // The camera decoder wants the packet exactly as the board sent it.
        emit c.cameraRx(QByteArray(1, char(COMM_CAMERA)) + vb);
    });
}
