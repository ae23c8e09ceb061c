#pragma once

#include <QtCore/QList>
#include <QtCore/QtGlobal>

// What a log may cost held in memory, checked row by row while it is read:
// its rows as the log engine holds them, plus what the owner's view keeps for
// each row (times, plotted points) and for each map point. A short line of
// text can stand for a row many times its size, so a cap on the file's bytes
// alone does not bound what opening it costs.
struct LogHoldLimit
{
    // No limit below 0.
    qint64 maxBytes = -1;
    qint64 perRow = 0;
    qint64 perPoint = 0;

    bool limited() const { return maxBytes >= 0; }

    // One row of `columns` values as the engine holds it: its slot in the
    // list of rows and its own block as the allocator hands it out, the
    // list's header and one spare value before the allocator's word, in
    // 16-byte steps (as measured on Qt 6.4 with glibc's allocator).
    static constexpr qint64 rowBytes(qsizetype columns)
    {
        const qint64 block = qint64(sizeof(QArrayData)) + qint64(sizeof(double)) * (columns + 1);
        const qint64 chunk = (block + qint64(sizeof(size_t)) + 15) / 16 * 16;
        return qint64(sizeof(QList<double>)) + (chunk < 32 ? 32 : chunk);
    }
};
