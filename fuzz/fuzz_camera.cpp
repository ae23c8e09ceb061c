// Camera picture and chunk replies of any shape into one picture assembler.
// The input is a run of records: two bytes of length (big-endian), then that
// many bytes of payload. Between records the assembler hands out missing
// chunks and now and then forgets what it asked for, as the feed does.
#include "cameraframeassembler.h"
#include "camerawire.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    CameraFrameAssembler assembler;
    size_t at = 0;
    int step = 0;
    while (at + 2 <= size) {
        const size_t len = (size_t(data[at]) << 8) | data[at + 1];
        at += 2;
        const size_t take = len < size - at ? len : size - at;
        const QByteArray payload(reinterpret_cast<const char *>(data + at), qsizetype(take));
        at += take;

        switch (CameraWire::replyKind(payload)) {
        case CameraWire::KindPicture: {
            CameraPictureReply reply;
            if (CameraWire::parsePictureReply(payload, reply) && assembler.begin(reply)) {
                if (assembler.total() > CameraFrameAssembler::kMaxTotal
                    || assembler.data().size() != qsizetype(assembler.total())) {
                    std::abort();
                }
            }
            break;
        }
        case CameraWire::KindChunk: {
            CameraChunkReply reply;
            if (CameraWire::parseChunkReply(payload, reply)) {
                assembler.addChunk(reply);
            }
            break;
        }
        default:
            break;
        }

        const QList<quint32> offsets = assembler.takeMissing(4 - assembler.inFlight());
        for (quint32 offset : offsets) {
            if (offset >= assembler.total()) {
                std::abort();
            }
        }
        if (assembler.inFlight() < 0 || assembler.inFlight() > assembler.chunkCount()) {
            std::abort();
        }
        if (++step % 5 == 0) {
            assembler.forgetRequests();
        }
        if (assembler.isComplete()) {
            CameraWire::looksLikeJpeg(assembler.data());
        }
    }
    return 0;
}
