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

bool Commands::rxMedia(int id, KByteArray &vb)
{
    switch (id) {
    case COMM_PKG:
        emit pkgRx(vb);
        return true;
    case COMM_AUDIO_STREAM: {
        if (vb.size() < 6) {
            return true;
        }
        const int sub = vb.popFrontUint8();
        const int freeSlots = vb.popFrontUint8();
        const int queued = vb.popFrontUint8();
        const int underruns = vb.popFrontUint16();
        const bool playing = vb.popFrontUint8() != 0;
        const int dropped = vb.size() >= 2 ? int(vb.popFrontUint16()) : 0;
        emit audioStreamRx(sub, freeSlots, queued, underruns, playing, dropped);
        return true;
    }
    case COMM_CAMERA:
        // The camera decoder wants the packet exactly as the board sent it.
        emit cameraRx(QByteArray(1, char(COMM_CAMERA)) + vb);
        return true;
    default:
        return false;
    }
}
