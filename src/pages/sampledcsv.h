#pragma once

#include "sampledcapture.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>

// The sampled data CSV file: a header of column names and one line of ten
// semicolon-terminated values per sample.
class SampledCsv
{
public:
    // Used for every sample of a file without a usable time column.
    static constexpr double kDefaultFrequency = 15000.0;

    static QByteArray write(const SampledCapture &capture);
    // Fills capture from the file's text; false (capture untouched) for a
    // file without a header line.
    static bool read(const QByteArray &text, SampledCapture &capture);

    // Degrees to the phase byte (250 per turn), limited to what a byte holds.
    static quint8 phaseByte(double degrees);
    static double phaseDegrees(quint8 phase);
};
