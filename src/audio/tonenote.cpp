/*
 * Reads an RTTTL ring-tone into a list of pitches and lengths. parseRtttl splits the text at the
 * colons, takes the defaults, then scans each note from left to right in the order duration,
 * letter, sharp, dot, octave, dot. Every part but the letter may be missing. The first defect ends
 * the parse through failWith, and the notes read so far are dropped.
 */
#include "tonenote.h"

#include <QtCore/QCoreApplication>

#include <cmath>

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("QObject", text);
}

bool allowedDivisor(qint64 n)
{
    return n == 1 || n == 2 || n == 4 || n == 8 || n == 16 || n == 32;
}

QList<ToneNote> failWith(QString *error, const QString &message)
{
    if (error) {
        *error = message;
    }
    return {};
}

} // namespace

QList<ToneNote> parseRtttl(const QString &text, QString *error, QString *name)
{
    const QStringList sections = text.trimmed().split(QLatin1Char(':'), Qt::KeepEmptyParts);
    if (sections.size() != 3) {
        return failWith(error,
                        tr("RTTTL has three sections separated by ':' -- name, defaults and notes; "
                           "this has %1.")
                            .arg(sections.size()));
    }
    if (name) {
        *name = sections.at(0).trimmed();
    }

    // An empty defaults section keeps these values: a quarter note then lasts 240000 / 63 / 4,
    // about 952 ms.
    int divisor = 4;
    int octave = 6;
    int bpm = 63;
    for (const QString &item : sections.at(1).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QString s = item.trimmed().toLower();
        const int eq = s.indexOf(QLatin1Char('='));
        bool ok = false;
        // A missing key, as in "=4", or a number that does not fit an int leaves ok false, and the
        // item is rejected.
        const int value = eq > 0 ? s.mid(eq + 1).trimmed().toInt(&ok, 10) : 0;
        if (eq <= 0 || !ok) {
            return failWith(error, tr("Default '%1' is not key=number.").arg(s));
        }
        const QString key = s.left(eq).trimmed();
        if (key == QLatin1String("d") && allowedDivisor(value)) {
            divisor = value;
        } else if (key == QLatin1String("o") && value >= 3 && value <= 8) {
            octave = value;
        } else if (key == QLatin1String("b") && value >= 10 && value <= 900) {
            bpm = value;
        } else {
            return failWith(error, tr("Default '%1' is not one RTTTL allows.").arg(s));
        }
    }

    const double wholeMs = 240000.0 / bpm;
    QList<ToneNote> notes;
    for (const QString &item : sections.at(2).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QString s = item.trimmed().toLower();
        int pos = 0;
        // The digit count is unbounded, so the value saturates rather than
        // wrapping into an allowed divisor.
        qint64 n = 0;
        while (pos < s.size() && s.at(pos).isDigit()) {
            n = qMin<qint64>(n * 10 + s.at(pos).digitValue(), 1000000000);
            ++pos;
        }
        // A written 0 is treated like a missing duration and takes the default, while 3 or 64 is
        // rejected.
        if (n > 32 || (n != 0 && !allowedDivisor(n))) {
            return failWith(error, tr("Note '%1' has duration %2; RTTTL allows 1, 2, 4, 8, 16 and 32.").arg(s).arg(n));
        }
        const int div = n == 0 ? divisor : int(n);
        if (pos >= s.size()) {
            return failWith(error, tr("Note '%1' has no letter.").arg(s));
        }
        const QChar letter = s.at(pos++);
        static const QString letters = QStringLiteral("cdefgabh");
        // Semitones above c, in the order of letters. b and h are the same pitch, and p is absent
        // from letters, which is why a rest is tested apart.
        static const int semitones[] = {0, 2, 4, 5, 7, 9, 11, 11};
        const bool rest = letter == QLatin1Char('p');
        const int li = letters.indexOf(letter);
        if (!rest && li < 0) {
            return failWith(error, tr("Note '%1' is not a-g, h or p.").arg(s));
        }
        int semitone = rest ? 0 : semitones[li];
        if (pos < s.size() && (s.at(pos) == QLatin1Char('#') || s.at(pos) == QLatin1Char('_'))) {
            if (rest) {
                return failWith(error, tr("A rest cannot be sharp: '%1'.").arg(s));
            }
            ++semitone;
            ++pos;
        }
        bool dotted = false;
        if (pos < s.size() && s.at(pos) == QLatin1Char('.')) {
            dotted = true;
            ++pos;
        }
        int noteOctave = octave;
        if (pos < s.size() && s.at(pos).isDigit()) {
            noteOctave = s.at(pos).digitValue();
            ++pos;
        }
        // The dot may stand before or after the octave: "8c.5" and "8c5." read the same.
        if (pos < s.size() && s.at(pos) == QLatin1Char('.')) {
            dotted = true;
            ++pos;
        }
        // The octave is a single digit, so the second 5 of "c55" is left over and rejected here.
        if (pos < s.size()) {
            return failWith(error, tr("Note '%1' has something after it RTTTL does not define.").arg(s));
        }

        ToneNote note;
        if (!rest) {
            if (semitone == 12) {
                semitone = 0;
                ++noteOctave;
            }
            // The exponent counts semitones from a4: 9 + 48 - 57 = 0 gives 440 Hz, and c6 gives 0
            // + 72 - 57 = 15, about 1046.5 Hz. A rest skips this and keeps 0 Hz.
            note.frequencyHz = 440.0 * std::pow(2.0, (semitone + 12.0 * noteOctave - 57.0) / 12.0);
        }
        const double length = wholeMs / div * (dotted ? 1.5 : 1.0);
        // At 120 bpm a dotted eighth is 2000 / 8 * 1.5 = 375 ms. Each note is rounded by itself.
        note.durationMs = int(std::round(length));
        notes.append(note);
    }
    if (notes.isEmpty()) {
        return failWith(error, tr("The tune has no notes."));
    }
    return notes;
}
