#pragma once

#include <QtCore/QByteArray>

// One sampling reply of the controller: an optional sample index and the
// values of one sample.
struct SampleRecord
{
    bool hasIndex = false;
    int index = -1;
    double curr1 = 0.0;
    double curr2 = 0.0;
    double curr3 = 0.0;
    double volt1 = 0.0;
    double volt2 = 0.0;
    double volt3 = 0.0;
    double vZero = 0.0;
    double currTot = 0.0;
    double sampleFreq = 0.0;
    quint8 status = 0;
    quint8 phase = 0;

    // Reads the payload after the command id: records of 44 bytes or more
    // carry an index; short ones derive the third current from the other two.
    static SampleRecord read(const QByteArray &payload);
};
