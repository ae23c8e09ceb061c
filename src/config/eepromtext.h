#pragma once

#include <QtCore/QMap>
#include <QtCore/QString>

// The text a board's script settings (addresses 0 to 255) are kept in on disk,
// in update snapshots and update backups alike.

// "slot value" lines in ascending slot order.
QString eepromToText(const QMap<int, qint32> &values);
// Strict reading of that text: false at the first line that is not a slot of
// 0 to 255 and a 32-bit value.
bool parseEepromText(const QString &text, QMap<int, qint32> &values);
