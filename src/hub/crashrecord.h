#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QStringList>

#include <functional>

// The controller crash record found inside an opened sealed report: the
// counters, the halt reason, the build id and the fault registers, as the
// lines the crash tools print.

bool isCrashRecord(const QByteArray &bytes);
// The lines of a record; a record under 30 bytes gives none. findElf maps
// a build id (lower-case hex) to its symbol file, or to nothing.
QStringList crashRecordLines(const QByteArray &record, const std::function<QString(const QString &)> &findElf = {});
