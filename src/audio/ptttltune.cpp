/*
 * Turns PTTTL text into timed notes and tells PTTTL from RTTTL. parsePtttlTune takes the lock,
 * puts the text in the shared buffer and lets the reader pull characters through readByte and
 * seekTo. Each channel then runs on its own clock from 0 ms, and the notes of all channels end up
 * in one sorted list. A defect throws away the notes gathered so far and gives one message through
 * failTune.
 */
#include "ptttltune.h"

#include "ptttlreader.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QMutex>
#include <QtCore/QMutexLocker>
#include <QtCore/QRegularExpression>

#include <cmath>
#include <cstring>
#include <memory>

namespace {

// The reader's callbacks take no context, so the text being read lives here;
// the lock lets one parse at a time use it.
QByteArray ptttlInputText;
qsizetype ptttlInputOffset = 0;
QMutex ptttlParseLock;

int readByte(char *out)
{
    if (ptttlInputOffset >= ptttlInputText.size()) {
        return 1;
    }
    *out = ptttlInputText.at(ptttlInputOffset++);
    return 0;
}

int seekTo(uint32_t offset)
{
    // An offset equal to the size is accepted: for 10 bytes, seekTo(10) succeeds and the next read
    // reports the end, while seekTo(11) returns 1 and leaves the offset alone.
    if (qsizetype(offset) > ptttlInputText.size()) {
        return 1;
    }
    ptttlInputOffset = qsizetype(offset);
    return 0;
}

QString readerError(const PtttlReader &reader)
{
    int32_t line = 0;
    int32_t column = 0;
    const char *message = ptttlLastError(&reader, &line, &column);
    return QCoreApplication::translate("QObject", "PTTTL, line %1, column %2: %3")
        .arg(QString::number(line), QString::number(column),
             message ? QString::fromUtf8(message) : QStringLiteral("not readable"));
}

QList<MidiNote> failTune(QString *error, const QString &message)
{
    if (error) {
        *error = message;
    }
    return {};
}

} // namespace

bool looksLikePtttl(const QString &text)
{
    const qsizetype first = text.indexOf(QLatin1Char(':'));
    if (first < 0) {
        return false;
    }
    const qsizetype second = text.indexOf(QLatin1Char(':'), first + 1);
    if (second < 0) {
        return false;
    }
    const QString notes = text.mid(second + 1);
    if (notes.contains(QLatin1Char('|')) || notes.contains(QLatin1Char(';'))) {
        return true;
    }
    // A tune with one track and no ';' still counts as PTTTL if its defaults set f or v:
    // "a:b=120,f=7,v=10:c" matches, "a:d=4,o=5,b=120:c" does not.
    static const QRegularExpression vibratoSetting(QStringLiteral("\\b[fv]\\s*="));
    return vibratoSetting.match(text.mid(first + 1, second - first - 1)).hasMatch();
}

QList<MidiNote> parsePtttlTune(const QString &text, QString *error, QString *name, int *channelCount, bool *hasVibrato)
{
    // Held until return, since the reader calls back into the shared buffer up to the last
    // ptttlNextNote.
    QMutexLocker lock(&ptttlParseLock);
    ptttlInputText = text.toUtf8();
    if (!text.trimmed().endsWith(QLatin1Char(';'))) {
        ptttlInputText.append(';');
    }
    ptttlInputOffset = 0;

    auto reader = std::make_unique<PtttlReader>();
    std::memset(reader.get(), 0, sizeof(PtttlReader));
    const PtttlInput input{readByte, seekTo};
    if (ptttlOpen(reader.get(), &input) != 0) {
        return failTune(error, readerError(*reader));
    }
    if (name) {
        *name = QString::fromUtf8(reader->name).trimmed();
    }
    if (channelCount) {
        *channelCount = int(reader->channelCount);
    }
    if (hasVibrato) {
        *hasVibrato = false;
    }

    // A whole note is four beats of 60000 / bpm ms, so 2000 ms at 120 bpm. Code 2 then gives 2000
    // / 4 = 500 ms, or 750 ms when dotted. A bpm of 0 counts as 1, which keeps the division
    // finite.
    const double wholeMs = 240000.0 / (reader->bpm ? reader->bpm : 1);
    // Every delivered note consumes at least one byte of its channel, so a
    // channel can never give more notes than the text has bytes.
    const qsizetype noteCap = ptttlInputText.size() + 1;
    QList<MidiNote> notes;
    for (unsigned channel = 0; channel < reader->channelCount; ++channel) {
        double t = 0.0;
        for (qsizetype count = 0;; ++count) {
            PtttlNote word{0, 0};
            const int rc = count > noteCap ? -1 : ptttlNextNote(reader.get(), channel, &word);
            if (rc == 1) {
                break;
            }
            if (rc < 0) {
                return failTune(error, readerError(*reader));
            }
            const uint32_t key = word.note & 0x7F;
            const uint32_t code = (word.note >> 7) & 0x7;
            const double length = wholeMs / std::pow(2.0, code) * ((word.note & 0x400) ? 1.5 : 1.0);
            // Key 0 is a rest: it moves the clock and adds no note. The empty-track mark 0x380
            // also has key 0 and takes this path.
            if (key == 0) {
                t += length;
                continue;
            }
            MidiNote n;
            n.startMs = t;
            n.endMs = t + length;
            // Key 1 becomes MIDI note 21, and key 49 becomes 69, the A at 440 Hz.
            n.note = int(key) + 20;
            n.channel = int(channel);
            n.velocity = 100;
            n.track = 0;
            n.program = -1;
            const uint32_t rate = word.vibrato & 0xFFFF;
            const uint32_t depth = word.vibrato >> 16;
            if (rate && depth) {
                n.vibratoHz = rate;
                n.vibratoDepthHz = depth;
                if (hasVibrato) {
                    *hasVibrato = true;
                }
            }
            notes.append(n);
            t = n.endMs;
        }
    }
    // Notes were appended channel by channel, so until this sort the start times fall back at each
    // new channel.
    sortMidiNotes(notes);
    if (notes.isEmpty()) {
        return failTune(error, QCoreApplication::translate("QObject", "The tune has no notes."));
    }
    return notes;
}
