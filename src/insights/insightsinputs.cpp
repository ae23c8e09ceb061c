#include "insightsinputs.h"

#include "insightspayload.h"
#include "regularfile.h"

#include <QtCore/QFile>
#include <QtCore/QStringDecoder>
#include <QtCore/QTextStream>

#include <algorithm>
#include <climits>
#include <cstring>

namespace {

// No log row is anywhere near this long; a longer one is cut, not held.
constexpr qint64 kMaxLineBytes = 64 * 1024;

// What the reader takes from the file at a time: a log of a million rows is
// read in a few thousand reads, its lines found by memchr, not one
// QIODevice::readLine each.
constexpr qint64 kBlockBytes = 64 * 1024;

// A log's lines, each without its line end and at most kMaxLineBytes of it
// (the rest of a longer line is skipped). A line's view stays valid until
// the next call.
class LogLines
{
public:
    explicit LogLines(QFile &file)
        : mFile(file)
    {
    }

    // False at the end of the file.
    bool next(QByteArrayView *line)
    {
        mCarry.clear();
        bool any = false;
        for (;;) {
            if (mPos == mEnd && !fill()) {
                // The last line, without a line end, keeps a carriage return.
                *line = mCarry;
                return any;
            }
            const char *start = mBlock.constData() + mPos;
            const auto *found = static_cast<const char *>(std::memchr(start, '\n', size_t(mEnd - mPos)));
            const qsizetype length = found ? found - start : mEnd - mPos;
            mPos += found ? length + 1 : length;
            if (found && !any) {
                // A whole line within the block, the usual case: no copy.
                *line = QByteArrayView(start, std::min<qsizetype>(length, kMaxLineBytes));
            } else {
                mCarry.append(start, std::min<qsizetype>(length, kMaxLineBytes - mCarry.size()));
                *line = mCarry;
            }
            any = true;
            if (found) {
                if (line->endsWith('\r')) {
                    line->chop(1);
                }
                return true;
            }
        }
    }

private:
    bool fill()
    {
        mBlock.resize(kBlockBytes);
        const qint64 got = mFile.read(mBlock.data(), kBlockBytes);
        mPos = 0;
        mEnd = std::max<qint64>(got, 0);
        return mEnd > 0;
    }

    QFile &mFile;
    QByteArray mBlock;
    qsizetype mPos = 0;
    qsizetype mEnd = 0;
    QByteArray mCarry;
};

// A data line as it stands: a stray byte-order mark at its start is a
// character of its first cell, not a file header to drop.
QString decodeLogLine(QByteArrayView line)
{
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom);
    return decoder.decode(line);
}

QStringList splitRow(QByteArrayView line)
{
    const QString trimmed = decodeLogLine(line).trimmed();
    return trimmed.isEmpty() ? QStringList() : trimmed.split(QLatin1Char(';'));
}

// Blank as splitRow sees it, without decoding the usual ASCII line: the
// count and the pick must agree on which lines are rows.
bool isBlankLogLine(QByteArrayView line)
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
    LogLines lines(file);
    QByteArrayView line;
    if (!lines.next(&line)) {
        return true;
    }
    if (line.startsWith("\xEF\xBB\xBF")) {
        line = line.sliced(3);
    }
    *header = QString::fromUtf8(line).split(QLatin1Char(';'));
    qint64 total = 0;
    while (lines.next(&line)) {
        if (!isBlankLogLine(line)) {
            total++;
        }
    }
    *rowsTotal = total;
    const QList<int> picked = insightsRowIndices(int(std::min<qint64>(total, INT_MAX)), maxRows);
    if (picked.isEmpty() || !file.seek(0)) {
        return true;
    }
    // From the top again, past the header line as the first pass read it.
    LogLines again(file);
    if (!again.next(&line)) {
        return true;
    }
    qsizetype next = 0;
    int index = 0;
    // Only the picked rows are decoded and split; the others are only
    // counted, as the first pass counted them.
    while (next < picked.size() && again.next(&line)) {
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
