#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtNetwork/QHostAddress>

#include <optional>

// One datagram of a tool that offers its board on the local network:
// "name::address::port". The address field must be the datagram's own sender,
// so nobody can point the list at a third machine.
struct DeviceAnnouncement
{
    QString name;
    QString address;
    QString port;

    static std::optional<DeviceAnnouncement> parse(const QByteArray &data, const QHostAddress &sender);
    // The sender part of "address:port" as UdpServerSimple reports its client.
    static QHostAddress senderOf(const QString &clientText);
};
