#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QSet>
#include <QtCore/QStringList>

// The global names a LispBM code image defines at top level, and the
// settings range its eeprom use asks the board to reserve. Both read code
// that came from a package file or a board, so every offset and count is
// checked against the bytes at hand.
class LispGlobals
{
public:
    // Imports read from one table at most.
    static constexpr int kMaxImports = 500;

    // Names defined by a code image (2-byte prefix, main text, zero byte,
    // import table), in the order first met, without duplicates.
    static QStringList names(const QByteArray &image);
    // Appends the names one LispBM text defines at top level.
    static void collectDefines(QStringList &names, const QByteArray &text);
    // Settings slots the board reserves for code; otherHardware raises the
    // floor for boards that are not motor controllers.
    static int settingsRangeSize(const QByteArray &code, bool otherHardware);

private:
    // Names already in the list are kept in seen, so a script with many
    // defines is scanned in time linear in its size.
    static void collectDefines(QStringList &names, QSet<QString> &seen, const QByteArray &text);
};
