#pragma once

#include "experimentsamples.h"

#include <QtCore/QByteArray>

// The experiment recording as a CSV file: one sample per line, twelve fields
// separated by ";" (time, power, input current, motor current, input voltage,
// ERPM, MOSFET temperature, motor temperature, duty, MOSFET 1 to 3), no
// header, "\n" between lines and none after the last.
class ExperimentCsv
{
public:
    // Time keeps whole milliseconds at any size, so samples taken 40 ms apart
    // late in a long run stay apart; the other fields have six significant
    // digits.
    static QByteArray write(const ExperimentSamples &samples);
    // Lines of twelve fields, and the older nine-field form (the three
    // individual MOSFET series then read -1); any other line is skipped. A
    // field that is not a finite number reads 0, so what is drawn stays finite.
    static ExperimentSamples read(const QByteArray &data);

    static QString timeText(double seconds);
};
