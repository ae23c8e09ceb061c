/*
 * Forwards scan, connect, disconnect and write calls to a platform object that the installed maker
 * builds on the first scan or connect. The backend's signals are chained to signals of the same
 * name here, so a listener can connect before any backend exists. The remaining calls never build
 * one and answer as an idle, disconnected device would.
 */
#include "bledevice.h"

#include "blebackend.h"

namespace {

BleDevice::BackendMaker &backendMaker()
{
    static BleDevice::BackendMaker maker;
    return maker;
}

} // namespace

BleDevice::BleDevice(QObject *parent)
    : QObject(parent)
{
}

void BleDevice::setBackendMaker(BackendMaker maker)
{
    backendMaker() = std::move(maker);
}

bool BleDevice::ensureBackend()
{
    if (mBackend) {
        return true;
    }
    // The maker gets one attempt per device, even when it fails; later calls skip this block and
    // report the stored reason again.
    if (!mTried) {
        mTried = true;
        // Stays the reason when no maker is installed, or when the maker returns null without
        // giving one.
        mMissing = QStringLiteral("Bluetooth is not supported in this build");
        if (const BackendMaker &maker = backendMaker()) {
            QString why;
            mBackend = maker(this, &why);
            if (!mBackend && !why.isEmpty()) {
                mMissing = why;
            }
        }
        if (mBackend) {
            connect(mBackend, &BleBackend::dataRx, this, &BleDevice::dataRx);
            connect(mBackend, &BleBackend::scanDone, this, &BleDevice::scanDone);
            connect(mBackend, &BleBackend::bleError, this, &BleDevice::bleError);
            connect(mBackend, &BleBackend::connected, this, &BleDevice::connected);
            connect(mBackend, &BleBackend::unintentionalDisconnect, this, &BleDevice::unintentionalDisconnect);
            connect(mBackend, &BleBackend::bytesWritten, this, &BleDevice::bytesWritten);
        }
    }
    if (!mBackend) {
        emit bleError(mMissing);
    }
    return mBackend != nullptr;
}

void BleDevice::startScan()
{
    if (ensureBackend()) {
        mBackend->startScan();
    }
}

void BleDevice::startConnect(QString addr)
{
    if (ensureBackend()) {
        mBackend->startConnect(addr);
    }
}

void BleDevice::disconnectBle()
{
    if (mBackend) {
        mBackend->disconnectBle();
    }
}

bool BleDevice::isConnected()
{
    return mBackend && mBackend->isConnected();
}

bool BleDevice::isConnecting()
{
    return mBackend && mBackend->isConnecting();
}

void BleDevice::emitScanDone()
{
    if (mBackend) {
        mBackend->emitScanDone();
    } else {
        // An empty, finished result still goes out, so a listener waiting for the device list gets
        // an answer.
        emit scanDone(QVariantMap(), true);
    }
}

BleBackend *BleDevice::backend() const
{
    return mBackend;
}

qint64 BleDevice::bytesToWrite() const
{
    return mBackend ? mBackend->bytesToWrite() : 0;
}

void BleDevice::writeData(QByteArray data)
{
    if (mBackend && mBackend->isConnected()) {
        mBackend->writeData(data);
    }
}
