#pragma once

#include <QtCore/QString>

class KelbInterface;

// The paired board a command line names: the first whose fingerprint begins
// with the query or whose name equals it (both ignoring case). When none
// does, the paired names are written to standard error and the result is
// empty.
QString resolveHubDevice(KelbInterface *kelb, const QString &query);
