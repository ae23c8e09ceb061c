/*
 * Sums up a note list by track and channel, and names instrument families. The notes are expected
 * in start order, since the first note of a group stands for the part's start and program.
 */
#include "midipart.h"

#include <QtCore/QCoreApplication>

#include <algorithm>
#include <map>
#include <utility>

QList<MidiPart> analyseMidiParts(const QList<MidiNote> &notes, const QStringList &trackNames)
{
    // The ordered map yields the parts by track, then channel.
    std::map<std::pair<int, int>, QList<MidiNote>> groups;
    for (const MidiNote &n : notes) {
        groups[{n.track, n.channel}].append(n);
    }
    QList<MidiPart> parts;
    for (const auto &[key, group] : groups) {
        MidiPart part;
        part.track = key.first;
        part.channel = key.second;
        // A track without an entry in the names keeps an empty name.
        if (part.track >= 0 && part.track < trackNames.size()) {
            part.name = trackNames.at(part.track);
        }
        part.program = group.first().program;
        part.startMs = group.first().startMs;
        part.noteCount = int(group.size());
        part.polyphony = maxPolyphony(group);
        parts.append(part);
    }
    return parts;
}

// Sweeps over all starts and ends in time order and keeps the highest count of open notes. Notes
// 0-5, 0-10 and 5-10 step 1, 2, 1, 2, 1, 0, so the result is 2; an empty list gives 0.
int maxPolyphony(const QList<MidiNote> &notes)
{
    QList<std::pair<double, int>> steps;
    steps.reserve(notes.size() * 2);
    for (const MidiNote &n : notes) {
        steps.append({n.startMs, +1});
        steps.append({n.endMs, -1});
    }
    // At equal times -1 sorts before +1, so touching notes do not overlap.
    std::sort(steps.begin(), steps.end());
    int running = 0;
    int most = 0;
    for (const auto &s : steps) {
        running += s.second;
        most = std::max(most, running);
    }
    return most;
}

QString midiFamilyName(int program)
{
    static const char *const families[] = {
        QT_TRANSLATE_NOOP("QObject", "Piano"),         QT_TRANSLATE_NOOP("QObject", "Chromatic percussion"),
        QT_TRANSLATE_NOOP("QObject", "Organ"),         QT_TRANSLATE_NOOP("QObject", "Guitar"),
        QT_TRANSLATE_NOOP("QObject", "Bass"),          QT_TRANSLATE_NOOP("QObject", "Strings"),
        QT_TRANSLATE_NOOP("QObject", "Ensemble"),      QT_TRANSLATE_NOOP("QObject", "Brass"),
        QT_TRANSLATE_NOOP("QObject", "Reed"),          QT_TRANSLATE_NOOP("QObject", "Pipe"),
        QT_TRANSLATE_NOOP("QObject", "Synth lead"),    QT_TRANSLATE_NOOP("QObject", "Synth pad"),
        QT_TRANSLATE_NOOP("QObject", "Synth effects"), QT_TRANSLATE_NOOP("QObject", "Ethnic"),
        QT_TRANSLATE_NOOP("QObject", "Percussive"),    QT_TRANSLATE_NOOP("QObject", "Sound effects"),
    };
    // The cast turns a negative program into a large number, so one test covers both ends.
    if (unsigned(program) > 127u) {
        return {};
    }
    return QCoreApplication::translate("QObject", families[program / 8]);
}
