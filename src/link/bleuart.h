#pragma once

#include "blebackend.h"

#include <QtBluetooth/QBluetoothDeviceDiscoveryAgent>
#include <QtBluetooth/QBluetoothDeviceInfo>
#include <QtBluetooth/QBluetoothUuid>
#include <QtBluetooth/QLowEnergyCharacteristic>
#include <QtBluetooth/QLowEnergyConnectionParameters>
#include <QtBluetooth/QLowEnergyController>
#include <QtBluetooth/QLowEnergyDescriptor>
#include <QtBluetooth/QLowEnergyService>
#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QTimer>
#include <QtCore/QVariantMap>

#include <deque>

// Bluetooth LE transport over the Nordic UART Service: scans for LE devices,
// connects to one by address, switches on notifications and carries raw bytes
// both ways. It knows nothing of framing.
//
// Wiring for the owner (the connection manager):
//   dataRx(QByteArray)          every notification -> feed the framer
//   writeData(QByteArray) slot  framed bytes -> written in pieces of at most
//                               20 bytes; dropped unless isConnected();
//                               what waits for its turn is bytesToWrite()
//   connected()                 the link carries data (store connection kind 4
//                               and the address)
//   unintentionalDisconnect()   the device went away
//   bleError(QString)           scan, controller or connect time-out error
//   scanDone(QVariantMap, bool) address text -> name; bool: scan finished
//   startScan() / emitScanDone() / startConnect(addr) / disconnectBle() /
//   isConnected() / isConnecting()
// Built into the Bluetooth library that the program loads on first use
// (BleDevice makes it through the program's maker).
class BleUart : public BleBackend
{
    Q_OBJECT

public:
    explicit BleUart(QObject *parent = nullptr);
    ~BleUart() override;

    void startScan() override;
    void startConnect(QString addr) override;
    void disconnectBle() override;
    bool isConnected() override;
    bool isConnecting() override;
    void emitScanDone() override;
    void writeData(QByteArray data) override;
    qint64 bytesToWrite() const override;

    // The pieces writeData hands to the platform, in order.
    static QList<QByteArray> writePieces(const QByteArray &data);

    static constexpr int kMaxWriteLen = 20;
    // Pieces handed to the platform a turn, and the time between turns:
    // more than a link of 20-byte writes carries (a few pieces a connection
    // event of 7.5 ms or more), so the pace never holds a link back, while
    // what the platform queues out of sight stays within one turn's worth.
    static constexpr int kPiecesPerTurn = 8;
    static constexpr int kWriteTurnMs = 10;
    static constexpr int kConnectTimeoutMs = 10000;

private slots:
    void addDevice(const QBluetoothDeviceInfo &dev);
    void scanFinished();
    void deviceScanError(QBluetoothDeviceDiscoveryAgent::Error e);

    void serviceDiscovered(const QBluetoothUuid &uuid);
    void serviceScanDone();
    void controllerError(QLowEnergyController::Error e);
    void deviceConnected();
    void deviceDisconnected();
    void controlStateChanged(QLowEnergyController::ControllerState state);
    void connectionUpdated(const QLowEnergyConnectionParameters &newParameters);

    void serviceStateChanged(QLowEnergyService::ServiceState s);
    void serviceError(QLowEnergyService::ServiceError e);
    void updateData(const QLowEnergyCharacteristic &c, const QByteArray &value);
    void confirmedDescriptorWrite(const QLowEnergyDescriptor &d, const QByteArray &value);

    void connectTimedOut();
    void writeTurn();

private:
    void init();
    void release();

    QBluetoothDeviceDiscoveryAgent *mScanAgent = nullptr;
    QLowEnergyController *mControl = nullptr;
    QLowEnergyService *mService = nullptr;
    QLowEnergyDescriptor mNotifyDescriptor;
    QVariantMap mFoundDevices;
    bool mUartServiceSeen = false;
    bool mLinkReady = false;
    QString mUartServiceUuid;
    QString mWriteCharUuid;
    QString mNotifyCharUuid;
    bool mScanComplete = true;
    bool mAgentCreated = false;
    QTimer *mConnectTimeout = nullptr;
    // Bytes taken and not yet handed to the platform, from mPendingAt on;
    // each block taken ends at its entry of mBlockEnds, so its pieces are
    // cut as if it had been written alone.
    QByteArray mPending;
    qsizetype mPendingAt = 0;
    std::deque<qsizetype> mBlockEnds;
    QTimer *mWriteTurn = nullptr;
};
