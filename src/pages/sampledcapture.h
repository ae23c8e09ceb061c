#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QVector>

// One capture of the controller's high-rate motor samples, one entry per
// sample in every buffer.
struct SampledCapture
{
    QVector<double> curr1;
    QVector<double> curr2;
    QVector<double> curr3;
    QVector<double> volt1;
    QVector<double> volt2;
    QVector<double> volt3;
    QVector<double> vZero;
    QVector<double> currTot;
    QVector<double> sampleFreq;
    QByteArray status;
    QByteArray phase;

    void clear() { *this = SampledCapture(); }
};
