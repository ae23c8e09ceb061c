/*
 * Takes framed requests from one TCP client, picks the node each is meant for and lets that node's
 * switches or its simulator answer. mIn unframes what the client sends, onRequest() resolves
 * forwarding and bus scans, and handle() either replies itself or passes the request on to the
 * node's VirtualKelb. What the simulator sends comes back through a decoder of that node, where
 * acknowledgements can be dropped or delayed, and leaves through reply() and mOut. The connected
 * board is the node with key -1, which no forwarded request can name, as CAN ids are read as
 * unsigned bytes.
 */
#include "simcanbus.h"

#include "commands.h"
#include "kbytearray.h"
#include "packet.h"
#include "virtualkelb.h"

#include <QtCore/QTimer>
#include <QtNetwork/QHostAddress>
#include <QtNetwork/QTcpServer>
#include <QtNetwork/QTcpSocket>

namespace {

// The simulators take framed bytes, so an unwrapped payload has to be framed again. The lambda
// runs inside sendPacket(), which is why out is filled on return.
QByteArray frame(const QByteArray &payload)
{
    Packet framer;
    QByteArray out;
    QObject::connect(&framer, &Packet::dataToSend, [&out](QByteArray &data) { out = data; });
    framer.sendPacket(payload);
    return out;
}

// Serves both directions, because an acknowledgement starts with the id of the command it
// confirms: handle() tests requests with it, addNode() tests replies.
bool isWriteAck(int id)
{
    return id == COMM_SET_MCCONF || id == COMM_SET_APP_CONF || id == COMM_SET_APP_CONF_NO_STORE
        || id == COMM_SET_MCCONF_TEMP || id == COMM_SET_BATTERY_CUT;
}

} // namespace

SimCanBus::SimCanBus(int connectedType, QObject *parent)
    : QObject(parent)
    , mConnectedType(connectedType)
{
    mServer = new QTcpServer(this);
    mIn = new Packet(this);
    mOut = new Packet(this);
    connect(mIn, &Packet::packetReceived, this, [this](QByteArray &payload) { onRequest(payload); });
    connect(mOut, &Packet::dataToSend, this, [this](QByteArray &data) {
        if (mClient) {
            mClient->write(data);
        }
    });
    connect(mServer, &QTcpServer::newConnection, this, [this]() {
        while (QTcpSocket *s = mServer->nextPendingConnection()) {
            // One client at a time: a new connection replaces the old one.
            if (mClient) {
                mClient->deleteLater();
            }
            mClient = s;
            // Half a frame left by the previous client would otherwise be joined to the first
            // bytes of this one.
            mIn->resetState();
            connect(s, &QTcpSocket::readyRead, this, [this, s]() {
                // The replaced socket lives until the event loop deletes it, and may still deliver
                // bytes.
                if (s == mClient) {
                    mIn->processData(s->readAll());
                }
            });
        }
    });
    addNode(-1, connectedType);
}

SimCanBus::~SimCanBus() = default;

// Port 0 lets the system pick a free port, so port() has a value to give only after this
// succeeded.
bool SimCanBus::listen()
{
    return mServer->listen(QHostAddress::LocalHost, 0);
}

quint16 SimCanBus::port() const
{
    return mServer->serverPort();
}

// Calling it again for a known id keeps the simulator and the switches and sets only the identity.
// Without a uuid, id 5 gets "NODE1005" and the connected board "NODE999".
SimCanBus::Node &SimCanBus::addNode(int canId, int hwType, const QByteArray &uuid)
{
    Node &n = mNodes[canId];
    if (!n.kelb) {
        n.kelb = new VirtualKelb(this);
        auto *decoder = new Packet(this);
        mNodeDecoders.insert(canId, decoder);
        connect(n.kelb, &VirtualKelb::dataToSend, decoder, [decoder](QByteArray data) { decoder->processData(data); });
        connect(decoder, &Packet::packetReceived, this, [this, canId](QByteArray &payload) {
            if (payload.isEmpty()) {
                return;
            }
            Node &from = mNodes[canId];
            if (isWriteAck(quint8(payload.at(0)))) {
                // The simulator has already handled the write by now; only its confirmation is
                // lost. dropAck is tested first, so ackDelayMs has no effect with it.
                if (from.dropAck || mSwallowNext) {
                    return;
                }
                if (from.ackDelayMs > 0) {
                    // The timer needs its own copy, as payload is a reference that ends with this
                    // call. Replies to other requests can overtake the held one.
                    const QByteArray held = payload;
                    QTimer::singleShot(from.ackDelayMs, this, [this, held]() { reply(held); });
                    return;
                }
            }
            reply(payload);
        });
    }
    n.kelb->setIdentity(uuid.isEmpty() ? QByteArray("NODE").append(QByteArray::number(canId + 1000)) : uuid, hwType);
    return n;
}

int SimCanBus::Node::receivedCount(int command) const
{
    int n = 0;
    for (const QByteArray &r : received) {
        n += !r.isEmpty() && quint8(r.at(0)) == command;
    }
    return n;
}

// An unknown id would be inserted as a blank node without a simulator, so pass only ids that
// addNode() was given.
SimCanBus::Node &SimCanBus::node(int canId)
{
    return mNodes[canId];
}

QList<int> SimCanBus::canIds() const
{
    QList<int> ids;
    for (auto it = mNodes.cbegin(); it != mNodes.cend(); ++it) {
        if (it.key() >= 0) {
            ids << it.key();
        }
    }
    return ids;
}

void SimCanBus::renameVehicle(const QByteArray &prefix)
{
    for (auto it = mNodes.begin(); it != mNodes.end(); ++it) {
        // The hardware type stays; only who the node is changes.
        it->kelb->setIdentity(QByteArray(prefix).append(QByteArray::number(it.key() + 1000)),
                              it.key() < 0 ? mConnectedType : HW_TYPE_KELB);
    }
}

void SimCanBus::onRequest(const QByteArray &payload)
{
    if (payload.isEmpty()) {
        return;
    }
    const int id = quint8(payload.at(0));
    if (id == COMM_FORWARD_CAN) {
        // Command, CAN id and at least one byte of the inner request, so handle() can read its
        // first byte. 34 5 4 reaches node 5 as just 4, and the reply goes back without a CAN
        // wrapper.
        if (payload.size() < 3) {
            return;
        }
        const int canId = quint8(payload.at(1));
        // A node that is not on the bus gives no reply at all.
        if (mNodes.contains(canId)) {
            handle(canId, mNodes[canId], payload.mid(2));
        }
        return;
    }
    if (id == COMM_PING_CAN) {
        // With nodes 5 and 9 the answer is 62 5 9: ids in ascending order, without the connected
        // board.
        QByteArray r(1, char(COMM_PING_CAN));
        for (int canId : canIds()) {
            r.append(char(canId));
        }
        reply(r);
        return;
    }
    handle(-1, mNodes[-1], payload);
}

void SimCanBus::handle(int canId, Node &n, const QByteArray &request)
{
    Q_UNUSED(canId)
    n.received << request;
    const int id = quint8(request.at(0));

    if ((id == COMM_GET_MCCONF || id == COMM_GET_APP_CONF) && n.dropConfigReply) {
        return;
    }
    // This reply skips the node's decoder, so dropAck and ackDelayMs do not touch it.
    if (isWriteAck(id) && n.ackWithoutApply) {
        reply(QByteArray(1, char(id)));
        return;
    }
    if (id == COMM_SET_MCCONF && n.appAckOnMotorWrite) {
        // The write must still take effect while its real acknowledgement stays unseen. The flag
        // covers only what the simulator sends during this call.
        mSwallowNext = true;
        n.kelb->processData(frame(request));
        mSwallowNext = false;
        reply(QByteArray(1, char(COMM_SET_APP_CONF)));
        return;
    }
    if (id == COMM_DETECT_ALL_FOC && n.detectAllResult) {
        KByteArray r;
        r.appendUint8(COMM_DETECT_ALL_FOC);
        r.appendInt16(qint16(*n.detectAllResult));
        reply(r);
        return;
    }
    if (id == COMM_GET_DECODED_ADC && n.cruiseFields) {
        KByteArray r;
        r.appendUint8(COMM_GET_DECODED_ADC);
        r.append(QByteArray(16, '\0'));
        r.appendUint8(0);
        r.appendScaled32(0.0, 1000.0);
        r.appendUint8(0);
        reply(r);
        return;
    }
    if (id == COMM_SEND_TERMINAL_CMD) {
        QByteArray cmd = request.mid(1);
        // Zero bytes are not white space to trimmed(), so they have to go first: "faults\n\0"
        // becomes "faults".
        while (cmd.endsWith('\0')) {
            cmd.chop(1);
        }
        cmd = cmd.trimmed();
        if (cmd == "faults" && !n.faultPieces.isEmpty()) {
            // Three pieces are sent after 0, 100 and 200 ms.
            int delay = 0;
            for (const QString &piece : std::as_const(n.faultPieces)) {
                const QByteArray r = QByteArray(1, char(COMM_PRINT)).append(piece.toUtf8());
                QTimer::singleShot(delay, this, [this, r]() { reply(r); });
                delay += 100;
            }
            return;
        }
        if (cmd == "throttle_status" && !n.throttleLine.isEmpty()) {
            reply(QByteArray(1, char(COMM_PRINT)).append(n.throttleLine.toUtf8()));
            return;
        }
    }
    // The answer arrives in the lambda set up in addNode(), which applies dropAck and ackDelayMs.
    n.kelb->processData(frame(request));
}

void SimCanBus::reply(const QByteArray &payload)
{
    mOut->sendPacket(payload);
}
