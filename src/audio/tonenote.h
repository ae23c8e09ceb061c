#pragma once

#include <QtCore/QList>
#include <QtCore/QString>

// One note of a one-voice tune: its pitch (0 Hz for a rest) and its length.
struct ToneNote
{
    double frequencyHz = 0.0;
    int durationMs = 0;
};

// Reads an RTTTL ring-tone. Any defect gives an empty list and the message of
// the first defect in *error; *name is set once the three sections are found.
QList<ToneNote> parseRtttl(const QString &text, QString *error = nullptr, QString *name = nullptr);
