#pragma once

#include <QtCore/QList>

struct MC_VALUES;

// One experiment recording: twelve parallel series, one element per sample,
// always of the same length.
struct ExperimentSamples
{
    QList<double> time;         // s since the run started
    QList<double> currentIn;    // A
    QList<double> currentMotor; // A
    QList<double> voltageIn;    // V
    QList<double> power;        // W, input current times input voltage
    QList<double> erpm;         // electrical rpm
    QList<double> tempFet;      // degrees C
    QList<double> tempFet1;
    QList<double> tempFet2;
    QList<double> tempFet3;
    QList<double> tempMotor;
    QList<double> duty; // %

    // Adds the row of one realtime reply taken timeS seconds into the run.
    void append(double timeS, const MC_VALUES &values);
    void clear();
    qsizetype size() const { return time.size(); }
    bool isEmpty() const { return time.isEmpty(); }
};
