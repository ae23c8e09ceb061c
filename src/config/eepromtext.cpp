/*
 * Writes a slot map as lines of text and reads such text back, stopping at the first line that
 * does not fit.
 */
#include "eepromtext.h"

#include <QtCore/QStringList>

namespace {

const int kMaxSettingsSlot = 255;

} // namespace

QString eepromToText(const QMap<int, qint32> &values)
{
    QString text;
    for (auto it = values.constBegin(); it != values.constEnd(); ++it) {
        text += QStringLiteral("%1 %2\n").arg(it.key()).arg(it.value());
    }
    return text;
}

// On false, values keeps the lines read before the bad one; empty text gives true and an empty
// map.
bool parseEepromText(const QString &text, QMap<int, qint32> &values)
{
    values.clear();
    const QStringList lines = text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const QString &line : lines) {
        const QStringList parts = line.trimmed().split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (parts.size() != 2) {
            return false;
        }
        bool slotOk = false;
        bool valueOk = false;
        const int slot = parts.at(0).toInt(&slotOk, 10);
        const qint32 value = parts.at(1).toInt(&valueOk, 10);
        if (!slotOk || !valueOk || slot < 0 || slot > kMaxSettingsSlot) {
            return false;
        }
        // A repeated slot keeps its last value: "3 5" and then "3 7" leaves 7.
        values.insert(slot, value);
    }
    return true;
}
