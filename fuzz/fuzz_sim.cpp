// The simulated controller against hostile requests: each input is a
// sequence of request payloads, each a 2-byte big-endian length and its
// bytes, framed and fed to the controller as the tool would write them.
//
// The controller loads the tool's motor and app definitions when it is made,
// which takes longer than thousands of requests; like the one a connection
// keeps, it lives across inputs and is made anew every kRenewAfter inputs,
// so state from earlier inputs plays a part too.
#include "fuzzenv.h"

#include "packet.h"
#include "virtualkelb.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace {

constexpr int kRenewAfter = 1000;

Packet *gFramer = nullptr;
QByteArray gFrame;
VirtualKelb *gKelb = nullptr;
Packet *gReplies = nullptr;
int gInputs = 0;

void renew()
{
    delete gKelb;
    gKelb = new VirtualKelb();
    // Every reply goes through a decoder, as the tool would take it.
    QObject::connect(gKelb, &VirtualKelb::dataToSend, gReplies, [](QByteArray frame) { gReplies->processData(frame); });
}

}

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    fuzzenv::init(argc, argv);
    gFramer = new Packet();
    QObject::connect(gFramer, &Packet::dataToSend, [](QByteArray &frame) { gFrame = frame; });
    gReplies = new Packet();
    renew();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (++gInputs % kRenewAfter == 0) {
        renew();
    }

    while (size >= 2) {
        const size_t len = std::min(size - 2, size_t(data[0]) << 8 | size_t(data[1]));
        const QByteArray payload = fuzzenv::bytes(data + 2, len);
        data += 2 + len;
        size -= 2 + len;
        if (payload.isEmpty() || payload.size() > Packet::kMaxPacketLen) {
            continue;
        }
        gFrame.clear();
        gFramer->sendPacket(payload);
        gKelb->processData(gFrame);
    }
    // A link that closes between inputs, as the connection closes it.
    gKelb->resetPacketState();
    gReplies->resetState();
    return 0;
}
