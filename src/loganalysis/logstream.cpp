/*
 * Turns a live stream into a table. Descriptions go into fields through setField, start fixes the
 * row width and empties the table, setValues writes into currentRow, and commitRow appends a copy
 * of that row. A commit does not reset currentRow, so a cell not written since then repeats its
 * last value in the next row.
 */
#include "logstream.h"

void LogStream::start(int fieldNum, double rateHz, bool withTime)
{
    appendTime = withTime;
    // Added in 64 bits, so a fieldNum at the int maximum cannot overflow before the range check.
    const qint64 total = qint64(fieldNum) + (withTime ? 1 : 0);
    if (total <= 0 || total > kMaxColumns) {
        return;
    }
    const int columns = int(total);
    while (fields.size() < columns) {
        fields.append(LOG_HEADER());
    }
    if (withTime) {
        // Runs from the back so that each description is moved before its slot is overwritten.
        for (int k = columns - 2; k >= 0; --k) {
            fields[k + 1] = fields.at(k);
        }
        fields[0] = LOG_HEADER(QStringLiteral("t_day"), QStringLiteral("Time"), QStringLiteral("s"), 2, false, true,
                               0.1, 99.99);
    }
    // Descriptions left over from a wider earlier stream would outnumber the
    // values of each row.
    fields.resize(columns);
    layoutChanged = false;
    currentRow = QList<double>(columns, 0.0);
    rows.clear();
    sampleRate = rateHz;
    active = true;
}

void LogStream::setField(int fieldInd, const LOG_HEADER &header)
{
    if (fieldInd < 0 || fieldInd >= kMaxColumns) {
        return;
    }
    // While running, every row has currentRow's width; a description beyond
    // it would have no values.
    if (active && fieldInd >= currentRow.size()) {
        return;
    }
    layoutChanged = true;
    while (fields.size() <= fieldInd) {
        fields.append(LOG_HEADER());
    }
    fields[fieldInd] = header;
}

void LogStream::setValues(int fieldStart, const QList<double> &samples)
{
    const qint64 first = qint64(fieldStart) + (appendTime ? 1 : 0);
    for (qsizetype i = 0; i < samples.size(); ++i) {
        // Samples outside the row are dropped one by one, so a partly fitting list still fills the
        // cells it reaches.
        const qint64 pos = first + i;
        if (pos >= 0 && pos < currentRow.size()) {
            currentRow[pos] = samples.at(i);
        }
    }
}

void LogStream::commitRow(double timeOfDay)
{
    if (!active || rows.size() >= kMaxRows) {
        return;
    }
    if (appendTime && !currentRow.isEmpty()) {
        currentRow[0] = timeOfDay;
    }
    rows.append(currentRow);
}
