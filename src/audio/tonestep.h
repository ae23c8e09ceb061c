#pragma once

#include "midinote.h"
#include "tonenote.h"

#include <QtCore/QList>
#include <QtCore/QString>

// One timed change of one tone channel of the controller.
struct ToneStep
{
    double delayS = 0.0;
    int channel = 0;
    double freqHz = 0.0;
    double volts = 0.0;
};

// The voltage that drives currentA through the winding at freqHz, capped.
double toneVolts(double freqHz, double resistance, double inductance, double currentA, double maxVolts);
bool checkMotorRl(double resistance, double inductance, QString *error = nullptr);
QList<ToneStep> notesToToneSteps(const QList<ToneNote> &notes, double resistance, double inductance, double currentA,
                                 double maxVolts);
QList<ToneStep> midiToToneSteps(const QList<MidiNote> &notes, double resistance, double inductance, double currentA,
                                double maxVolts, unsigned maxVoices, int *leftOut = nullptr);

// The most pitch-change events a several-voice tune may carry; the vibrato
// coarsens until it fits, so no tune text can make the rendering unbounded.
constexpr double kMaxVibratoEvents = 200000.0;
