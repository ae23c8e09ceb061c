// The simulated controller's storage readers: the script and QML area files
// it reads when it is made, then read back through the requests that serve
// them (code chunks, the QML interface, the custom configuration found in
// the script).
//
// Input: a 2-byte big-endian length and the script area file, then the QML
// area file. The controller is made anew for every input; the tool's
// definition sets are unregistered, so that making it does not load the
// motor and app definitions, which play no part in the storage.
#include "fuzzenv.h"

#include "commands.h"
#include "kbytearray.h"
#include "packet.h"
#include "virtualkelb.h"

#include <QtCore/QDir>
#include <QtCore/QFile>

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace {

QString gDataDir;
Packet *gFramer = nullptr;
QByteArray gFrame;

// A request: its id, then an optional configuration index, then 32-bit
// arguments.
QByteArray request(int id, int confInd, std::initializer_list<qint32> args)
{
    KByteArray vb;
    vb.appendUint8(quint8(id));
    if (confInd >= 0) {
        vb.appendUint8(quint8(confInd));
    }
    for (qint32 a : args) {
        vb.appendInt32(a);
    }
    return vb;
}

}

// At namespace scope, outside the extern "C" functions: the resource
// functions have external C++ names.
void dropDefinitionSets()
{
    Q_CLEANUP_RESOURCE(fw_res_config);
}

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    fuzzenv::init(argc, argv);
    dropDefinitionSets();
    gDataDir = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/virtual_kelb");
    if (!gDataDir.startsWith(fuzzenv::rootDir()->path() + QLatin1Char('/')) || !QDir().mkpath(gDataDir)) {
        std::abort();
    }
    gFramer = new Packet();
    QObject::connect(gFramer, &Packet::dataToSend, [](QByteArray &frame) { gFrame = frame; });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2) {
        return 0;
    }
    const size_t lispLen = std::min(size - 2, size_t(data[0]) << 8 | size_t(data[1]));
    fuzzenv::writeFile(gDataDir + QStringLiteral("/lisp.bin"), fuzzenv::bytes(data + 2, lispLen));
    fuzzenv::writeFile(gDataDir + QStringLiteral("/qml.bin"), fuzzenv::bytes(data + 2 + lispLen, size - 2 - lispLen));

    VirtualKelb kelb;
    Packet replies;
    QObject::connect(&kelb, &VirtualKelb::dataToSend, &replies,
                     [&replies](QByteArray frame) { replies.processData(frame); });

    for (const QByteArray &payload :
         {request(COMM_LISP_READ_CODE, -1, {VirtualKelb::kChunkMax, 0}), request(COMM_LISP_READ_CODE, -1, {16, 100}),
          request(COMM_QML_UI_APP_GET, -1, {VirtualKelb::kChunkMax, 0}), request(COMM_CUSTOM_CONFIG_GET, 0, {}),
          request(COMM_CUSTOM_CONFIG_GET_CHUNK, 0, {100, 0})}) {
        gFrame.clear();
        gFramer->sendPacket(payload);
        kelb.processData(gFrame);
    }
    return 0;
}
