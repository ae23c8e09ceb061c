/*
 * Brings up a Bluetooth LE UART through a chain of callbacks: connect, discover services, discover
 * the details of the UART service, then write its notification descriptor. The link counts as
 * ready only when that last write is confirmed, and one single-shot timer covers the whole chain.
 * Outgoing blocks are collected in one buffer and handed to the platform a few pieces per timer
 * turn. init() must run before the scan agent or the connect timer is used, because it creates the
 * one and wires the other. release() drops controller, service and unsent bytes together.
 */
#include "bleuart.h"

#include <QtCore/QDebug>
#include <QtCore/QMetaEnum>

#include <algorithm>

namespace {

// Gives the enumerator's name, or the plain number when the meta-object has no name for the value,
// so an error text always says something.
template <typename E> QString enumName(E value)
{
    const char *key = QMetaEnum::fromType<E>().valueToKey(int(value));
    return key ? QString::fromLatin1(key) : QString::number(int(value));
}

}

BleUart::BleUart(QObject *parent)
    : BleBackend(parent)
    , mUartServiceUuid("6e400001-b5a3-f393-e0a9-e50e24dcca9e")
    , mWriteCharUuid("6e400002-b5a3-f393-e0a9-e50e24dcca9e")
    , mNotifyCharUuid("6e400003-b5a3-f393-e0a9-e50e24dcca9e")
    , mConnectTimeout(new QTimer(this))
    , mWriteTurn(new QTimer(this))
{
    mWriteTurn->setSingleShot(true);
    connect(mWriteTurn, &QTimer::timeout, this, &BleUart::writeTurn);
}

BleUart::~BleUart()
{
    // Deleting the controller may make it report its disconnect; this object
    // is past reacting to that.
    if (mService) {
        disconnect(mService, nullptr, this, nullptr);
        delete mService;
        mService = nullptr;
    }
    if (mControl) {
        disconnect(mControl, nullptr, this, nullptr);
        delete mControl;
        mControl = nullptr;
    }
}

void BleUart::startScan()
{
    init();
    mFoundDevices.clear();
    mScanComplete = false;
    mScanAgent->start(QBluetoothDeviceDiscoveryAgent::LowEnergyMethod);
}

// Replaces a running attempt or an open link. release() removes the old controller first, and with
// both flags back to false isConnecting() holds from the new controller's creation until the
// descriptor write is confirmed.
void BleUart::startConnect(QString addr)
{
    init();
    release();
    mUartServiceSeen = false;
    mLinkReady = false;

    const QBluetoothDeviceInfo info(QBluetoothAddress(addr), QString(), 0);
    mControl = QLowEnergyController::createCentral(info, this);
    mControl->setRemoteAddressType(QLowEnergyController::RandomAddress);

    connect(mControl, &QLowEnergyController::serviceDiscovered, this, &BleUart::serviceDiscovered);
    connect(mControl, &QLowEnergyController::discoveryFinished, this, &BleUart::serviceScanDone);
    connect(mControl, &QLowEnergyController::errorOccurred, this, &BleUart::controllerError);
    connect(mControl, &QLowEnergyController::connected, this, &BleUart::deviceConnected);
    connect(mControl, &QLowEnergyController::disconnected, this, &BleUart::deviceDisconnected);
    connect(mControl, &QLowEnergyController::stateChanged, this, &BleUart::controlStateChanged);
    connect(mControl, &QLowEnergyController::connectionUpdated, this, &BleUart::connectionUpdated);

    // Armed before connecting: a platform that fails inside the connect call
    // has then already stopped it, and no time-out follows its error.
    mConnectTimeout->start(kConnectTimeoutMs);
    mControl->connectToDevice();
}

void BleUart::disconnectBle()
{
    init();
    release();
}

bool BleUart::isConnected()
{
    return mControl && mLinkReady;
}

bool BleUart::isConnecting()
{
    // A controller that is not ready yet means an attempt in progress. Since release() removes the
    // controller, it ends both the connecting and the connected state.
    return mControl && !mLinkReady;
}

void BleUart::emitScanDone()
{
    emit scanDone(mFoundDevices, mScanComplete);
}

// The last piece may be shorter: 45 bytes give pieces of 20, 20 and 5, and empty data gives none.
QList<QByteArray> BleUart::writePieces(const QByteArray &data)
{
    QList<QByteArray> pieces;
    for (qsizetype pos = 0; pos < data.size(); pos += kMaxWriteLen) {
        pieces.append(data.mid(pos, kMaxWriteLen));
    }
    return pieces;
}

void BleUart::writeData(QByteArray data)
{
    if (!mControl || !mLinkReady || !mService || data.isEmpty()) {
        return;
    }
    // Checked before anything is queued, so bytes that could not be sent never show up in
    // bytesToWrite().
    if (!mService->characteristic(QBluetoothUuid(mWriteCharUuid)).isValid()) {
        return;
    }

    // The platform takes every write at once and queues it out of sight; a
    // writer that outruns the radio would grow that queue without bound.
    // Here what waits is counted, and the link's owner holds back on it.
    mPending.append(data);
    // The end is an offset into mPending, which may still hold bytes already sent at its front, so
    // it compares directly with mPendingAt.
    mBlockEnds.push_back(mPending.size());
    // A running timer means the last turn left bytes behind. The new block then waits for the next
    // turn, which keeps both the order and the pace.
    if (!mWriteTurn->isActive()) {
        writeTurn();
    }
}

qint64 BleUart::bytesToWrite() const
{
    return mPending.size() - mPendingAt;
}

// Sends up to 8 pieces, then either empties the buffer or arms the timer for another turn. Blocks
// of 45 and 10 bytes have their ends at 45 and 55 and leave as pieces of 20, 20, 5 and 10, so a
// piece never spans two blocks.
void BleUart::writeTurn()
{
    if (!mService || mPendingAt >= mPending.size()) {
        return;
    }
    const QLowEnergyCharacteristic writeChar = mService->characteristic(QBluetoothUuid(mWriteCharUuid));
    if (!writeChar.isValid()) {
        return;
    }
    for (int i = 0; i < kPiecesPerTurn && mPendingAt < mPending.size(); i++) {
        const qsizetype blockEnd = mBlockEnds.front();
        const qsizetype len = std::min<qsizetype>(kMaxWriteLen, blockEnd - mPendingAt);
        mService->writeCharacteristic(writeChar, mPending.mid(mPendingAt, len),
                                      QLowEnergyService::WriteWithoutResponse);
        mPendingAt += len;
        if (mPendingAt == blockEnd) {
            mBlockEnds.pop_front();
        }
    }
    if (mPendingAt >= mPending.size()) {
        mPending.clear();
        mPendingAt = 0;
    } else {
        // Sent bytes are cut off only once they fill more than half the buffer, which saves moving
        // the rest on every turn. The block ends must shift by the same amount. With one block of
        // 400 bytes, 160 are sent after the first turn and stay; after the second, 320 are removed
        // and the end moves from 400 to 80.
        if (mPendingAt > mPending.size() / 2) {
            mPending.remove(0, mPendingAt);
            for (qsizetype &end : mBlockEnds) {
                end -= mPendingAt;
            }
            mPendingAt = 0;
        }
        mWriteTurn->start(kWriteTurnMs);
    }
    // Emitted last, when buffer, offset and ends agree again, because a listener may call
    // writeData() from within the signal.
    emit bytesWritten();
}

void BleUart::addDevice(const QBluetoothDeviceInfo &dev)
{
    if (!(dev.coreConfigurations() & QBluetoothDeviceInfo::LowEnergyCoreConfiguration)) {
        return;
    }
    // Keyed by address, so a device heard again only has its name replaced.
    mFoundDevices.insert(dev.address().toString(), dev.name());
    emit scanDone(mFoundDevices, false);
}

void BleUart::scanFinished()
{
    mScanComplete = true;
    emit scanDone(mFoundDevices, true);
}

void BleUart::deviceScanError(QBluetoothDeviceDiscoveryAgent::Error e)
{
    // Without an adapter every scan fails alike: once is enough to know.
    static bool told = false;
    if (e == QBluetoothDeviceDiscoveryAgent::InputOutputError || e == QBluetoothDeviceDiscoveryAgent::PoweredOffError) {
        if (!told) {
            told = true;
            qWarning().noquote() << "Bluetooth is not available here (no adapter could be reached), so no Bluetooth "
                                    "devices are listed.";
        }
    } else {
        qWarning().noquote() << "Bluetooth scan failed:" << enumName(e);
    }
    // Devices found before the error are dropped as well, and the scan is reported as finished so
    // that nobody keeps waiting for its end.
    mFoundDevices.clear();
    mScanComplete = true;
    emit scanDone(mFoundDevices, true);
    emit bleError(tr("BLE Scan error: ") + enumName(e));
}

void BleUart::serviceDiscovered(const QBluetoothUuid &uuid)
{
    if (uuid == QBluetoothUuid(mUartServiceUuid)) {
        // Only noted here; the service object is made in serviceScanDone(), after discovery has
        // ended.
        mUartServiceSeen = true;
    }
}

void BleUart::serviceScanDone()
{
    if (mService) {
        disconnect(mService, nullptr, this, nullptr);
        mService->deleteLater();
        mService = nullptr;
    }

    if (!mControl) {
        qWarning() << "mControl invalid";
        return;
    }

    if (!mUartServiceSeen) {
        // The running connect time-out reports the failed attempt.
        qWarning() << "BLE UART service not found";
        init();
        release();
        return;
    }

    mService = mControl->createServiceObject(QBluetoothUuid(mUartServiceUuid), this);
    if (!mService) {
        qWarning() << "mService invalid";
        return;
    }

    // Connected before discovery starts, so that the state change which continues the chain cannot
    // be missed.
    connect(mService, &QLowEnergyService::stateChanged, this, &BleUart::serviceStateChanged);
    connect(mService, &QLowEnergyService::errorOccurred, this, &BleUart::serviceError);
    connect(mService, &QLowEnergyService::characteristicChanged, this, &BleUart::updateData);
    connect(mService, &QLowEnergyService::descriptorWritten, this, &BleUart::confirmedDescriptorWrite);
    mService->discoverDetails(QLowEnergyService::FullDiscovery);
}

void BleUart::controllerError(QLowEnergyController::Error e)
{
    qWarning() << "BLE error:" << e;
    init();
    release();
    mConnectTimeout->stop();
    emit bleError(tr("BLE error: ") + enumName(e));
}

void BleUart::deviceConnected()
{
    if (!mControl) {
        qWarning() << "mControl invalid";
        return;
    }
    mControl->discoverServices();
}

void BleUart::deviceDisconnected()
{
    init();
    release();
}

void BleUart::controlStateChanged(QLowEnergyController::ControllerState state)
{
    Q_UNUSED(state)
}

void BleUart::connectionUpdated(const QLowEnergyConnectionParameters &newParameters)
{
    Q_UNUSED(newParameters)
}

void BleUart::serviceStateChanged(QLowEnergyService::ServiceState s)
{
    if (s == QLowEnergyService::InvalidService) {
        qDebug() << "device disconnected unintentionally";
        emit unintentionalDisconnect();
        return;
    }

    // The characteristics can be looked up only once the details are known; the states before that
    // are passed over.
    if (s != QLowEnergyService::RemoteServiceDiscovered) {
        return;
    }

    if (!mService) {
        qWarning() << "mService invalid";
        return;
    }

    const QLowEnergyCharacteristic notifyChar = mService->characteristic(QBluetoothUuid(mNotifyCharUuid));
    if (!notifyChar.isValid()) {
        qDebug() << "BLE Tx characteristic not found";
        return;
    }

    const QLowEnergyCharacteristic writeChar = mService->characteristic(QBluetoothUuid(mWriteCharUuid));
    if (!writeChar.isValid()) {
        qDebug() << "BLE Rx characteristic not found";
        return;
    }

    mNotifyDescriptor
        = notifyChar.descriptor(QBluetoothUuid(QBluetoothUuid::DescriptorType::ClientCharacteristicConfiguration));
    if (mNotifyDescriptor.isValid()) {
        // The bytes 01 00 are the little-endian value 1, which switches notifications on. The link
        // is not ready yet: that waits for confirmedDescriptorWrite().
        mService->writeDescriptor(mNotifyDescriptor, QByteArray::fromHex("0100"));
    }
}

void BleUart::serviceError(QLowEnergyService::ServiceError e)
{
    qDebug() << "serviceError:" << e;
}

void BleUart::updateData(const QLowEnergyCharacteristic &c, const QByteArray &value)
{
    if (c.uuid() == QBluetoothUuid(mNotifyCharUuid)) {
        emit dataRx(value);
    }
}

// Last step of a connect: from here on isConnected() is true and writeData() accepts bytes. The
// flag is set before connected() is emitted, so a listener may write at once.
void BleUart::confirmedDescriptorWrite(const QLowEnergyDescriptor &d, const QByteArray &value)
{
    Q_UNUSED(d)
    Q_UNUSED(value)
    mLinkReady = true;
    mConnectTimeout->stop();
    emit connected();
}

void BleUart::connectTimedOut()
{
    init();
    // Released before the error is reported, so a listener that asks isConnecting() gets false.
    release();
    qDebug() << "BLE connect timeout";
    emit bleError(tr("BLE connect timed out."));
}

// Runs its body once per object. The guard keeps repeated calls from connecting the same slots
// twice, which would make each signal arrive twice.
void BleUart::init()
{
    if (mAgentCreated) {
        return;
    }
    mAgentCreated = true;

    mScanAgent = new QBluetoothDeviceDiscoveryAgent(this);
    connect(mScanAgent, &QBluetoothDeviceDiscoveryAgent::deviceDiscovered, this, &BleUart::addDevice);
    connect(mScanAgent, &QBluetoothDeviceDiscoveryAgent::errorOccurred, this, &BleUart::deviceScanError);
    connect(mScanAgent, &QBluetoothDeviceDiscoveryAgent::finished, this, &BleUart::scanFinished);

    mConnectTimeout->setSingleShot(true);
    connect(mConnectTimeout, &QTimer::timeout, this, &BleUart::connectTimedOut);
}

void BleUart::release()
{
    mWriteTurn->stop();
    // Unsent bytes go with the link, so nothing queued for one board reaches the next.
    mPending.clear();
    mPendingAt = 0;
    mBlockEnds.clear();
    // The old objects still hold queued signals; cutting them off keeps a late
    // disconnect of an old attempt from tearing down the next one.
    if (mService) {
        disconnect(mService, nullptr, this, nullptr);
        // Deletion is deferred because release() also runs in slots called by these very objects,
        // which must outlive their own signal.
        mService->deleteLater();
        mService = nullptr;
    }
    if (mControl) {
        disconnect(mControl, nullptr, this, nullptr);
        mControl->deleteLater();
        mControl = nullptr;
    }
}
