#pragma once

#include <QtCore/QPair>
#include <QtCore/QString>
#include <QtCore/QVariantList>
#include <QtCore/QVariantMap>

class QWindow;

// Platform services of the touch interfaces. On this platform only the
// address list and the checksum do real work; the rest answer as a granted
// permission with nothing further to do.
class PlatformServices
{
public:
    static QVariantMap getSafeAreaMargins(QWindow *window);
    static bool matchScreenOrientation(QWindow *window);
    static bool hasSerialport();
    // This machine's IPv4 addresses in text form, loopback left out.
    static QVariantList getNetworkAddresses();
    // CRC-32C of the local 8-bit bytes of str, as unsigned decimal text.
    static QString strCrc32(QString str);
    // Remembers whether a link is open and its port description; nothing is
    // shown on the desktop.
    static void updateConnectionNotice(bool connected, QString text);
    static QPair<bool, QString> connectionNotice();
    // Always -1 here: no log folder can be chosen.
    static int createFileInLogDirectory(QString fileName);
    static bool requestFilePermission();
    static bool hasLocationPermission();
    static bool hasBleScanPermission();
    static bool requestBleScanPermission();
    static bool requestBleConnectPermission();
    static bool isBleScanEnabled();
    static void keepScreenOn(bool on);
    static void allowScreenRotation(bool enabled);
    static void startGnssForegroundService();
    static void stopGnssForegroundService();
    static void pickLogDirectory();
    static QString logDirectoryUri();
    static QString logDirectoryName();
    static bool hasLogDirectory();
};
