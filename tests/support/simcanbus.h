#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QMap>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QStringList>

#include <optional>

class Packet;
class QTcpServer;
class QTcpSocket;
class VirtualKelb;

// A simulated CAN bus served on loopback TCP: the connected board and further
// simulated controllers by CAN id, each with its own UUID, hardware type and
// configurations. A request wrapped for CAN forwarding (34) goes to the node
// it names, a bus scan (62) is answered with the node ids, and every node can
// be made to misbehave the ways a real bus does.
//
//     SimCanBus bus;                       // a motor controller is connected
//     bus.addNode(5).dropAck = true;       // CAN 5 never acknowledges a write
//     QVERIFY(bus.listen());
class SimCanBus : public QObject
{
    Q_OBJECT

public:
    struct Node
    {
        VirtualKelb *kelb = nullptr;
        // Writes (13, 16, 149, 48, 86) are applied but never acknowledged.
        bool dropAck = false;
        // Acknowledgements of writes are held back this long.
        int ackDelayMs = 0;
        // Writes are acknowledged but not applied.
        bool ackWithoutApply = false;
        // A motor-configuration write is applied and answered with the
        // acknowledgement of an app-configuration write.
        bool appAckOnMotorWrite = false;
        // Configuration reads (motor and app) stay unanswered.
        bool dropConfigReply = false;
        // The decoded-ADC reply carries the cruise fields.
        bool cruiseFields = false;
        // Printed in answer to "faults", one piece every 100 ms.
        QStringList faultPieces;
        // Printed in answer to "throttle_status".
        QString throttleLine;
        // The answer to a detect-all request (58) instead of the simulator's.
        std::optional<int> detectAllResult;
        // Every request payload that reached this node, unwrapped.
        QList<QByteArray> received;
        // How many of them are of that command.
        int receivedCount(int command) const;
    };

    // connectedType is the hardware type of the connected board (a motor
    // controller, or a battery board that is none).
    explicit SimCanBus(int connectedType = 0, QObject *parent = nullptr);
    ~SimCanBus() override;

    bool listen();
    quint16 port() const;

    // canId -1 is the connected board. The UUID is made from the id unless given.
    Node &addNode(int canId, int hwType = 0, const QByteArray &uuid = QByteArray());
    Node &node(int canId);
    QList<int> canIds() const;
    // Gives every node a fresh UUID, as another vehicle on the same CAN ids.
    void renameVehicle(const QByteArray &prefix);

private:
    void onRequest(const QByteArray &payload);
    void handle(int canId, Node &n, const QByteArray &request);
    void reply(const QByteArray &payload);

    QTcpServer *mServer = nullptr;
    QPointer<QTcpSocket> mClient;
    Packet *mIn = nullptr;
    Packet *mOut = nullptr;
    QMap<int, Node> mNodes;
    QMap<int, Packet *> mNodeDecoders;
    int mConnectedType = 0;
    bool mSwallowNext = false;
};
