#pragma once

#include "midinote.h"

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>

// The notes of one track and channel of a MIDI file, summed up for the part
// list; the notes themselves are selected by the (track, channel) pair.
struct MidiPart
{
    int track = 0;
    int channel = 0;
    QString name;
    int program = -1;
    int noteCount = 0;
    int polyphony = 0;
    double startMs = 0.0;
};

QList<MidiPart> analyseMidiParts(const QList<MidiNote> &notes, const QStringList &trackNames);
int maxPolyphony(const QList<MidiNote> &notes);
// The General MIDI family of a program 0..127; empty for anything else.
QString midiFamilyName(int program);
