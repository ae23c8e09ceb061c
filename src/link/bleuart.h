#pragma once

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

// Bluetooth LE transport over the Nordic UART Service: scans for LE devices,
// connects to one by address, switches on notifications and carries raw bytes
// both ways. It knows nothing of framing.
//
// Wiring for the owner (the connection manager):
//   dataRx(QByteArray)          every notification -> feed the framer
//   writeData(QByteArray) slot  framed bytes -> written in pieces of at most
//                               20 bytes; dropped unless isConnected()
//   connected()                 the link carries data (store connection kind 4
//                               and the address)
//   unintentionalDisconnect()   the device went away
//   bleError(QString)           scan, controller or connect time-out error
//   scanDone(QVariantMap, bool) address text -> name; bool: scan finished
//   startScan() / emitScanDone() / startConnect(addr) / disconnectBle() /
//   isConnected() / isConnecting()
// Exists only when FW_HAS_BLUETOOTH is defined; otherwise use BleUartDummy.
class BleUart : public QObject
{
    Q_OBJECT

public:
    explicit BleUart(QObject *parent = nullptr);
    ~BleUart() override;

    Q_INVOKABLE void startScan();
    Q_INVOKABLE void startConnect(QString addr);
    Q_INVOKABLE void disconnectBle();
    Q_INVOKABLE bool isConnected();
    Q_INVOKABLE bool isConnecting();
    Q_INVOKABLE void emitScanDone();

    // The pieces writeData hands to the platform, in order.
    static QList<QByteArray> writePieces(const QByteArray &data);

    static constexpr int kMaxWriteLen = 20;
    static constexpr int kConnectTimeoutMs = 10000;

signals:
    void dataRx(QByteArray data);
    void scanDone(QVariantMap devs, bool done);
    void bleError(QString info);
    void connected();
    void unintentionalDisconnect();

public slots:
    void writeData(QByteArray data);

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
};
