// Device announcements as the connection page hears them: the bytes of one
// datagram and the address it came from. Input: the sender's address as text,
// a newline, then the datagram; without a newline the sender is 127.0.0.1.
#include "fuzzenv.h"

#include "announceddevices.h"
#include "deviceannouncement.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    fuzzenv::init(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray in = fuzzenv::bytes(data, size);
    const qsizetype nl = in.indexOf('\n');
    const QHostAddress sender(nl >= 0 ? QString::fromUtf8(in.left(nl)) : QStringLiteral("127.0.0.1"));
    const QByteArray datagram = nl >= 0 ? in.mid(nl + 1) : in;
    const std::optional<DeviceAnnouncement> ann = DeviceAnnouncement::parse(datagram, sender);
    // The list both interfaces keep takes what the parse takes, and only
    // with a port one can connect to.
    AnnouncedDevices list;
    const bool added = list.take(datagram, sender);
    const int port = ann ? ann->port.toInt() : 0;
    if (added != (ann && port >= 1 && port <= 65535) || list.devices().size() != (added ? 1 : 0)) {
        std::abort();
    }
    if (!ann) {
        return 0;
    }
    // An entry always names its own sender and three whole fields.
    if (!QHostAddress(ann->address).isEqual(sender, QHostAddress::ConvertV4MappedToIPv4)
        || ann->name.contains(QStringLiteral("::")) || ann->port.contains(QStringLiteral("::"))) {
        std::abort();
    }
    DeviceAnnouncement::senderOf(QString::fromUtf8(datagram));
    return 0;
}
