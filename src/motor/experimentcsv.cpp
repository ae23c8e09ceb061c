/*
 * Turns experiment samples into semicolon-separated lines and back. write and read share one fixed
 * field order, so a change to either must be made in both. Numbers are rounded on writing, which
 * means a round trip returns close values rather than identical ones.
 */
#include "experimentcsv.h"

#include <QtCore/QList>
#include <QtCore/QString>

#include <cmath>

namespace {

// Trimming also takes off the carriage return that ends a line in files with Windows line ends.
double experimentCsvField(const QByteArray &field)
{
    bool ok = false;
    const double v = field.trimmed().toDouble(&ok);
    return ok && std::isfinite(v) ? v : 0.0;
}

} // namespace

QString ExperimentCsv::timeText(double seconds)
{
    if (!std::isfinite(seconds)) {
        return QString::number(seconds);
    }
    // Three decimals always leave a point in the text, so the loop stops there and cannot eat
    // zeros of the whole part: 100.000 becomes 100 and 12.040 becomes 12.04. A tiny negative time
    // such as -0.0001 is cut to -0 and ends as 0.
    QString text = QString::number(seconds, 'f', 3);
    while (text.endsWith(QLatin1Char('0'))) {
        text.chop(1);
    }
    if (text.endsWith(QLatin1Char('.'))) {
        text.chop(1);
    }
    return text == QLatin1String("-0") ? QStringLiteral("0") : text;
}

QByteArray ExperimentCsv::write(const ExperimentSamples &s)
{
    QByteArray out;
    const auto g = [](double v) { return QByteArray::number(v, 'g', 6); };
    // Every series must hold at least s.size() entries, as they are read by the same index. No
    // samples give an empty result.
    for (qsizetype i = 0; i < s.size(); ++i) {
        if (i > 0) {
            out += '\n';
        }
        out += timeText(s.time.at(i)).toLatin1();
        for (const QList<double> *series : {&s.power, &s.currentIn, &s.currentMotor, &s.voltageIn, &s.erpm, &s.tempFet,
                                            &s.tempMotor, &s.duty, &s.tempFet1, &s.tempFet2, &s.tempFet3}) {
            out += ';';
            out += g(series->at(i));
        }
    }
    return out;
}

ExperimentSamples ExperimentCsv::read(const QByteArray &data)
{
    ExperimentSamples s;
    for (const QByteArray &line : data.split('\n')) {
        const QList<QByteArray> f = line.split(';');
        // An empty line splits into a single field and is dropped here too.
        if (f.size() != 12 && f.size() != 9) {
            continue;
        }
        s.time.append(experimentCsvField(f.at(0)));
        s.power.append(experimentCsvField(f.at(1)));
        s.currentIn.append(experimentCsvField(f.at(2)));
        s.currentMotor.append(experimentCsvField(f.at(3)));
        s.voltageIn.append(experimentCsvField(f.at(4)));
        s.erpm.append(experimentCsvField(f.at(5)));
        s.tempFet.append(experimentCsvField(f.at(6)));
        s.tempMotor.append(experimentCsvField(f.at(7)));
        s.duty.append(experimentCsvField(f.at(8)));
        // The short form has no fields 9 to 11, so the test must come before they are read.
        // Appending -1 keeps all series equally long.
        const bool old = f.size() == 9;
        s.tempFet1.append(old ? -1.0 : experimentCsvField(f.at(9)));
        s.tempFet2.append(old ? -1.0 : experimentCsvField(f.at(10)));
        s.tempFet3.append(old ? -1.0 : experimentCsvField(f.at(11)));
    }
    return s;
}
