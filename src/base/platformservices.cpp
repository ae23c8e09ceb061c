#include "platformservices.h"

#include "crc32c.h"

#include <QtNetwork/QHostAddress>
#include <QtNetwork/QNetworkInterface>

// On this platform the permission, screen, service and folder operations give
// the answers of a granted permission with nothing further to do; phone and
// tablet builds would put their platform calls here.

namespace {

// Process-wide and kept until exit; the connection manager updates it from
// the main thread.
struct ConnectionNotice
{
    bool connected = false;
    QString text;
};

ConnectionNotice &storedNotice()
{
    static ConnectionNotice notice;
    return notice;
}

}

QVariantMap PlatformServices::getSafeAreaMargins(QWindow *window)
{
    // Qt 6.4 reports safe areas only through its private platform-window
    // interface, and only the mobile platforms report any: on every platform
    // this program runs on the margins are zero, with or without a window.
    Q_UNUSED(window)
    QVariantMap margins;
    margins.insert(QStringLiteral("top"), 0);
    margins.insert(QStringLiteral("bottom"), 0);
    margins.insert(QStringLiteral("right"), 0);
    margins.insert(QStringLiteral("left"), 0);
    return margins;
}

bool PlatformServices::matchScreenOrientation(QWindow *window)
{
    Q_UNUSED(window)
    return false;
}

bool PlatformServices::hasSerialport()
{
    return true;
}

QVariantList PlatformServices::getNetworkAddresses()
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

QString PlatformServices::strCrc32(QString str)
{
    const QByteArray bytes = str.toLocal8Bit();
    return QString::number(Crc32c::compute(bytes.constData(), uint32_t(bytes.size())));
}

void PlatformServices::updateConnectionNotice(bool connected, QString text)
{
    ConnectionNotice &notice = storedNotice();
    if (notice.connected == connected && notice.text == text) {
        return;
    }
    notice.connected = connected;
    notice.text = text;
}

QPair<bool, QString> PlatformServices::connectionNotice()
{
    ConnectionNotice &notice = storedNotice();
    return {notice.connected, notice.text};
}

int PlatformServices::createFileInLogDirectory(QString fileName)
{
    Q_UNUSED(fileName)
    return -1;
}

bool PlatformServices::requestFilePermission()
{
    return true;
}

bool PlatformServices::hasLocationPermission()
{
    return true;
}

bool PlatformServices::hasBleScanPermission()
{
    return true;
}

bool PlatformServices::requestBleScanPermission()
{
    return true;
}

bool PlatformServices::requestBleConnectPermission()
{
    return true;
}

bool PlatformServices::isBleScanEnabled()
{
    return true;
}

void PlatformServices::keepScreenOn(bool on)
{
    Q_UNUSED(on)
}

void PlatformServices::allowScreenRotation(bool enabled)
{
    Q_UNUSED(enabled)
}

void PlatformServices::startGnssForegroundService()
{
}

void PlatformServices::stopGnssForegroundService()
{
}

void PlatformServices::pickLogDirectory()
{
}

QString PlatformServices::logDirectoryUri()
{
    return QString();
}

QString PlatformServices::logDirectoryName()
{
    return QString();
}

bool PlatformServices::hasLogDirectory()
{
    return false;
}
