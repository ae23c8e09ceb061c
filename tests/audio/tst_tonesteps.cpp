/*
 * Checks the path from a list of notes to the text that plays them on the motor. Notes become
 * steps, each a wait since the step before, a channel, a frequency and a voltage; steps are packed
 * into timed chunks, and chunks are written into the tune file. The rendering tests drive one
 * small test motor and mostly compare a one-line text form of the steps. The tests keep no state
 * between them, so each can run alone.
 */
#include "ptttltune.h"
#include "tonechunk.h"
#include "tonenote.h"
#include "tonestep.h"

#include <QtTest/QTest>

#include <cmath>

// Tone rendering, the volume rule, chunk packing and the tune file.
class TstToneSteps : public QObject
{
    Q_OBJECT

private slots:
    void volumeRule();
    void oneVoice();
    void voices_data();
    void voices();
    void currentShared();
    void vibrato();
    void vibratoBoundedForHugeTunes();
    void chunks();
    void chunkLimits();
    void tuneFile();
};

namespace {

// Ohms and henries. Voltage is current times sqrt(R^2 + (2*pi*f*L)^2), so the literal voltages
// expected in oneVoice() depend on both constants.
constexpr double kR = 0.015;
constexpr double kL = 0.00001;

MidiNote note(double start, double end, int key, double vibratoHz = 0, double depth = 0)
{
    MidiNote n;
    n.startMs = start;
    n.endMs = end;
    n.note = key;
    n.vibratoHz = vibratoHz;
    n.vibratoDepthHz = depth;
    return n;
}

// "delay ms/channel/freq" per step.
QString describe(const QList<ToneStep> &steps)
{
    QStringList out;
    for (const ToneStep &s : steps) {
        // Rounding to whole milliseconds and hertz keeps binary fractions from upsetting the text
        // comparison. Volts are left out and checked separately.
        out << QStringLiteral("%1/%2/%3").arg(qRound(s.delayS * 1000)).arg(s.channel).arg(qRound(s.freqHz));
    }
    return out.join(QLatin1Char(' '));
}

} // namespace

void TstToneSteps::volumeRule()
{
    // 2*pi*1000*0.00002 is 0.126 ohm; with 0.05 ohm of resistance the impedance is 0.135 ohm, so
    // 10 A needs 1.35 V, under the 8.5 V ceiling. The next call would need over 125 V and gets the
    // ceiling.
    QCOMPARE(QString::number(toneVolts(1000, 0.05, 0.00002, 10, 8.5), 'f', 2), QStringLiteral("1.35"));
    QCOMPARE(toneVolts(1000, 0.5, 0.002, 10, 8.5), 8.5);
    // The message is written only on failure, and a null pointer for it is allowed.
    QString error = QStringLiteral("untouched");
    QVERIFY(checkMotorRl(0.01, 0.00001, &error));
    QCOMPARE(error, QStringLiteral("untouched"));
    QVERIFY(!checkMotorRl(0.0, 0.00001, &error));
    QVERIFY(error.startsWith(QLatin1String("The motor has no measured resistance and inductance")));
    QVERIFY(!checkMotorRl(0.01, -1.0, nullptr));
}

void TstToneSteps::oneVoice()
{
    // No notes still give one silent step, not an empty list.
    const QList<ToneStep> empty = notesToToneSteps({}, kR, kL, 8, 5);
    QCOMPARE(describe(empty), QStringLiteral("0/0/0"));
    QCOMPARE(empty.first().volts, 0.0);

    // At 100 beats a minute an eighth lasts 300 ms and a dotted quarter 900 ms. A delay counts
    // from the previous step, so the rest appears as the 300 ms between the off step and the e.
    const QList<ToneStep> steps = notesToToneSteps(parseRtttl(QStringLiteral("x:d=8,o=5,b=100:c,p,4e.")), kR, kL, 8, 5);
    QCOMPARE(describe(steps), QStringLiteral("0/0/523 300/0/0 300/0/659 900/0/0"));
    // The impedance at 523.25 Hz is 0.0361 ohm, times 8 A.
    QCOMPARE(QString::number(steps.at(0).volts, 'f', 3), QStringLiteral("0.289"));
    QCOMPARE(steps.at(1).volts, 0.0);
    QCOMPARE(QString::number(steps.at(2).volts, 'f', 3), QStringLiteral("0.352"));
    // The ceiling caps; a higher ceiling changes nothing.
    QCOMPARE(notesToToneSteps({{1000.0, 10}}, kR, kL, 8, 0.1).first().volts, 0.1);
    QCOMPARE(notesToToneSteps({{1000.0, 10}}, kR, kL, 8, 24).first().volts, toneVolts(1000, kR, kL, 8, 24));
}

void TstToneSteps::voices_data()
{
    QTest::addColumn<QList<MidiNote>>("notes");
    QTest::addColumn<QString>("steps");
    QTest::addColumn<int>("leftOut");
    const QList<MidiNote> four{note(0, 100, 60), note(0, 100, 62), note(0, 100, 64), note(0, 100, 65)};
    // Key 70 takes channel 0 from key 60, whose own end then yields no off step. A note cut short
    // is not counted as left out.
    QTest::newRow("fifth higher takes the lowest voice")
        << (four + QList<MidiNote>{note(0, 100, 70)})
        << "0/0/262 0/1/294 0/2/330 0/3/349 0/0/466 100/1/0 0/2/0 0/3/0 0/0/0" << 0;
    QTest::newRow("fifth lower is left out") << (four + QList<MidiNote>{note(0, 100, 50)})
                                             << "0/0/262 0/1/294 0/2/330 0/3/349 100/0/0 0/1/0 0/2/0 0/3/0" << 1;
    // The later note is listed first, so rendering must order by time. At 100 ms the off step
    // frees channel 0 before the next note asks for a channel.
    QTest::newRow("off before on at one time")
        << QList<MidiNote>{note(100, 200, 64), note(0, 100, 60)} << "0/0/262 100/0/0 0/0/330 100/0/0" << 0;
    QTest::newRow("leading silence not rendered") << QList<MidiNote>{note(500, 600, 69)} << "0/0/440 100/0/0" << 0;
}

void TstToneSteps::voices()
{
    QFETCH(QList<MidiNote>, notes);
    QFETCH(QString, steps);
    QFETCH(int, leftOut);
    // -1 cannot be a count, so the rows that expect 0 also show that the value is written.
    int left = -1;
    QCOMPARE(describe(midiToToneSteps(notes, kR, kL, 8, 5, 4, &left)), steps);
    QCOMPARE(left, leftOut);
}

void TstToneSteps::currentShared()
{
    // The 8 A are divided by the largest number of notes sounding at once, here 2, from the first
    // step on, although the second note starts only at 50 ms.
    const QList<ToneStep> two = midiToToneSteps({note(0, 100, 69), note(50, 150, 81)}, kR, kL, 8, 24, 4);
    QCOMPARE(two.first().volts, toneVolts(440, kR, kL, 4, 24));
    const QList<ToneStep> apart = midiToToneSteps({note(0, 100, 69), note(100, 150, 81)}, kR, kL, 8, 24, 4);
    QCOMPARE(apart.first().volts, toneVolts(440, kR, kL, 8, 24));
    // One voice asked for: the second note cuts the first.
    int left = 0;
    QCOMPARE(describe(midiToToneSteps({note(0, 100, 69), note(50, 150, 81)}, kR, kL, 8, 24, 0, &left)),
             QStringLiteral("0/0/440 50/0/880 100/0/0"));
}

void TstToneSteps::vibrato()
{
    // 5 Hz: one pitch change every 40 ms while t < end - 20 ms.
    const QList<ToneStep> steps = midiToToneSteps({note(0, 200, 69, 5, 20)}, kR, kL, 8, 5, 4);
    // The changes fall at 40, 80, 120 and 160 ms; the on and off steps make six.
    QCOMPARE(steps.size(), 2 + 4);
    QCOMPARE(QString::number(steps.at(1).freqHz, 'f', 2),
             QString::number(440 + 20 * std::sin(2 * M_PI * 5 * 0.04), 'f', 2));
    // A rate above 10 Hz counts as 10 Hz: steps of 12.5 ms are held at 40.
    QCOMPARE(midiToToneSteps({note(0, 200, 69, 50, 20)}, kR, kL, 8, 5, 4).size(), 6);
    // A swing below 1 Hz is held there.
    for (const ToneStep &s : midiToToneSteps({note(0, 400, 20, 2, 500)}, kR, kL, 8, 5, 4)) {
        // Key 20 is about 26 Hz, so a swing of 500 Hz would go far below zero. The 0 let through
        // here is the off step.
        QVERIFY(s.freqHz == 0.0 || s.freqHz >= 1.0);
    }
    // No rate or no depth: on and off only; a note under one and a half steps
    // has no pitch change.
    QCOMPARE(midiToToneSteps({note(0, 200, 69, 0, 20)}, kR, kL, 8, 5, 4).size(), 2);
    QCOMPARE(midiToToneSteps({note(0, 200, 69, 5, 0)}, kR, kL, 8, 5, 4).size(), 2);
    // The first change would come at 40 ms, which is not before 59 - 20 = 39 ms.
    QCOMPARE(midiToToneSteps({note(0, 59, 69, 5, 20)}, kR, kL, 8, 5, 4).size(), 2);
}

void TstToneSteps::vibratoBoundedForHugeTunes()
{
    // About 100 KB of dotted whole notes with vibrato at 1 beat a minute:
    // six minutes a note, days of vibrato at the finest step.
    QString text = QStringLiteral("x:b=1:");
    // Six characters a note give 16667 notes, and 360 s at 40 ms a step would mean about 9000
    // pitch changes for each.
    while (text.size() < 100000) {
        text += QStringLiteral("1c4.v,");
    }
    text += QStringLiteral("1c4.v;");
    QString error;
    const QList<MidiNote> notes = parsePtttlTune(text, &error);
    QVERIFY2(notes.size() > 16000, qPrintable(error));
    const QList<ToneStep> steps = midiToToneSteps(notes, kR, kL, 8, 5, 4);
    // Every note must keep its on and off steps; only pitch changes draw on the kMaxVibratoEvents
    // budget, with room for one more per note.
    QVERIFY(steps.size() >= 2 * notes.size());
    QVERIFY(steps.size() <= 2 * notes.size() + qsizetype(kMaxVibratoEvents) + notes.size());
}

void TstToneSteps::chunks()
{
    ToneStep a;
    a.delayS = 0.25;
    a.channel = 1;
    a.freqHz = 440;
    a.volts = 1.5;
    const QList<ToneChunk> one = toneChunkScripts({a, ToneStep()}, 380, 2.0);
    QCOMPARE(one.size(), 1);
    // Four integers per step: milliseconds, channel, tenths of a hertz, millivolts.
    QCOMPARE(one.first().expression, QStringLiteral("(send fwk-tone-pid '(fwk-tone-chunk (250 1 4400 1500 0 0 0 0)))"));
    QCOMPARE(one.first().startS, 0.0);
    QCOMPARE(one.first().durationS, 0.25);

    ToneStep half;
    half.delayS = 0.0025;
    half.freqHz = -0.25;
    half.volts = 0.0025;
    // 2.5 ms, -2.5 tenths of a hertz and 2.5 mV: halves round away from zero.
    QCOMPARE(toneChunkScripts({half}, 380, 2.0).first().expression,
             QStringLiteral("(send fwk-tone-pid '(fwk-tone-chunk (3 0 -3 3)))"));
    QVERIFY(toneChunkScripts({}, 380, 2.0).isEmpty());
}

void TstToneSteps::chunkLimits()
{
    ToneStep slow;
    slow.delayS = 1.5;
    slow.freqHz = 440;
    slow.volts = 1;
    // Two of these steps would last 3 s, over the 2 s limit, so each gets its own chunk, starting
    // where the previous one ends.
    const QList<ToneChunk> apart = toneChunkScripts({slow, slow, slow}, 380, 2.0);
    QCOMPARE(apart.size(), 3);
    QCOMPARE(apart.at(1).startS, 1.5);
    QCOMPARE(apart.at(2).startS, 3.0);

    ToneStep quick;
    quick.delayS = 0.001;
    quick.channel = 3;
    quick.freqHz = 12345.6;
    quick.volts = 4.321;
    const QList<ToneChunk> many = toneChunkScripts(QList<ToneStep>(200, quick), 380, 2.0);
    QVERIFY(many.size() > 1);
    double total = 0;
    for (const ToneChunk &c : many) {
        // The limit covers the whole expression, wrapper included, not just the numbers.
        QVERIFY(c.expression.size() <= 380);
        QCOMPARE(c.startS, total);
        total += c.durationS;
    }
    // One item longer than the limit still forms a chunk of its own.
    QCOMPARE(toneChunkScripts({quick, quick}, 10, 2.0).size(), 2);
}

void TstToneSteps::tuneFile()
{
    const QStringList lines = tuneFileContents({}, {}).split(QLatin1Char('\n'));
    // Five lines, plus the empty piece after the final newline.
    QCOMPARE(lines.size(), 6);
    QCOMPARE(lines.at(0), QStringLiteral("fwktune 1"));
    QCOMPARE(lines.at(1), QStringLiteral("H (progn (def fwk-tone-gen 0) (foc-play-stop))"));
    QVERIFY(lines.at(2).startsWith(QLatin1String("S (defun fwk-tone-run ")));
    QCOMPARE(lines.at(4),
             QStringLiteral("S (progn (def fwk-tone-gen %G) (def fwk-tone-pid (spawn fwk-tone-loop %G)))"));
    QCOMPARE(lines.at(5), QString());

    const QString text = tuneFileContents({QStringLiteral("a\nb\r\nc\u2028d"), QStringLiteral("%2")},
                                          {{QStringLiteral("(x)"), 1.2345, 0.5}});
    // Each line-break character becomes one space, so \r\n leaves two, and a comment cannot spill
    // onto a line of its own. The %2 must come through as plain text, not as an arg() marker.
    QVERIFY(text.contains(QLatin1String("\n# a b  c d\n# %2\n")));
    // The start time is written in whole milliseconds: 1.2345 s becomes 1235.
    QVERIFY(text.endsWith(QLatin1String("\nC 1235 (x)\n")));
    QCOMPARE(toneLoopScript(42).at(2),
             QStringLiteral("(progn (def fwk-tone-gen 42) (def fwk-tone-pid (spawn fwk-tone-loop 42)))"));
}

QTEST_GUILESS_MAIN(TstToneSteps)
#include "tst_tonesteps.moc"
