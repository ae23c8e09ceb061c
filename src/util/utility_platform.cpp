#include "utility.h"

#include <QtNetwork/QHostAddress>
#include <QtNetwork/QNetworkInterface>

// On this platform the permission, screen, service and folder operations give
// the answers of a granted permission with nothing further to do; phone and
// tablet builds would put their platform calls here.

namespace {

// Process-wide and kept until exit; the connection manager updates it from
// the main thread.
struct ConnectionNotice {
    bool connected = false;
    QString text;
};

ConnectionNotice &storedNotice()
{
    static ConnectionNotice notice;
    return notice;
}

}

QVariantList Utility::getNetworkAddresses()
{
    QVariantList result;
    const QList<QHostAddress> addresses = QNetworkInterface::allAddresses();
    for (const QHostAddress &address : addresses) {
        if (!address.isLoopback() && address.protocol() == QAbstractSocket::IPv4Protocol) {
            result.append(address.toString());
        }
    }
    return result;
}

QString Utility::strCrc32(QString str)
{
    const QByteArray bytes = str.toLocal8Bit();
    return QString::number(crc32c(bytes.constData(), uint32_t(bytes.size())));
}

void Utility::updateConnectionNotice(bool connected, QString text)
{
    ConnectionNotice &notice = storedNotice();
    if (notice.connected == connected && notice.text == text) {
        return;
    }
    notice.connected = connected;
    notice.text = text;
}

QPair<bool, QString> Utility::connectionNotice()
{
    ConnectionNotice &notice = storedNotice();
    return {notice.connected, notice.text};
}

int Utility::createFileInLogDirectory(QString fileName)
{
    Q_UNUSED(fileName)
    return -1;
}

bool Utility::requestFilePermission()
{
    return true;
}

bool Utility::hasLocationPermission()
{
    return true;
}

bool Utility::hasBleScanPermission()
{
    return true;
}

bool Utility::requestBleScanPermission()
{
    return true;
}

bool Utility::requestBleConnectPermission()
{
    return true;
}

bool Utility::isBleScanEnabled()
{
    return true;
}

void Utility::keepScreenOn(bool on)
{
    Q_UNUSED(on)
}

void Utility::allowScreenRotation(bool enabled)
{
    Q_UNUSED(enabled)
}

void Utility::startGnssForegroundService()
{
}

void Utility::stopGnssForegroundService()
{
}

void Utility::pickLogDirectory()
{
}

QString Utility::logDirectoryUri()
{
    return QString();
}

QString Utility::logDirectoryName()
{
    return QString();
}

bool Utility::hasLogDirectory()
{
    return false;
}
