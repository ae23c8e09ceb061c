/*
 * Checks the readers that turn RTTTL text, PTTTL text and MIDI files into notes, and the helpers
 * that choose between the text formats and sum up MIDI parts. Each reader returns a list that is
 * empty on failure, with the reason in an optional error string, so tests come in pairs: one table
 * of good input and one of defects with their exact messages. Good results are flattened to one
 * line of text by the describe() overloads. MIDI input is put together byte by byte from small
 * builders, which lets a test break one length, status or count at a time.
 */
#include "midinote.h"
#include "midipart.h"
#include "ptttltune.h"
#include "tonenote.h"

#include <QtTest/QTest>

// The tune readers against hand-written texts and byte-built MIDI files.
class TstTuneReaders : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs the slots in this order and calls a slot ending in _data first, to supply the
    // rows for the slot of the same name. Renaming one of a pair without the other leaves its
    // QFETCH calls with no data.
    void rtttlReads_data();
    void rtttlReads();
    void rtttlDefects_data();
    void rtttlDefects();
    void ptttlReads_data();
    void ptttlReads();
    void ptttlDefects_data();
    void ptttlDefects();
    void ptttlSeventeenChannels();
    void ptttlCommentsCountLines();
    void looksLikePtttlChoice_data();
    void looksLikePtttlChoice();
    void midiTiming();
    void midiPairing();
    void midiDefects_data();
    void midiDefects();
    void midiProgramsAndNames();
    void partsAndPolyphony();
    void familyNames();
};

namespace {

// "freq:ms" per note, frequencies to two decimals.
QString describe(const QList<ToneNote> &notes)
{
    QStringList out;
    for (const ToneNote &n : notes) {
        // A rest stays in this list as a note of frequency 0, unlike in the MidiNote lists, where
        // it is only a gap in time.
        out << QStringLiteral("%1:%2").arg(n.frequencyHz, 0, 'f', 2).arg(n.durationMs);
    }
    return out.join(QLatin1Char(' '));
}

// "note@start-end/channel" per note.
QString describe(const QList<MidiNote> &notes)
{
    QStringList out;
    for (const MidiNote &n : notes) {
        // arg() prints a double with six significant digits, so 487.80487 appears as 487.805 and
        // 975.60975 as 975.61 in the expected texts.
        out << QStringLiteral("%1@%2-%3/%4").arg(n.note).arg(n.startMs).arg(n.endMs).arg(n.channel);
    }
    return out.join(QLatin1Char(' '));
}

QByteArray be32(quint32 v)
{
    // MIDI stores numbers with the highest byte first, whatever the byte order of the machine
    // running the test.
    QByteArray b;
    b.append(char(v >> 24)).append(char(v >> 16)).append(char(v >> 8)).append(char(v));
    return b;
}

QByteArray be16(quint16 v)
{
    QByteArray b;
    b.append(char(v >> 8)).append(char(v));
    return b;
}

QByteArray header(int format, int tracks, int division)
{
    // The header body is always 6 bytes: format, track count and division. The count is not tied
    // to the tracks appended later, so a test can declare more tracks than it supplies.
    return QByteArray("MThd") + be32(6) + be16(quint16(format)) + be16(quint16(tracks)) + be16(quint16(division));
}

QByteArray track(const QByteArray &events)
{
    // The length comes from the events themselves; tests that need a wrong length build the chunk
    // by hand.
    return QByteArray("MTrk") + be32(quint32(events.size())) + events;
}

QByteArray bytes(std::initializer_list<int> values)
{
    // Taking int lets a list hold values above 127, which would be a narrowing error in a braced
    // list of signed char.
    QByteArray b;
    for (int v : values) {
        b.append(char(v));
    }
    return b;
}

// Delta time 0, then the end-of-track event FF 2F with length 0.
const QByteArray kEnd = bytes({0x00, 0xFF, 0x2F, 0x00});

} // namespace

void TstTuneReaders::rtttlReads_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("notes");
    QTest::addColumn<QString>("name");
    // With no settings the tempo is 63 and the octave 6: a whole note is 240000 / 63 = 3810 ms, an
    // eighth of that 476 ms. A note without a duration is a quarter, 952 ms.
    QTest::newRow("defaults") << "x::8c"
                              << "1046.50:476"
                              << "x";
    QTest::newRow("rest and dotted") << "x:d=8,o=5,b=100:c,p,4e."
                                     << "523.25:300 0.00:300 659.26:900"
                                     << "x";
    QTest::newRow("upper case") << "Tune:D=8,O=5,B=120:C#6"
                                << "1108.73:250"
                                << "Tune";
    // The sharp carries over into the next octave: b#5 sounds as c6, 1046.50 Hz, not as c5.
    QTest::newRow("b sharp is the next c") << "x::8b#5"
                                           << "1046.50:476"
                                           << "x";
    QTest::newRow("h is b") << "x::h5,b5"
                            << "987.77:952 987.77:952"
                            << "x";
    // A dot may stand before or after the octave, but two dots still lengthen only once: 952.4 *
    // 1.5 = 1429 ms.
    QTest::newRow("dotted once, octave 0") << "x::c.5.,c0"
                                           << "523.25:1429 16.35:952"
                                           << "x";
    // The 0 is replaced by the tune's own d=2, giving a half note of 1905 ms, and is not used as a
    // divisor.
    QTest::newRow("divisor 0 takes the default") << "x:d=2:0c"
                                                 << "1046.50:1905"
                                                 << "x";
    // 240000 / 900 / 32 is 8.33 ms, rounded to 8; the shortest note at this tempo must not round
    // to nothing.
    QTest::newRow("fastest note") << "x:b=900:32c"
                                  << "1046.50:8"
                                  << "x";
    // Nothing at all between two commas is skipped, in the defaults and in the notes. A blank
    // there is an error; see the defect rows. The name is trimmed.
    QTest::newRow("empty items skipped") << " n :d=4,,o=5:c,,d"
                                         << "523.25:952 587.33:952"
                                         << "n";
}

void TstTuneReaders::rtttlReads()
{
    QFETCH(QString, text);
    QFETCH(QString, notes);
    QFETCH(QString, name);
    // A successful read must leave the caller's error string alone, so callers cannot count on it
    // being cleared.
    QString error = QStringLiteral("untouched");
    QString readName;
    QCOMPARE(describe(parseRtttl(text, &error, &readName)), notes);
    QCOMPARE(error, QStringLiteral("untouched"));
    QCOMPARE(readName, name);
}

void TstTuneReaders::rtttlDefects_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("message");
    const QString sections
        = QStringLiteral("RTTTL has three sections separated by ':' -- name, defaults and notes; this has %1.");
    QTest::newRow("two sections") << "a:c" << sections.arg(2);
    QTest::newRow("four sections") << "a:b:c:d" << sections.arg(4);
    // Splitting an empty text still gives one piece, hence a count of 1 and not 0.
    QTest::newRow("empty") << "" << sections.arg(1);
    // The third section is present but empty, so this passes the section count and fails later.
    QTest::newRow("no notes") << "tune:d=4,o=5,b=120:"
                              << "The tune has no notes.";
    QTest::newRow("tempo range") << "x:b=5:c"
                                 << "Default 'b=5' is not one RTTTL allows.";
    QTest::newRow("no value") << "x: d :c"
                              << "Default 'd' is not key=number.";
    QTest::newRow("no key") << "x:=4:c"
                            << "Default '=4' is not key=number.";
    // The item holds a space, so it is not skipped as empty; it is trimmed first, and the message
    // quotes an empty string.
    QTest::newRow("blank default") << "x: ,d=4:c"
                                   << "Default '' is not key=number.";
    // The value does not fit in an int and is reported as no number at all, before any check of
    // the tempo range.
    QTest::newRow("too big for int") << "x:b=99999999999:c"
                                     << "Default 'b=99999999999' is not key=number.";
    QTest::newRow("duration 64") << "x::64c"
                                 << "Note '64c' has duration 64; RTTTL allows 1, 2, 4, 8, 16 and 32.";
    QTest::newRow("duration 3") << "x::3c"
                                << "Note '3c' has duration 3; RTTTL allows 1, 2, 4, 8, 16 and 32.";
    // Here the digits are capped at 1000000000 rather than overflowing, so the message shows the
    // cap while the quoted note keeps its full text.
    QTest::newRow("huge duration")
        << "x::99999999999999999999c"
        << "Note '99999999999999999999c' has duration 1000000000; RTTTL allows 1, 2, 4, 8, 16 and 32.";
    QTest::newRow("sharp rest") << "x::p#"
                                << "A rest cannot be sharp: 'p#'.";
    QTest::newRow("no letter") << "x::8"
                               << "Note '8' has no letter.";
    QTest::newRow("blank note") << "x::c, ,d"
                                << "Note '' has no letter.";
    QTest::newRow("bad letter") << "x::8x"
                                << "Note '8x' is not a-g, h or p.";
    // The octave is a single digit, so the 0 is left over.
    QTest::newRow("trailing") << "x::c10"
                              << "Note 'c10' has something after it RTTTL does not define.";
}

void TstTuneReaders::rtttlDefects()
{
    QFETCH(QString, text);
    QString error;
    QVERIFY(parseRtttl(text, &error).isEmpty());
    QFETCH(QString, message);
    QCOMPARE(error, message);
    // A null error pointer is allowed.
    QVERIFY(parseRtttl(text).isEmpty());
}

void TstTuneReaders::ptttlReads_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("notes");
    // An eighth is the default duration: 250 ms at 120 beats a minute. Notes in one track follow
    // each other without a gap, and c4 is key 60.
    QTest::newRow("one channel") << "Song:b=120:c4,e4,g4;"
                                 << "60@0-250/0 64@250-500/0 67@500-750/0";
    QTest::newRow("three channels") << "x:b=60,d=4:c|e|g;"
                                    << "60@0-1000/0 64@0-1000/1 67@0-1000/2";
    // Tracks separated by a bar start together, and each one's position becomes its channel
    // number.
    QTest::newRow("two blocks") << "x:d=4:c|e; d|f;"
                                << "60@0-487.805/0 64@0-487.805/1 62@487.805-975.61/0 65@487.805-975.61/1";
    // The default tempo is 123 and not RTTTL's 63: 60000 / 123 / 2 = 243.902 ms for an eighth.
    QTest::newRow("final ; supplied") << "x::c4|e4"
                                      << "60@0-243.902/0 64@0-243.902/1";
    // The rest makes no note but still moves the clock, so c4 starts at 500 ms.
    QTest::newRow("rest first") << "x:b=120,d=4:p4,c4"
                                << "60@500-1000/0";
    QTest::newRow("e sharp is f") << "x:b=120:e#4,f4"
                                  << "65@0-250/0 65@250-500/0";
    // The first b is the note and the second the flat: key 71 - 1 = 70, a quarter of 500 ms with a
    // dot, 750 ms. In octave 0, a is key 21.
    QTest::newRow("flat, dotted, octave 0") << "x:b=120:4bb4.,a0"
                                            << "70@0-750/0 21@750-1000/0";
    QTest::newRow("empty track is a short rest") << "x:b=120:c4|;"
                                                 << "60@0-250/0";
}

void TstTuneReaders::ptttlReads()
{
    QFETCH(QString, text);
    QString error;
    QFETCH(QString, notes);
    QCOMPARE(describe(parsePtttlTune(text, &error)), notes);
    QVERIFY2(error.isEmpty(), qPrintable(error));
}

void TstTuneReaders::ptttlDefects_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("message");
    // Columns count from 1 and give the place where the reader stopped, which depends on the
    // error. It may be the offending character, the last digit of a number or, at the end of the
    // text, one past the last character.
    const QString at = QStringLiteral("PTTTL, line 1, column %1: %2");
    QTest::newRow("vibrato rate setting")
        << "x:f=70000:c" << at.arg(9).arg("Vibrato frequency too high (maximum is 65,535)");
    QTest::newRow("bpm zero") << "x:b=0:c" << at.arg(5).arg("BPM cannot be zero");
    QTest::newRow("setting after comma") << "x:b=120,:c" << at.arg(9).arg("Expected another option setting");
    QTest::newRow("no equals") << "x:b 120:c" << at.arg(4).arg("Invalid option setting");
    // Setting keys are lower case only, whereas the RTTTL reader takes D, O and B as well.
    QTest::newRow("upper key") << "x:B=120:c" << at.arg(3).arg("Unrecognized option key");
    QTest::newRow("no comma") << "x:b=120 d=4:c"
                              << at.arg(9).arg("Malformed settings section (did you forget a comma?)");
    // A number may have five digits. The error points at the fifth, column 9, once a sixth is
    // seen.
    QTest::newRow("long number") << "x:b=123456:c" << at.arg(9).arg("Integer is too long");
    // a0 passes and c0 does not: octave 0 does not reach down to c.
    QTest::newRow("octave 0") << "x::a0,c0" << at.arg(8).arg("Invalid musical note for octave 0");
    QTest::newRow("octave 9") << "x::c9" << at.arg(4).arg("Invalid octave (must be 0 through 8)");
    QTest::newRow("c flat") << "x::cb4" << at.arg(5).arg("Invalid musical note name");
    // The RTTTL reader accepts b sharp, h and doubled commas; this one refuses all three.
    QTest::newRow("b sharp") << "x::b#4" << at.arg(5).arg("Invalid musical note name");
    QTest::newRow("h") << "x::h4" << at.arg(4).arg("Expecting a musical note name");
    QTest::newRow("two commas") << "x::c,,d" << at.arg(5).arg("Expecting a musical note name (2)");
    QTest::newRow("blank between notes") << "x::c d"
                                         << at.arg(6).arg("Expecting '|', ';', ',', or note vibrato settings");
    // The first block has two channels and the second ends after one. The column is that of the
    // closing semicolon, where the shortage shows.
    QTest::newRow("short later block") << "x::c|e; d;"
                                       << at.arg(10).arg(
                                              "Unexpected end of block (all blocks must have the same channel count)");
    // This message carries no position, since the text is well formed as far as it goes.
    QTest::newRow("no notes") << "x::" << QStringLiteral("The tune has no notes.");
    QTest::newRow("bad duration") << "x::3c" << at.arg(4).arg("Invalid note duration (must be 1, 2, 4, 8, 16 or 32)");
    QTest::newRow("no name end") << "abc" << at.arg(4).arg("Unexpected EOF encountered");
}

void TstTuneReaders::ptttlDefects()
{
    QFETCH(QString, text);
    QString error;
    QVERIFY(parsePtttlTune(text, &error).isEmpty());
    QFETCH(QString, message);
    QCOMPARE(error, message);
}

void TstTuneReaders::ptttlSeventeenChannels()
{
    // Sixteen tracks are the most allowed. The first call checks that the limit itself is
    // accepted, the second that one more fails.
    QStringList tracks(16, QStringLiteral("c"));
    QString error;
    int channels = 0;
    QCOMPARE(parsePtttlTune(QStringLiteral("x::") + tracks.join('|'), &error, nullptr, &channels).size(), 16);
    QCOMPARE(channels, 16);
    tracks << QStringLiteral("c");
    QVERIFY(parsePtttlTune(QStringLiteral("x::") + tracks.join('|'), &error).isEmpty());
    QVERIFY2(error.endsWith(QLatin1String("Exceeded maximum channel count")), qPrintable(error));
}

void TstTuneReaders::ptttlCommentsCountLines()
{
    QString error;
    QString name;
    bool vibrato = true;
    const QList<MidiNote> notes
        = parsePtttlTune(QStringLiteral("/ a tune\nx:b=120:\n/ first block\nc4v,\n d4v5-20; / more\n/ end\ne4v5;"),
                         &error, &name, nullptr, &vibrato);
    QCOMPARE(notes.size(), 3);
    QCOMPARE(name, QStringLiteral("x"));
    // A bare v takes the default rate of 7 Hz and swing of 10 Hz; v5-20 sets both.
    QCOMPARE(notes.at(0).vibratoHz, 7.0);
    QCOMPARE(notes.at(0).vibratoDepthHz, 10.0);
    QCOMPARE(notes.at(1).vibratoHz, 5.0);
    QCOMPARE(notes.at(1).vibratoDepthHz, 20.0);
    // A rate without variance is no vibrato.
    QCOMPARE(notes.at(2).vibratoHz, 0.0);
    QVERIFY(vibrato);

    QVERIFY(parsePtttlTune(QStringLiteral("x::\n/ comment\n\nc4,\nx4"), &error).isEmpty());
    QCOMPARE(error, QStringLiteral("PTTTL, line 5, column 1: Expecting a musical note name"));
}

void TstTuneReaders::looksLikePtttlChoice_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ptttl");
    QTest::newRow("rtttl") << "x:d=4,o=5,b=100:c,d" << false;
    // The key f exists only among the PTTTL settings, so it decides the format even without a bar
    // or semicolon.
    QTest::newRow("vibrato setting") << "x:d=4,f=5,b=100:c,d" << true;
    QTest::newRow("bar") << "x:d=4:c|d" << true;
    QTest::newRow("semicolon") << "x:d=4:c;" << true;
    // Two colons are needed before anything else counts; with one, the bar and semicolon are
    // ignored.
    QTest::newRow("one colon") << "x;|:c" << false;
    // Only a lower-case f counts as the vibrato key, in line with the PTTTL reader, which rejects
    // upper-case keys.
    QTest::newRow("upper F") << "x:F=5:c" << false;
}

void TstTuneReaders::looksLikePtttlChoice()
{
    QFETCH(QString, text);
    QFETCH(bool, ptttl);
    QCOMPARE(looksLikePtttl(text), ptttl);
}

void TstTuneReaders::midiTiming()
{
    // The off comes 0x60 = 96 ticks after the on, which is one quarter note at the division of 96
    // used below.
    const QByteArray note = bytes({0x00, 0x90, 60, 100, 0x60, 0x80, 60, 0});
    // 0x03D090 is 250000 microseconds a quarter, twice as fast as the 500000 that applies when a
    // file sets no tempo.
    const QByteArray tempo = bytes({0x00, 0xFF, 0x51, 0x03, 0x03, 0xD0, 0x90});
    QString error;
    QCOMPARE(describe(parseMidiFile(header(0, 1, 96) + track(note + kEnd), &error)), QStringLiteral("60@0-500/0"));
    QCOMPARE(describe(parseMidiFile(header(0, 1, 96) + track(tempo + note + kEnd), &error)),
             QStringLiteral("60@0-250/0"));
    // A tempo on track 0 applies to other tracks from its own tick on.
    QCOMPARE(describe(parseMidiFile(header(1, 2, 96) + track(tempo + kEnd) + track(note + kEnd), &error)),
             QStringLiteral("60@0-250/0"));
    QVERIFY(error.isEmpty());
    QCOMPARE(midiNoteFrequency(69), 440.0);
    QCOMPARE(QString::number(midiNoteFrequency(60), 'f', 2), QStringLiteral("261.63"));
}

void TstTuneReaders::midiPairing()
{
    // Two note ons for one key, one off: two notes. Running status carries
    // a second note; velocity 0 ends it; a zero-length note is dropped; an
    // off with nothing open is ignored; the drum channel is left out.
    const QByteArray events
        = bytes({0x00, 0x90, 60,   100,  0x30, 60, 90,   0x30, 0x80, 60,   0,    0x00, 0x90, 64,   80,
                 0x00, 67,   70,   0x60, 64,   0,  0x00, 67,   0,    0x00, 0x99, 40,   100,  0x10, 0x89,
                 40,   0,    0x00, 0x80, 50,   0,  0x00, 0x90, 70,   1,    0x00, 0x80, 70,   0});
    QString error;
    // At 96 ticks to 500 ms, the second on for key 60 comes at tick 48, 250 ms, and closes the
    // first note there; the single off at tick 96 closes the second. Keys 64 and 67 then run
    // together to tick 192.
    const QList<MidiNote> notes = parseMidiFile(header(0, 1, 96) + track(events + kEnd), &error);
    QCOMPARE(describe(notes), QStringLiteral("60@0-250/0 60@250-500/0 64@500-1000/0 67@500-1000/0"));
    // The velocity is that of the note's own on event, 90, not the 100 of the note it cut off.
    QCOMPARE(notes.at(1).velocity, 90);
}

void TstTuneReaders::midiDefects_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("message");
    const QByteArray note = track(bytes({0x00, 0x90, 60, 100, 0x60, 0x80, 60, 0}) + kEnd);
    QTest::newRow("not midi") << QByteArray("RIFF....") << "Not a MIDI file: it does not start with MThd.";
    QTest::newRow("tiny") << QByteArray("MTh") << "Not a MIDI file: it does not start with MThd.";
    // The length must be given: the text holds zero bytes, and without it the array would stop at
    // the first one. Ten bytes end the file after the format field.
    QTest::newRow("short header") << QByteArray("MThd\0\0\0\6\0\0", 10) << "The MIDI header is cut short.";
    QTest::newRow("format 2") << header(2, 1, 96) + note
                              << "MIDI format 2 holds separate songs; only formats 0 and 1 are read.";
    // The top bit of the division is set, which marks timing in frames instead of ticks per
    // quarter note.
    QTest::newRow("smpte") << header(0, 1, 0xE250) + note
                           << "This MIDI file is timed in SMPTE frames, which is not read.";
    QTest::newRow("division 0") << header(0, 1, 0) + note << "The MIDI file has 0 ticks per quarter note.";
    QTest::newRow("no tracks") << header(0, 0, 96) << "The MIDI file has no notes outside the drum channel.";
    // This track has no end-of-track event, and that alone is not reported as an error.
    QTest::newRow("drums only") << header(0, 1, 96) + track(bytes({0x00, 0x99, 60, 100, 0x60, 0x89, 60, 0}))
                                << "The MIDI file has no notes outside the drum channel.";
    QTest::newRow("missing track") << header(1, 3, 96) + note + note << "Track 3 of 3 is missing.";
    QTest::newRow("past the end") << header(0, 1, 96) + QByteArray("MTrk") + be32(1000) + bytes({0x00})
                                  << "Track 1 runs past the end of the file.";
    // 0x81 has its high bit set, which promises another byte of the delta time, but the track
    // stops there.
    QTest::newRow("cut vlq") << header(0, 1, 96) + track(bytes({0x00, 0x90, 60, 100, 0x81})) << "Track 1 is cut short.";
    QTest::newRow("cut data byte") << header(0, 1, 96) + track(bytes({0x00, 0x90, 60})) << "Track 1 is cut short.";
    // Running status does not carry over from one track to the next, so track 2 may not open with
    // data bytes although track 1 had a status. Two tracks in a format 0 file are not refused by
    // themselves.
    QTest::newRow("data first") << header(0, 2, 96) + note + track(bytes({0x00, 60, 100}))
                                << "Track 2 has data before any status byte.";
    // Skipping a header of this length must not wrap round in 32 bits and land back inside the
    // file; the reader has to conclude that no track follows.
    QTest::newRow("huge header length") << QByteArray("MThd") + be32(0xFFFFFFF0) + be16(0) + be16(1) + be16(96) + note
                                        << "Track 1 of 1 is missing.";
}

void TstTuneReaders::midiDefects()
{
    QFETCH(QByteArray, file);
    QString error;
    // The caller's list starts with an old entry, to check that names from an earlier read do not
    // survive a failed one.
    QStringList names{QStringLiteral("stale")};
    QVERIFY(parseMidiFile(file, &error, &names).isEmpty());
    QFETCH(QString, message);
    QCOMPARE(error, message);
    QVERIFY(!names.contains(QStringLiteral("stale")));
}

void TstTuneReaders::midiProgramsAndNames()
{
    // Track 0: a name, then a program change on channel 1 at tick 48.
    // Track 1: no name, notes on channel 1 before and after the change.
    const QByteArray t0 = bytes({0x00, 0xFF, 0x03, 0x03, ' ',  ' ',  ' ',  0x00, 0xFF, 0x03, 0x04, ' ',
                                 'L',  'e',  'a',  0x00, 0xFF, 0x03, 0x01, 'X',  0x30, 0xC1, 0x42});
    // The second note starts at tick 0x18 + 0x18 = 48, the very tick of the program change on
    // track 0.
    const QByteArray t1 = bytes({0x00, 0x91, 60, 100, 0x18, 0x81, 60, 0, 0x18, 0x91, 62, 100, 0x30, 0x81, 62, 0});
    QString error;
    QStringList names;
    const QList<MidiNote> notes = parseMidiFile(header(1, 2, 96) + track(t0 + kEnd) + track(t1 + kEnd), &error, &names);
    // The first name that is not blank wins, trimmed: the three spaces are passed over and the
    // later X is ignored. An unnamed track keeps an empty entry, so the list can be indexed by
    // track number.
    QCOMPARE(names, (QStringList{QStringLiteral("Lea"), QString()}));
    QCOMPARE(notes.size(), 2);
    // -1 means no program was set before the note began. The second note gets the new program
    // though both events share a tick, so program changes must be applied before note ons, across
    // tracks.
    QCOMPARE(notes.at(0).program, -1);
    QCOMPARE(notes.at(1).program, 0x42);
    QCOMPARE(notes.at(1).track, 1);
    QCOMPARE(notes.at(1).channel, 1);
}

void TstTuneReaders::partsAndPolyphony()
{
    // All notes share key 60, so overlaps are counted by note and not by distinct key.
    const auto n = [](double s, double e, int track, int channel, int program = -1) {
        MidiNote m;
        m.startMs = s;
        m.endMs = e;
        m.note = 60;
        m.track = track;
        m.channel = channel;
        m.program = program;
        return m;
    };
    const QList<MidiNote> notes{n(0, 100, 1, 0), n(0, 100, 0, 2),      n(50, 150, 0, 2, 5),
                                n(60, 70, 0, 2), n(100, 200, 1, 0, 9), n(300, 400, 0, 3)};
    // A part is one pair of track and channel. The result is ordered by track, then channel, not
    // by first appearance: (0, 2), (0, 3), (1, 0). Only track 0 has a name; a track beyond the end
    // of the list gets an empty one.
    const QList<MidiPart> parts = analyseMidiParts(notes, {QStringLiteral("Lead")});
    QCOMPARE(parts.size(), 3);
    QCOMPARE(parts.at(0).track, 0);
    QCOMPARE(parts.at(0).channel, 2);
    QCOMPARE(parts.at(0).name, QStringLiteral("Lead"));
    // From 60 to 70 ms the notes 0-100, 50-150 and 60-70 all sound.
    QCOMPARE(parts.at(0).polyphony, 3);
    QCOMPARE(parts.at(0).noteCount, 3);
    // The part's second note has program 5, yet the part reports -1, the program of its first
    // note.
    QCOMPARE(parts.at(0).program, -1);
    QCOMPARE(parts.at(1).channel, 3);
    QCOMPARE(parts.at(1).startMs, 300.0);
    QCOMPARE(parts.at(2).track, 1);
    QCOMPARE(parts.at(2).name, QString());
    // Touching notes do not overlap.
    QCOMPARE(parts.at(2).polyphony, 1);
    QCOMPARE(maxPolyphony({}), 0);
    QVERIFY(analyseMidiParts({}, {}).isEmpty());
}

void TstTuneReaders::familyNames()
{
    // Programs count from 0 and fall into families of eight, so 7 is still in the first and 8
    // opens the second.
    QCOMPARE(midiFamilyName(0), QStringLiteral("Piano"));
    QCOMPARE(midiFamilyName(7), QStringLiteral("Piano"));
    QCOMPARE(midiFamilyName(8), QStringLiteral("Chromatic percussion"));
    QCOMPARE(midiFamilyName(127), QStringLiteral("Sound effects"));
    QCOMPARE(midiFamilyName(128), QString());
    // -1, the mark for no program, can be passed straight in and gives an empty name.
    QCOMPARE(midiFamilyName(-1), QString());
}

QTEST_GUILESS_MAIN(TstTuneReaders)
#include "tst_tunereaders.moc"
