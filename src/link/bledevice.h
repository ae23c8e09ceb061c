#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QVariantMap>

#include <functional>

class BleBackend;

// The Bluetooth LE UART object that the connection and QML hold. It makes its
// platform side (BleBackend) only when a scan or a connect first needs it,
// through the maker the program installs; without one, or when the maker
// cannot give one, a scan or a connect only reports why and the device list
// stays empty.
//
// Wiring for the owner (the connection manager):
//   dataRx(QByteArray)          every notification -> feed the framer
//   writeData(QByteArray) slot  framed bytes, dropped unless isConnected()
//   connected()                 the link carries data
//   unintentionalDisconnect()   the device went away
//   bleError(QString)           scan, controller or connect time-out error
//   scanDone(QVariantMap, bool) address text -> name; bool: scan finished
class BleDevice : public QObject
{
    Q_OBJECT

public:
    // Makes the platform side as a child of parent, or returns null and says
    // why in *why.
    using BackendMaker = std::function<BleBackend *(QObject *parent, QString *why)>;

    explicit BleDevice(QObject *parent = nullptr);

    // Installed once at start-up; a device made earlier takes the maker that
    // is installed when it first needs its platform side.
    static void setBackendMaker(BackendMaker maker);

    Q_INVOKABLE void startScan();
    Q_INVOKABLE void startConnect(QString addr);
    Q_INVOKABLE void disconnectBle();
    Q_INVOKABLE bool isConnected();
    Q_INVOKABLE bool isConnecting();
    Q_INVOKABLE void emitScanDone();

    // The platform side once made; null before and when there is none.
    BleBackend *backend() const;
    // What writeData took and the platform side has not passed on yet.
    qint64 bytesToWrite() const;

signals:
    void dataRx(QByteArray data);
    void scanDone(QVariantMap devs, bool done);
    void bleError(QString info);
    void connected();
    void unintentionalDisconnect();
    void bytesWritten();

public slots:
    void writeData(QByteArray data);

private:
    // The platform side, made on the first call; false with the reason
    // reported through bleError when there is none.
    bool ensureBackend();

    BleBackend *mBackend = nullptr;
    bool mTried = false;
    QString mMissing;
};
