/*
 * Computes what the value records do not store as fields: display texts, totals derived from
 * averages, the age of a battery reading, a hub check and an icon source. The methods work on the
 * record's own members, and only the battery time stamp changes one. The hub check goes to the
 * network and holds up its caller. The icon methods follow the theme at the moment of the call, so
 * their result has to be fetched again after a theme change.
 */
#include "datatypes.h"

#include "signalwait.h"
#include "themecolors.h"

#include <QtCore/QDateTime>
#include <QtCore/QElapsedTimer>
#include <QtCore/QTime>
#include <QtNetwork/QHostAddress>
#include <QtNetwork/QHostInfo>
#include <QtNetwork/QTcpSocket>

QString SETUP_VALUES::uptimeString() const
{
    // The modulo runs on the unsigned value, so the cast to int cannot overflow: 90,061,000 ms (25
    // h 1 min 1 s) leaves 3,661,000 and shows 01:01:01.
    return QTime(0, 0).addMSecs(int(uptime_ms % (24u * 60u * 60u * 1000u))).toString(QStringLiteral("hh:mm:ss"));
}

double STAT_VALUES::distance() const
{
    return speed_avg * count_time;
}

double STAT_VALUES::energy() const
{
    return power_avg * count_time / 60.0 / 60.0;
}

double STAT_VALUES::ah() const
{
    return current_avg * count_time / 60.0 / 60.0;
}

double STAT_VALUES::efficiency() const
{
    return (count_time * power_avg / 60.0 / 60.0) / (speed_avg * count_time / 1000.0);
}

void BMS_VALUES::updateTimeStamp()
{
    updateTime = QDateTime::currentMSecsSinceEpoch();
}

double BMS_VALUES::age() const
{
    if (updateTime < 1) {
        return -1.0;
    }
    return double(QDateTime::currentMSecsSinceEpoch() - updateTime) / 1000.0;
}

QString FW_RX_PARAMS::hwTypeStr() const
{
    switch (hwType) {
    case HW_TYPE_KELB:
        return QStringLiteral("KELB");
    case HW_TYPE_KELB_BMS:
        return QStringLiteral("KELB BMS");
    case HW_TYPE_CUSTOM_MODULE:
        return QStringLiteral("Custom Module");
    }
    // Reached by a board value outside the enumeration, which the fixed int type permits.
    return QStringLiteral("Unknown Hardware");
}

QString TCP_HUB_DEVICE::uuid() const
{
    return QStringLiteral("%1:%2:%3").arg(server).arg(port).arg(id);
}

bool TCP_HUB_DEVICE::ping() const
{
    QHostAddress address;
    // A literal address skips the name lookup; for a host name the first resolved address is used.
    if (!address.setAddress(server)) {
        const QHostInfo info = QHostInfo::fromName(server);
        if (info.addresses().isEmpty()) {
            return false;
        }
        address = info.addresses().first();
    }

    QTcpSocket socket;
    socket.connectToHost(address, quint16(port));
    if (socket.state() != QAbstractSocket::ConnectedState) {
        SignalWait::waitUnless(&socket, &QTcpSocket::connected, &QAbstractSocket::errorOccurred, 1000);
    }

    bool ok = false;
    if (socket.state() == QAbstractSocket::ConnectedState) {
        socket.write(QStringLiteral("PING:%1:0\n").arg(id).toUtf8());

        QElapsedTimer elapsed;
        elapsed.start();
        // A reply can arrive in pieces, so the wait repeats with what is left of the 1000 ms until
        // a whole line is buffered.
        while (!socket.canReadLine() && socket.state() == QAbstractSocket::ConnectedState) {
            const qint64 left = 1000 - elapsed.elapsed();
            if (left <= 0) {
                break;
            }
            SignalWait::waitUnless(&socket, &QTcpSocket::readyRead, &QAbstractSocket::errorOccurred, int(left));
        }

        // Tests the buffer, not the connection, so a reply still counts when the hub closes right
        // after sending it.
        if (socket.canReadLine()) {
            QByteArray line = socket.readLine();
            if (line.endsWith('\n')) {
                line.chop(1);
            }
            ok = line == "PONG";
        }
    }

    socket.abort();
    return ok;
}

QByteArray KelbPackage::themeIcon() const
{
    return ThemeColors::isDarkMode() ? icon : iconLight;
}

QString KelbPackage::iconSrc() const
{
    const QByteArray data = themeIcon();

    if (data.isEmpty()) {
        return QStringLiteral("qrc") + ThemeColors::getThemePath() + QStringLiteral("icons/Package-96.png");
    }

    QString type = QStringLiteral("image/*");
    if (data.startsWith("\xFF\xD8\xFF")) {
        type = QStringLiteral("image/jpeg");
    } else if (data.startsWith("\x89PNG\r\n\x1A\n")) {
        type = QStringLiteral("image/png");
    } else if (data.startsWith("GIF87a") || data.startsWith("GIF89a")) {
        type = QStringLiteral("image/gif");
    } else if (data.startsWith("RIFF") && data.mid(8, 4) == "WEBP") {
        // RIFF also starts other formats such as WAV; the name after the four length bytes, at
        // offset 8, decides.
        type = QStringLiteral("image/webp");
    } else if (data.startsWith("BM")) {
        type = QStringLiteral("image/bmp");
    } else if (data.trimmed().startsWith("<svg") || data.trimmed().startsWith("<?xml")) {
        type = QStringLiteral("image/svg+xml");
    }

    return QStringLiteral("data:") + type + QStringLiteral(";base64,") + QString::fromLatin1(data.toBase64());
}
