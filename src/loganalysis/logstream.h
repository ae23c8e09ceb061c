#pragma once

#include "datatypes.h"

#include <QtCore/QList>

// The log a board streams live, collected into column descriptions and rows,
// optionally with a time-of-day column in front.
class LogStream
{
public:
    // A stream is outside input: its announced sizes are held to these.
    static constexpr int kMaxColumns = 1024;
    static constexpr qsizetype kMaxRows = 1000000;

    QList<LOG_HEADER> fields;
    QList<QList<double>> rows;
    QList<double> currentRow;
    double sampleRate = 0;
    bool appendTime = false;
    bool layoutChanged = false;
    bool active = false;

    void start(int fieldNum, double rateHz, bool appendTime);
    void setField(int fieldInd, const LOG_HEADER &header);
    void setValues(int fieldStart, const QList<double> &samples);
    void commitRow(double timeOfDay);
};
