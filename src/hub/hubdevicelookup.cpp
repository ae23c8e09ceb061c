/*
 * Turns the text a user types for a board into the fingerprint of a paired one, working on the
 * list it is handed. The resolver runs the search first and, when that yields no fingerprint,
 * prints the not-found text built from the same list.
 */
#include "hubdevicelookup.h"

#include <cstdio>

QVariantMap findHubDevice(const QVariantList &devices, const QString &query)
{
    for (const QVariant &v : devices) {
        const QVariantMap m = v.toMap();
        const QString fingerprint = m.value(QStringLiteral("fingerprint")).toString();
        // A fingerprint may be shortened but a name must match in full: "3fa" selects "3FA9...",
        // while "lab" does not select a board named "Lab 2".
        if (fingerprint.startsWith(query, Qt::CaseInsensitive)
            || m.value(QStringLiteral("name")).toString().compare(query, Qt::CaseInsensitive) == 0) {
            return fingerprint.isEmpty() ? QVariantMap() : m;
        }
    }
    return QVariantMap();
}

QString hubDeviceNotFoundText(const QVariantList &devices, const QString &query)
{
    QString text = QStringLiteral("no paired device matches \"%1\"").arg(query);
    if (devices.isEmpty()) {
        return text + QStringLiteral("; nothing is paired with this installation\n");
    }
    text += QStringLiteral(". Paired:");
    for (const QVariant &v : devices) {
        text += QStringLiteral(" \"%1\"").arg(v.toMap().value(QStringLiteral("name")).toString());
    }
    return text + QLatin1Char('\n');
}

QString resolveHubDevice(const QVariantList &devices, const QString &query)
{
    const QString fingerprint = findHubDevice(devices, query).value(QStringLiteral("fingerprint")).toString();
    if (fingerprint.isEmpty()) {
        std::fputs(hubDeviceNotFoundText(devices, query).toLocal8Bit().constData(), stderr);
        std::fflush(stderr);
    }
    return fingerprint;
}
