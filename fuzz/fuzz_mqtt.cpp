// Feeds broker bytes to the MQTT client's framing and PUBLISH parser, split
// at a boundary taken from the input, the way reads arrive from a socket.
#include "fuzzenv.h"
#include "mqttclient.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    fuzzenv::init(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    const QByteArray all(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    const qsizetype split = all.isEmpty() ? 0 : data[0] % (all.size() + 1);
    QByteArray buffer;
    for (const QByteArray &part : {all.left(split), all.mid(split)}) {
        buffer.append(part);
        for (;;) {
            quint8 header = 0;
            QByteArray body;
            const MqttClient::Frame f = MqttClient::takePacket(buffer, header, body);
            if (f != MqttClient::Frame::Packet)
                break;
            if ((header >> 4) == 3) {
                QString topic;
                QByteArray payload;
                MqttClient::parsePublish(header, body, topic, payload);
            }
        }
    }
    return 0;
}
