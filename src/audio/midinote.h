#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>

// One timed note of a several-voice tune (a MIDI file or a PTTTL text).
struct MidiNote
{
    double startMs = 0.0;
    double endMs = 0.0;
    int note = 0;
    int channel = 0;
    int velocity = 0;
    int track = 0;
    int program = -1;
    double vibratoHz = 0.0;
    double vibratoDepthHz = 0.0;
};

double midiNoteFrequency(int note);

// Reads a standard MIDI file of format 0 or 1 into its notes, ordered by
// start and then note, leaving out the drum channel. Any defect gives an
// empty list and one message in *error.
QList<MidiNote> parseMidiFile(const QByteArray &data, QString *error = nullptr, QStringList *trackNames = nullptr);

// Orders notes by start, then note number, as every tune list is kept.
void sortMidiNotes(QList<MidiNote> &notes);
