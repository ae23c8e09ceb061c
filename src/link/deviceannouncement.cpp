#include "deviceannouncement.h"

#include <QtCore/QStringList>

std::optional<DeviceAnnouncement> DeviceAnnouncement::parse(const QByteArray &data, const QHostAddress &sender)
{
    const QStringList fields = QString::fromUtf8(data).split(QStringLiteral("::"), Qt::KeepEmptyParts);
    if (fields.size() != 3) {
        return std::nullopt;
    }
    const QHostAddress claimed(fields.at(1));
    if (claimed.isNull() || sender.isNull() || !claimed.isEqual(sender, QHostAddress::ConvertV4MappedToIPv4)) {
        return std::nullopt;
    }
    return DeviceAnnouncement{fields.at(0), fields.at(1), fields.at(2)};
}

QHostAddress DeviceAnnouncement::senderOf(const QString &clientText)
{
    const qsizetype colon = clientText.lastIndexOf(QLatin1Char(':'));
    if (colon <= 0) {
        return QHostAddress();
    }
    return QHostAddress(clientText.left(colon));
}
