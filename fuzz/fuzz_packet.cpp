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
}

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    gApp = new QCoreApplication(*argc, *argv);
    gPacket = new Packet();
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
    for (qsizetype i = 0; i < bytes.size(); i += qsizetype(chunk)) {
        gPacket->processData(bytes.mid(i, qsizetype(chunk)));
    }

    gCommands->processPacket(bytes);
    gPacket->resetState();
    return 0;
}
