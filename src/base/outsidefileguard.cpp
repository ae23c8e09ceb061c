/*
 * Builds the folder paths for board code below the application data location, without creating
 * them.
 */
#include "outsidefileguard.h"

#include <QtCore/QRegularExpression>
#include <QtCore/QStandardPaths>

QString OutsideFileGuard::ownFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/boardcode");
}

QString OutsideFileGuard::boardFolder(const QString &uuid)
{
    // The pattern lets no slash or dot into the path.
    static const QRegularExpression hex(QStringLiteral("^[0-9a-f]{1,64}$"));
    return ownFolder() + QLatin1Char('/') + (hex.match(uuid).hasMatch() ? uuid : QStringLiteral("unknown"));
}
