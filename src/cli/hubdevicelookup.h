#pragma once

#include <QtCore/QString>
#include <QtCore/QVariant>

// The paired board a command line names, among devices (the hub's list of
// paired boards): the first whose fingerprint begins with the query or whose
// name equals it (both ignoring case). When none does, the paired names are
// written to standard error and the result is empty.
QString resolveHubDevice(const QVariantList &devices, const QString &query);
