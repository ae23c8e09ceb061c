/*
 * Packs tone steps into short send expressions for a loop that runs on the controller, and writes
 * the same material as a tune file. toneLoopScript defines and starts the loop, toneChunkScripts
 * makes the messages it receives, and toneStopScript ends it. Loop and messages must agree on the
 * names fwk-tone-pid and fwk-tone-chunk and on four whole numbers per step: delay in ms, channel,
 * tenths of a hertz and millivolts.
 */
#include "tonechunk.h"

#include <cmath>

namespace {

const QString kPrefix = QStringLiteral("(send fwk-tone-pid '(fwk-tone-chunk (");
const QString kSuffix = QStringLiteral(")))");

// Half away from zero, as std::round does.
QString scaled(double value)
{
    return QString::number(qint64(std::round(value)));
}

} // namespace

QStringList toneLoopScript(int generation)
{
    const QString g = QString::number(generation);
    // The two functions come before the expression that spawns the loop. A loop goes on while its
    // g equals fwk-tone-gen, so a new generation, or the 0 set by toneStopScript, ends it. After 5
    // s without a chunk it stops the tone and ends by itself.
    return {
        QStringLiteral("(defun fwk-tone-run (g l) (if (or (eq l nil) (not (eq g fwk-tone-gen))) nil (progn "
                       "(sleep (/ (ix l 0) 1000.0)) (if (eq g fwk-tone-gen) (foc-play-tone (ix l 1) (if (> (ix l 2) "
                       "0) (/ (ix l 2) 10.0) 500) (/ (ix l 3) 1000.0))) (fwk-tone-run g (drop l 4)))))"),
        QStringLiteral("(defun fwk-tone-loop (g) (recv-to 5.0 (timeout (if (eq g fwk-tone-gen) (foc-play-stop))) "
                       "((fwk-tone-chunk (? l)) (progn (fwk-tone-run g l) (if (eq g fwk-tone-gen) (fwk-tone-loop "
                       "g))))))"),
        QStringLiteral("(progn (def fwk-tone-gen %1) (def fwk-tone-pid (spawn fwk-tone-loop %1)))").arg(g),
    };
}

QString toneStopScript()
{
    return QStringLiteral("(progn (def fwk-tone-gen 0) (foc-play-stop))");
}

QList<ToneChunk> toneChunkScripts(const QList<ToneStep> &steps, int maxChars, double maxSeconds)
{
    QList<ToneChunk> chunks;
    QString body;
    double total = 0.0;
    double chunkStart = 0.0;
    double chunkSeconds = 0.0;
    const auto close = [&]() {
        if (!body.isEmpty()) {
            chunks.append({kPrefix + body + kSuffix, chunkStart, chunkSeconds});
            body.clear();
        }
    };
    for (const ToneStep &s : steps) {
        // A delay of 0.25 s, then channel 0 at 440 Hz and 1.5 V, becomes "250 0 4400 1500".
        const QString item = QStringLiteral("%1 %2 %3 %4")
                                 .arg(scaled(s.delayS * 1000.0), QString::number(s.channel), scaled(s.freqHz * 10.0),
                                      scaled(s.volts * 1000.0));
        // The 1 is the joining space. With maxSeconds 2.0, delays of 1.0, 0.8 and 0.5 s give one
        // chunk of 1.8 s and a second that starts at 1.8 s. The first step of a chunk is not
        // tested, so an overlong step still gets a chunk of its own.
        if (!body.isEmpty()
            && (body.size() + kPrefix.size() + item.size() + kSuffix.size() + 1 > maxChars
                || chunkSeconds + s.delayS > maxSeconds)) {
            close();
        }
        if (body.isEmpty()) {
            chunkStart = total;
            chunkSeconds = 0.0;
            body = item;
        } else {
            body += QLatin1Char(' ') + item;
        }
        chunkSeconds += s.delayS;
        total += s.delayS;
    }
    close();
    return chunks;
}

QString tuneFileContents(const QStringList &comments, const QList<ToneChunk> &chunks)
{
    QString out = QStringLiteral("fwktune 1\n");
    for (QString comment : comments) {
        // Any line break would end the comment line and start a line the
        // player reads as a command.
        for (QChar &c : comment) {
            if (c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QChar(0x0B) || c == QChar(0x0C)
                || c == QChar(0x85) || c == QChar(0x2028) || c == QChar(0x2029)) {
                c = QLatin1Char(' ');
            }
        }
        out += QStringLiteral("# ") + comment + QLatin1Char('\n');
    }
    out += QStringLiteral("H ") + toneStopScript() + QLatin1Char('\n');
    for (QString line : toneLoopScript(999999937)) {
        // Every use of the generation is written as %G, so the file does not tie the loop to one
        // number.
        out += QStringLiteral("S ") + line.replace(QStringLiteral("999999937"), QStringLiteral("%G"))
            + QLatin1Char('\n');
    }
    for (const ToneChunk &c : chunks) {
        out += QStringLiteral("C %1 %2\n").arg(scaled(c.startS * 1000.0), c.expression);
    }
    return out;
}
