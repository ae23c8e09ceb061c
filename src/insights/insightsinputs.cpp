#include "insightsinputs.h"

#include "insightspayload.h"
#include "regularfile.h"

#include <QtCore/QFile>
#include <QtCore/QStringDecoder>
#include <QtCore/QTextStream>

#include <algorithm>
#include <climits>

namespace {

// No log row is anywhere near this long; a longer one is cut, not held.
constexpr qint64 kMaxLineBytes = 64 * 1024;

// The next line without its line end, at most kMaxLineBytes of it; false at
// the end of the file.
bool nextLine(QFile &file, QByteArray *line)
{
    line->clear();
    char buffer[4096];
    bool any = false;
    for (;;) {
        const qint64 got = file.readLine(buffer, sizeof buffer);
        if (got <= 0) {
            return any;
        }
        any = true;
        const bool ended = buffer[got - 1] == '\n';
        const qint64 keep = std::min<qint64>(got - (ended ? 1 : 0), kMaxLineBytes - line->size());
        if (keep > 0) {
            line->append(buffer, keep);
        }
        if (ended) {
            if (line->endsWith('\r')) {
                line->chop(1);
            }
            return true;
        }
    }
}

// A data line as it stands: a stray byte-order mark at its start is a
// character of its first cell, not a file header to drop.
QString decodeLogLine(const QByteArray &line)
{
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom);
    return decoder.decode(line);
}

QStringList splitRow(const QByteArray &line)
{
    const QString trimmed = decodeLogLine(line).trimmed();
    return trimmed.isEmpty() ? QStringList() : trimmed.split(QLatin1Char(';'));
}

// Blank as splitRow sees it, without decoding the usual ASCII line: the
// count and the pick must agree on which lines are rows.
bool isBlankLogLine(const QByteArray &line)
{
    bool wide = false;
    for (const char c : line) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x80) {
            wide = true;
        } else if (!QChar::isSpace(byte)) {
            return false;
        }
    }
    return !wide || decodeLogLine(line).trimmed().isEmpty();
}

} // namespace

bool readInsightsLogSample(const QString &path, int maxRows, QStringList *header, QList<QStringList> *rows,
                           qint64 *rowsTotal)
{
    header->clear();
    rows->clear();
    *rowsTotal = 0;
    // A log of any length is read twice, a line at a time: once to count its
    // rows, once to keep the few that are sent.
    if (!RegularFile::refusal(path).isEmpty()) {
        return false;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return false;
    }
    QByteArray line;
    if (!nextLine(file, &line)) {
        return true;
    }
    if (line.startsWith("\xEF\xBB\xBF")) {
        line.remove(0, 3);
    }
    *header = QString::fromUtf8(line).split(QLatin1Char(';'));
    const qint64 dataStart = file.pos();
    qint64 total = 0;
    while (nextLine(file, &line)) {
        if (!isBlankLogLine(line)) {
            total++;
        }
    }
    *rowsTotal = total;
    const QList<int> picked = insightsRowIndices(int(std::min<qint64>(total, INT_MAX)), maxRows);
    if (picked.isEmpty() || !file.seek(dataStart)) {
        return true;
    }
    qsizetype next = 0;
    int index = 0;
    // Only the picked rows are decoded and split; the others are only
    // counted, as the first pass counted them.
    while (next < picked.size() && nextLine(file, &line)) {
        if (isBlankLogLine(line)) {
            continue;
        }
        if (index == picked.at(next)) {
            rows->append(splitRow(line));
            next++;
        }
        index++;
    }
    return true;
}

bool readInsightsLogFile(const QString &path, QStringList *header, QList<QStringList> *rows)
{
    header->clear();
    rows->clear();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        return false;
    }
    QTextStream in(&file);
    if (in.atEnd()) {
        return true;
    }
    *header = in.readLine().split(QLatin1Char(';'));
    QString line;
    while (in.readLineInto(&line)) {
        const QString trimmed = line.trimmed();
        if (!trimmed.isEmpty()) {
            rows->append(trimmed.split(QLatin1Char(';')));
        }
    }
    return true;
}

void splitInsightsCardLog(const QByteArray &data, QStringList *header, QList<QStringList> *rows)
{
    header->clear();
    rows->clear();
    QString text = QString::fromUtf8(data);
    if (text.startsWith(QChar(0xFEFF))) {
        text.remove(0, 1);
    }
    bool haveHeader = false;
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (const QString &line : lines) {
        if (line.trimmed().isEmpty()) {
            continue;
        }
        if (!haveHeader) {
            *header = line.split(QLatin1Char(';'));
            haveHeader = true;
        } else {
            rows->append(line.split(QLatin1Char(';')));
        }
    }
}

QString insightsFirmwareLine(int major, int minor, const QString &fwName, const QString &hw)
{
    return QStringLiteral("V%1.%2 %3 hw:%4").arg(major).arg(minor, 2, 10, QLatin1Char('0')).arg(fwName, hw);
}
