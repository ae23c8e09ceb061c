/*
 * Turns notes into timed frequency and voltage steps for the controller's tone channels. A plain
 * note list stays on channel 0, while MIDI notes become on, off and vibrato events that are sorted
 * by time and dealt to up to four voices. Both paths use one volume rule, which follows the
 * winding's impedance up to a cap. Each delay counts from the step before, so the order of the
 * steps matters.
 */
#include "tonestep.h"

#include <QtCore/QCoreApplication>

#include <algorithm>
#include <cmath>

namespace {

constexpr double kTwoPi = 6.283185307179586;

struct NoteEvent
{
    double timeMs = 0.0;
    int kind = 0; // 0 off, 1 on, 2 pitch change
    int index = 0;
    double freqHz = 0.0;
};

bool hasVibrato(const MidiNote &n)
{
    return n.vibratoHz > 0.0 && n.vibratoDepthHz > 0.0;
}

// Aims at eight pitch changes per vibrato cycle, but no closer than stepMs: with a 40 ms step, 2
// Hz gives 62.5 ms, while 6 Hz would need 20.8 ms and gets 40.
double vibratoSpacing(const MidiNote &n, double stepMs)
{
    const double rate = std::min(n.vibratoHz, 10.0);
    return std::max(1000.0 / (rate * 8.0), stepMs);
}

// How many pitch changes one build at stepMs would make, counted without
// making them.
double vibratoEventCount(const QList<MidiNote> &notes, double stepMs)
{
    double total = 0.0;
    for (const MidiNote &n : notes) {
        if (!hasVibrato(n)) {
            continue;
        }
        const double s = vibratoSpacing(n, stepMs);
        const double span = n.endMs - n.startMs - s / 2.0;
        if (span > s) {
            total += std::ceil(span / s);
        }
    }
    return total;
}

QList<NoteEvent> buildEvents(const QList<MidiNote> &notes, double stepMs)
{
    QList<NoteEvent> events;
    for (int i = 0; i < notes.size(); ++i) {
        const MidiNote &n = notes.at(i);
        const double f0 = midiNoteFrequency(n.note);
        events.append({n.startMs, 1, i, f0});
        events.append({n.endMs, 0, i, 0.0});
        if (!hasVibrato(n)) {
            continue;
        }
        const double rate = std::min(n.vibratoHz, 10.0);
        const double s = vibratoSpacing(n, stepMs);
        for (qint64 k = 1;; ++k) {
            const double t = n.startMs + double(k) * s;
            if (!(t < n.endMs - s / 2.0)) {
                break;
            }
            const double f = f0 + n.vibratoDepthHz * std::sin(kTwoPi * rate * (t - n.startMs) / 1000.0);
            // A swing deeper than the pitch itself would reach zero or below, which
            // midiToToneSteps treats as silence, hence the 1 Hz floor.
            events.append({t, 2, i, std::max(f, 1.0)});
        }
    }
    // At equal times the off sorts first, so a note that starts as another ends finds the voice
    // already free.
    std::stable_sort(events.begin(), events.end(), [](const NoteEvent &a, const NoteEvent &b) {
        return a.timeMs < b.timeMs || (a.timeMs == b.timeMs && a.kind < b.kind);
    });
    return events;
}

// Slides a one-second window over the list and keeps its highest count; the events must already be
// sorted by time.
int eventDensity(const QList<NoteEvent> &events)
{
    int most = 0;
    qsizetype first = 0;
    for (qsizetype j = 0; j < events.size(); ++j) {
        while (events.at(first).timeMs <= events.at(j).timeMs - 1000.0) {
            ++first;
        }
        most = std::max(most, int(j - first + 1));
    }
    return most;
}

// Current times impedance: 0.05 ohm and 50 microhenry at 1000 Hz make about 0.318 ohm, so 5 A
// needs about 1.59 V, unless maxVolts is lower.
double volumeRule(double f, double r, double l, double current, double maxVolts)
{
    const double x = kTwoPi * f * l;
    return std::min(current * std::sqrt(r * r + x * x), maxVolts);
}

} // namespace

double toneVolts(double freqHz, double resistance, double inductance, double currentA, double maxVolts)
{
    return volumeRule(freqHz, resistance, inductance, currentA, maxVolts);
}

bool checkMotorRl(double resistance, double inductance, QString *error)
{
    if (resistance > 0.0 && inductance > 0.0) {
        return true;
    }
    if (error) {
        *error = QCoreApplication::translate("QObject",
                                             "The motor has no measured resistance and inductance, so there is no "
                                             "safe volume to play at. Run motor detection first.");
    }
    return false;
}

// A note's length becomes the delay of the step after it: notes of 200 and 300 ms give delays of
// 0, 0.2 and 0.3 s. The extra silent step ends the last note.
QList<ToneStep> notesToToneSteps(const QList<ToneNote> &notes, double resistance, double inductance, double currentA,
                                 double maxVolts)
{
    QList<ToneStep> steps;
    steps.reserve(notes.size() + 1);
    double pending = 0.0;
    for (const ToneNote &n : notes) {
        ToneStep s;
        s.delayS = pending;
        s.freqHz = n.frequencyHz;
        s.volts = n.frequencyHz > 0.0 ? volumeRule(n.frequencyHz, resistance, inductance, currentA, maxVolts) : 0.0;
        steps.append(s);
        pending = n.durationMs / 1000.0;
    }
    ToneStep last;
    last.delayS = pending;
    steps.append(last);
    return steps;
}

QList<ToneStep> midiToToneSteps(const QList<MidiNote> &notes, double resistance, double inductance, double currentA,
                                double maxVolts, unsigned maxVoices, int *leftOut)
{
    double stepMs = 40.0;
    QList<NoteEvent> events;
    for (;;) {
        // Bound the vibrato before building it: a long tune of long notes
        // would otherwise ask for millions of events at the finer steps.
        while (vibratoEventCount(notes, stepMs) > kMaxVibratoEvents) {
            stepMs *= 1.5;
        }
        events = buildEvents(notes, stepMs);
        // A coarser step thins out the vibrato but not the on and off events, so a dense tune may
        // stay above 30 a second; past 500 ms it is accepted anyway.
        if (stepMs > 500.0 || eventDensity(events) <= 30) {
            break;
        }
        stepMs *= 1.5;
    }

    const int voiceCount = int(std::clamp(maxVoices, 1u, 4u));
    int voices[4] = {-1, -1, -1, -1};
    double reference = events.isEmpty() ? 0.0 : events.first().timeMs;
    int left = 0;
    QList<ToneStep> steps;
    for (const NoteEvent &e : events) {
        int voice = -1;
        if (e.kind == 1) {
            for (int v = 0; v < voiceCount; ++v) {
                if (voices[v] < 0) {
                    voice = v;
                    break;
                }
            }
            // With no voice free, a higher note takes over the lowest one sounding. If 60 and 64
            // sound, a 67 replaces the 60, while another 60 is left out and counted.
            if (voice < 0) {
                int lowest = 0;
                for (int v = 1; v < voiceCount; ++v) {
                    if (notes.at(voices[v]).note < notes.at(voices[lowest]).note) {
                        lowest = v;
                    }
                }
                if (notes.at(voices[lowest]).note < notes.at(e.index).note) {
                    voice = lowest;
                } else {
                    ++left;
                    continue;
                }
            }
            voices[voice] = e.index;
        } else {
            for (int v = 0; v < voiceCount; ++v) {
                if (voices[v] == e.index) {
                    voice = v;
                    break;
                }
            }
            // This note was left out or lost its voice. Its time is not dropped: reference stays
            // put, so the next step's delay includes it.
            if (voice < 0) {
                continue;
            }
            if (e.kind == 0) {
                voices[voice] = -1;
            }
        }
        ToneStep s;
        s.delayS = (e.timeMs - reference) / 1000.0;
        s.channel = voice;
        s.freqHz = e.freqHz;
        s.volts = e.freqHz > 0.0 ? volumeRule(e.freqHz, resistance, inductance, currentA, maxVolts) : 0.0;
        steps.append(s);
        reference = e.timeMs;
    }
    if (leftOut) {
        *leftOut = left;
    }

    bool sounding[4] = {false, false, false, false};
    int widest = 0;
    for (const ToneStep &s : steps) {
        sounding[s.channel] = s.freqHz > 0.0;
        widest = std::max(widest, int(sounding[0]) + int(sounding[1]) + int(sounding[2]) + int(sounding[3]));
    }
    // The widest moment sets the share for the whole tune: 6 A with three voices gives 2 A each,
    // even where one plays alone. maxVolts still caps each voice separately.
    if (widest > 1) {
        for (ToneStep &s : steps) {
            if (s.freqHz > 0.0) {
                s.volts = volumeRule(s.freqHz, resistance, inductance, currentA / widest, maxVolts);
            }
        }
    }
    return steps;
}
