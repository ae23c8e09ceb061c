// Bytes of any shape into the frame decoder, and every accepted payload
// (and the raw input itself) into the reply dispatcher.
#include "commands.h"
#include "packet.h"

#include <QtCore/QCoreApplication>

#include <cstdint>
#include <cstdlib>

namespace {
QCoreApplication *gApp = nullptr;
Packet *gPacket = nullptr;
Commands *gCommands = nullptr;
qint64 gClock = 0;
}

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    gApp = new QCoreApplication(*argc, *argv);
    gPacket = new Packet();
    gPacket->setClock([]() { return gClock; });
    gCommands = new Commands();
    QObject::connect(gPacket, &Packet::packetReceived, [](QByteArray &payload) {
        if (payload.isEmpty() || payload.size() > Packet::kMaxPacketLen) {
            std::abort();
        }
        gCommands->processPacket(payload);
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0) {
        return 0;
    }

    // The first byte picks the chunk size, so one input exercises any split.
    const size_t chunk = size_t(data[0]) * 17 + 1;
    const QByteArray bytes(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    // The last byte of each chunk picks what comes before the next: a stall
    // past the gap (bit 0), the gap's timer first (bit 1), and the next chunk
    // waiting in the link for the pull before a give-up (bit 2), so late
    // reads and give-ups see every shape of held bytes too.
    gClock = 0;
    qsizetype next = 0;
    gPacket->setBeforeGiveUp([&]() {
        if (next < bytes.size() && (quint8(bytes.at(next - 1)) & 4)) {
            const QByteArray waiting = bytes.mid(next, qsizetype(chunk));
            next += waiting.size();
            gPacket->processData(waiting);
        }
    });
    while (next < bytes.size()) {
        const QByteArray piece = bytes.mid(next, qsizetype(chunk));
        next += piece.size();
        gPacket->processData(piece);
        const quint8 shape = quint8(piece.back());
        gClock += (shape & 1) ? Packet::kDefaultGapMs + 1 : 1;
        if (shape & 2) {
            gPacket->checkGap();
        }
    }
    gPacket->setBeforeGiveUp({});

    gCommands->processPacket(bytes);
    gPacket->resetState();
    return 0;
}
