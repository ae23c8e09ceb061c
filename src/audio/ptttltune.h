#pragma once

#include "midinote.h"

#include <QtCore/QList>
#include <QtCore/QString>

// Whether the tone player reads a typed tune as PTTTL rather than RTTTL.
bool looksLikePtttl(const QString &text);

// Reads a PTTTL tune into timed notes, one channel per track. Any defect
// gives an empty list and one message in *error.
QList<MidiNote> parsePtttlTune(const QString &text, QString *error = nullptr, QString *name = nullptr,
                               int *channelCount = nullptr, bool *hasVibrato = nullptr);
