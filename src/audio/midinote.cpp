/*
 * Turns the bytes of a MIDI file into notes with start and end times in milliseconds. A first pass
 * walks the track chunks through TrackReader and collects tempo, program and note events of all
 * tracks in one list, stamped with ticks. Sorting that list by tick lets the second pass run a
 * single clock over all tracks, apply tempo changes where they fall and pair note starts with
 * their ends. A defect found on the way leaves through failMidi, which returns an empty list in
 * place of what was gathered.
 */
#include "midinote.h"

#include <QtCore/QCoreApplication>

#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>

namespace {

QString trMidi(const char *text)
{
    return QCoreApplication::translate("QObject", text);
}

enum Kind {
    Tempo = 0,
    NoteOn = 1,
    NoteOff = 2,
    Program = 3
};

// The meaning of the data fields depends on kind: data1 is a note or a program number, data2 a
// velocity, and tempo the microseconds per quarter note. sequence counts on across tracks and
// settles the order of events on one tick.
struct MidiEvent
{
    quint64 tick = 0;
    int sequence = 0;
    int kind = 0;
    int channel = 0;
    int data1 = 0;
    int data2 = 0;
    int tempo = 0;
    int track = 0;
};

// The casts to quint8 stop a negative char from spreading its sign bits. The caller has to make
// sure that four bytes exist from p on.
quint32 be32(const QByteArray &d, qsizetype p)
{
    return quint32(quint8(d[p])) << 24 | quint32(quint8(d[p + 1])) << 16 | quint32(quint8(d[p + 2])) << 8
        | quint32(quint8(d[p + 3]));
}

quint16 be16(const QByteArray &d, qsizetype p)
{
    return quint16(quint8(d[p]) << 8 | quint8(d[p + 1]));
}

// Reads one track's bytes [pos, end); every read is checked against end.
class TrackReader
{
public:
    TrackReader(const QByteArray &data, qsizetype pos, qsizetype end)
        : mData(data)
        , mPos(pos)
        , mEnd(end)
    {
    }

    bool atEnd() const { return mPos >= mEnd; }
    bool cut() const { return mCut; }
    qsizetype pos() const { return mPos; }
    void setPos(qsizetype pos) { mPos = pos; }

    // -1 (and cut short) when no byte is left.
    int byte()
    {
        if (mPos >= mEnd) {
            mCut = true;
            return -1;
        }
        return quint8(mData[mPos++]);
    }

    // Joins seven bits per byte while the high bit is set, so 0x81 0x48 gives 1 * 128 + 72 = 200.
    // A fourth byte that still asks for more marks the track as cut. Since 0 is also a valid
    // value, callers must ask cut() after the call.
    quint32 vlq()
    {
        quint32 value = 0;
        for (int i = 0; i < 4; ++i) {
            const int b = byte();
            if (b < 0) {
                return 0;
            }
            value = (value << 7) | quint32(b & 0x7F);
            if (!(b & 0x80)) {
                return value;
            }
        }
        mCut = true;
        return 0;
    }

    void markCut() { mCut = true; }

private:
    // Held by reference, so the byte array has to outlive the reader.
    const QByteArray &mData;
    qsizetype mPos;
    qsizetype mEnd;
    bool mCut = false;
};

QList<MidiNote> failMidi(QString *error, const QString &message)
{
    if (error) {
        *error = message;
    }
    return {};
}

} // namespace

// Equal temperament around note 69 at 440 Hz; twelve notes up doubles it, so note 81 gives 880 Hz.
double midiNoteFrequency(int note)
{
    return 440.0 * std::pow(2.0, (note - 69) / 12.0);
}

void sortMidiNotes(QList<MidiNote> &notes)
{
    std::stable_sort(notes.begin(), notes.end(), [](const MidiNote &a, const MidiNote &b) {
        return a.startMs < b.startMs || (a.startMs == b.startMs && a.note < b.note);
    });
}

QList<MidiNote> parseMidiFile(const QByteArray &data, QString *error, QStringList *trackNames)
{
    if (trackNames) {
        trackNames->clear();
    }
    if (data.size() < 4 || !data.startsWith("MThd")) {
        return failMidi(error, trMidi("Not a MIDI file: it does not start with MThd."));
    }
    if (data.size() < 14 || be32(data, 4) < 6) {
        return failMidi(error, trMidi("The MIDI header is cut short."));
    }
    const quint32 headerLength = be32(data, 4);
    const int format = be16(data, 8);
    const int trackCount = be16(data, 10);
    const int division = be16(data, 12);
    if (format > 1) {
        return failMidi(error,
                        trMidi("MIDI format %1 holds separate songs; only formats 0 and 1 are read.").arg(format));
    }
    if (division & 0x8000) {
        return failMidi(error, trMidi("This MIDI file is timed in SMPTE frames, which is not read."));
    }
    // The tick length below divides by this value.
    if (division == 0) {
        return failMidi(error, trMidi("The MIDI file has 0 ticks per quarter note."));
    }

    QList<MidiEvent> events;
    int sequence = 0;
    // 64-bit positions: a header or chunk length near 4 GiB must not wrap.
    qint64 p = 8 + qint64(headerLength);
    for (int n = 0; n < trackCount; ++n) {
        if (p + 8 > data.size() || data.mid(p, 4) != "MTrk") {
            return failMidi(error, trMidi("Track %1 of %2 is missing.").arg(n + 1).arg(trackCount));
        }
        const qint64 length = be32(data, p + 4);
        const qint64 end = p + 8 + length;
        if (end > data.size()) {
            return failMidi(error, trMidi("Track %1 runs past the end of the file.").arg(n + 1));
        }
        TrackReader r(data, p + 8, end);
        quint64 tick = 0;
        int status = 0;
        QString name;
        bool named = false;
        while (!r.cut() && !r.atEnd()) {
            tick += r.vlq();
            if (r.cut()) {
                break;
            }
            const int first = r.byte();
            if (first < 0) {
                if (!status) {
                    return failMidi(error, trMidi("Track %1 has data before any status byte.").arg(n + 1));
                }
                break;
            }
            if (first == 0xF0 || first == 0xF7) {
                const quint32 skip = r.vlq();
                if (r.cut()) {
                    break;
                }
                if (qint64(skip) > end - r.pos()) {
                    break;
                }
                r.setPos(r.pos() + skip);
                continue;
            }
            if (first == 0xFF) {
                const int type = r.byte();
                const quint32 len = r.vlq();
                if (r.cut()) {
                    break;
                }
                if (qint64(len) > end - r.pos()) {
                    // A length running past the track ends its events quietly,
                    // but a tempo whose bytes are missing is a cut track.
                    if (type == 0x51 && len == 3) {
                        r.markCut();
                    }
                    break;
                }
                const qsizetype payload = r.pos();
                if (type == 0x51 && len == 3) {
                    MidiEvent e;
                    e.tick = tick;
                    e.sequence = sequence++;
                    e.kind = Tempo;
                    // The three bytes 07 A1 20 make 500000 microseconds, which is 120 beats a
                    // minute.
                    e.tempo = int(quint32(quint8(data[payload])) << 16 | quint32(quint8(data[payload + 1])) << 8
                                  | quint32(quint8(data[payload + 2])));
                    e.track = n;
                    events.append(e);
                } else if (type == 0x03 && !named) {
                    name = QString::fromLatin1(data.mid(payload, len)).trimmed();
                    // A blank name does not count, so a later name event can still fill it.
                    named = !name.isEmpty();
                } else if (type == 0x2F) {
                    break;
                }
                r.setPos(payload + len);
                continue;
            }
            int data1 = 0;
            if (first & 0x80) {
                status = first;
                data1 = r.byte();
                if (data1 < 0) {
                    break;
                }
            } else {
                if (!status) {
                    return failMidi(error, trMidi("Track %1 has data before any status byte.").arg(n + 1));
                }
                // Running status: a data byte in the place of a status byte repeats the last
                // status.
                data1 = first;
            }
            const int high = status & 0xF0;
            // Channel pressure carries one data byte; reading a second would shift the rest of the
            // track.
            if (high == 0xD0) {
                continue;
            }
            if (high == 0xC0) {
                MidiEvent e;
                e.tick = tick;
                e.sequence = sequence++;
                e.kind = Program;
                e.channel = status & 0x0F;
                e.data1 = data1 & 0x7F;
                e.track = n;
                events.append(e);
                continue;
            }
            const int data2 = r.byte();
            if (data2 < 0) {
                break;
            }
            if (high == 0x90 || high == 0x80) {
                MidiEvent e;
                e.tick = tick;
                e.sequence = sequence++;
                // A note on with velocity 0 is a note off by the MIDI standard.
                e.kind = (high == 0x90 && data2 != 0) ? NoteOn : NoteOff;
                e.channel = status & 0x0F;
                e.data1 = data1;
                e.data2 = e.kind == NoteOn ? data2 : 0;
                e.track = n;
                events.append(e);
            }
        }
        if (r.cut()) {
            return failMidi(error, trMidi("Track %1 is cut short.").arg(n + 1));
        }
        // Appended even when empty, so that the list index stays the track number.
        if (trackNames) {
            trackNames->append(name);
        }
        p = end;
    }

    // Events on the same tick keep file order, so a program change read before a note on that tick
    // applies to it.
    std::stable_sort(events.begin(), events.end(), [](const MidiEvent &a, const MidiEvent &b) {
        return a.tick < b.tick || (a.tick == b.tick && a.sequence < b.sequence);
    });

    QList<MidiNote> notes;
    int programs[16];
    // -1 means no program change on this channel yet; the sixteen channels are shared by all
    // tracks.
    std::fill(std::begin(programs), std::end(programs), -1);
    std::map<std::tuple<int, int, int>, MidiNote> open;
    double timeMs = 0.0;
    // Until a tempo event comes, a quarter note lasts 500 ms; with 480 ticks per quarter a tick is
    // about 1.04 ms.
    double msPerTick = 500.0 / division;
    quint64 lastTick = 0;
    for (const MidiEvent &e : events) {
        // Adds the span since the last event at the tempo in force, before this event can change
        // it.
        timeMs += double(e.tick - lastTick) * msPerTick;
        lastTick = e.tick;
        if (e.kind == Tempo) {
            msPerTick = e.tempo / 1000.0 / division;
            continue;
        }
        if (e.kind == Program) {
            programs[e.channel] = e.data1;
            continue;
        }
        // Channels count from 0 here, so 9 is the General MIDI drum channel 10.
        if (e.channel == 9) {
            continue;
        }
        const auto key = std::make_tuple(e.track, e.channel, e.data1);
        const auto it = open.find(key);
        // A note end and a repeated note on both close the sounding note. One of zero length is
        // dropped, and a note that gets no end stays in the map and is not returned.
        if (it != open.end()) {
            if (timeMs > it->second.startMs) {
                it->second.endMs = timeMs;
                notes.append(it->second);
            }
            open.erase(it);
        }
        if (e.kind == NoteOn) {
            MidiNote note;
            note.startMs = timeMs;
            note.endMs = timeMs;
            note.note = e.data1;
            note.channel = e.channel;
            note.velocity = e.data2;
            note.track = e.track;
            note.program = programs[e.channel];
            open.emplace(key, note);
        }
    }

    sortMidiNotes(notes);
    if (notes.isEmpty()) {
        return failMidi(error, trMidi("The MIDI file has no notes outside the drum channel."));
    }
    return notes;
}
