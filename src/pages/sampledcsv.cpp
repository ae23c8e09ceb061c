/*
 * Converts a capture to semicolon-separated text and back. Writing turns the per-sample rates into
 * a running time column, and reading turns the differences between times back into rates. Columns
 * are found by header name when reading, so their order is free; a missing one reads as zero or,
 * for time, as the default rate. Both directions share the phase scale of 250 steps per turn.
 */
#include "sampledcsv.h"

#include <QtCore/QList>
#include <QtCore/QString>

#include <cmath>
#include <cstdio>

namespace {

// Keeps six significant digits: 0.123456789 becomes 0.123457.
QString num(double v)
{
    char buf[64];
    std::snprintf(buf, sizeof(buf), "%g", v);
    return QString::fromLatin1(buf);
}

// A column the header lacks (position -1), a line that is too short and text that is no number all
// give 0.
double csvField(const QStringList &fields, int pos)
{
    if (pos < 0 || pos >= fields.size()) {
        return 0.0;
    }
    bool ok = false;
    const double v = fields.at(pos).trimmed().toDouble(&ok);
    return ok ? v : 0.0;
}

}

double SampledCsv::phaseDegrees(quint8 phase)
{
    return double(phase) / 250.0 * 360.0;
}

quint8 SampledCsv::phaseByte(double degrees)
{
    if (!std::isfinite(degrees)) {
        return 0;
    }
    // Truncate towards zero, then keep the low eight bits, as the file format
    // has always done; the clamp keeps the conversion to int defined.
    const double steps = std::trunc(std::clamp(degrees / 360.0 * 250.0, -1e9, 1e9));
    // Negative angles wrap through the mask: -90 degrees gives -62.5 steps, truncated to -62, and
    // so 194; 90 degrees gives 62.
    return quint8(int(steps) & 0xFF);
}

QByteArray SampledCsv::write(const SampledCapture &c)
{
    QString out = QStringLiteral("T;I1;I2;I3;V1;V2;V3;I_tot;V_zero;Phase\n");
    QVector<double> t;
    double now = 0.0;
    // A sample's time is the sum of the intervals before it: two rates of 10000 give 0 and 0.0001.
    for (double f : c.sampleFreq) {
        t.append(now);
        now += 1.0 / f;
    }
    // curr1 sets the number of rows; shorter buffers are padded with zeros.
    const qsizetype n = c.curr1.size();
    auto at = [](const QVector<double> &v, qsizetype i) { return i < v.size() ? v.at(i) : 0.0; };
    for (qsizetype i = 0; i < n; ++i) {
        const double values[] = {at(t, i),       c.curr1.at(i),
                                 at(c.curr2, i), at(c.curr3, i),
                                 at(c.volt1, i), at(c.volt2, i),
                                 at(c.volt3, i), at(c.currTot, i),
                                 at(c.vZero, i), phaseDegrees(i < c.phase.size() ? quint8(c.phase.at(i)) : 0)};
        for (double v : values) {
            out += num(v) + QLatin1Char(';');
        }
        if (i + 1 < n) {
            out += QLatin1Char('\n');
        }
    }
    return out.toLatin1();
}

bool SampledCsv::read(const QByteArray &bytes, SampledCapture &c)
{
    QString text = QString::fromLatin1(bytes);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    const QStringList lines = text.split(QLatin1Char('\n'));
    if (lines.isEmpty() || lines.first().trimmed().isEmpty()) {
        return false;
    }

    const QStringList names{"t", "i1", "i2", "i3", "v1", "v2", "v3", "i_tot", "v_zero", "phase"};
    int pos[10];
    std::fill(std::begin(pos), std::end(pos), -1);
    const QStringList header = lines.first().split(QLatin1Char(';'));
    // Names match without regard to case or spaces; unknown columns are skipped, and of duplicates
    // the last wins.
    for (int i = 0; i < header.size(); ++i) {
        QString name = header.at(i).toLower();
        name.remove(QLatin1Char(' '));
        const int col = int(names.indexOf(name));
        if (col >= 0) {
            pos[col] = i;
        }
    }

    c.clear();
    bool haveT = false;
    double tPrev = 0.0;
    // Lines after the header; a final line feed ends the last line and starts
    // no sample.
    qsizetype last = lines.size();
    if (last > 1 && lines.last().isEmpty()) {
        --last;
    }
    for (qsizetype l = 1; l < last; ++l) {
        const QStringList f = lines.at(l).split(QLatin1Char(';'));
        if (pos[0] >= 0 && pos[0] < f.size()) {
            const double v = csvField(f, pos[0]);
            if (haveT) {
                // The interval up to this line is the rate of the previous sample: times 0, 0.0001
                // and 0.0003 give 10000 and 5000. Repeated or backward times get the default.
                const double freq = 1.0 / (v - tPrev);
                c.sampleFreq.append(std::isfinite(freq) && freq > 0.0 ? freq : kDefaultFrequency);
            }
            tPrev = v;
            haveT = true;
        } else {
            c.sampleFreq.append(kDefaultFrequency);
        }
        QVector<double> *targets[] = {&c.curr1, &c.curr2, &c.curr3, &c.volt1, &c.volt2, &c.volt3, &c.currTot, &c.vZero};
        const int cols[] = {1, 2, 3, 4, 5, 6, 7, 8};
        for (int k = 0; k < 8; ++k) {
            targets[k]->append(csvField(f, pos[cols[k]]));
        }
        c.phase.append(char(pos[9] >= 0 && pos[9] < f.size() ? phaseByte(csvField(f, pos[9])) : 0));
        // The file has no status column; a zero keeps this buffer as long as the others.
        c.status.append('\0');
    }
    if (c.sampleFreq.size() < c.curr1.size()) {
        // N times give N - 1 intervals; the last is repeated, and a single
        // timed sample gets the default rate.
        const double f = c.sampleFreq.isEmpty() ? kDefaultFrequency : c.sampleFreq.last();
        while (c.sampleFreq.size() < c.curr1.size()) {
            c.sampleFreq.append(f);
        }
    }
    return true;
}
