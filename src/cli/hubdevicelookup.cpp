#include "hubdevicelookup.h"

#include <cstdio>

QString resolveHubDevice(const QVariantList &devices, const QString &query)
{
    for (const QVariant &v : devices) {
        const QVariantMap m = v.toMap();
        const QString fingerprint = m.value(QStringLiteral("fingerprint")).toString();
        if (fingerprint.startsWith(query, Qt::CaseInsensitive)
            || m.value(QStringLiteral("name")).toString().compare(query, Qt::CaseInsensitive) == 0) {
            return fingerprint;
        }
    }
    QString text = QStringLiteral("no paired device matches \"%1\"").arg(query);
    if (devices.isEmpty()) {
        text += QStringLiteral("; nothing is paired with this installation\n");
    } else {
        text += QStringLiteral(". Paired:");
        for (const QVariant &v : devices) {
            text += QStringLiteral(" \"%1\"").arg(v.toMap().value(QStringLiteral("name")).toString());
        }
        text += QLatin1Char('\n');
    }
    std::fputs(text.toLocal8Bit().constData(), stderr);
    std::fflush(stderr);
    return QString();
}
