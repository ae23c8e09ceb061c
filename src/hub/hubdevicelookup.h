#pragma once

#include <QtCore/QString>
#include <QtCore/QVariant>

// The paired board a command line names, among devices (the hub's list of
// paired boards): the first whose fingerprint begins with the query or whose
// name equals it (both ignoring case). The search stops at the first such
// entry; an entry without a fingerprint cannot be reached, so it gives an
// empty map as when nothing matches.
QVariantMap findHubDevice(const QVariantList &devices, const QString &query);

// The line (with its newline) that says nothing matched the query, listing
// the paired names or saying that nothing is paired.
QString hubDeviceNotFoundText(const QVariantList &devices, const QString &query);

// The fingerprint of findHubDevice; when it is empty, the not-found line is
// written to standard error.
QString resolveHubDevice(const QVariantList &devices, const QString &query);
