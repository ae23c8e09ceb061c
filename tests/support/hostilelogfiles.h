#pragma once
// Files a log page is handed that are no log it can hold, for the suites of
// both log pages (header only): a sparse file of any size, a FIFO whose writer
// feeds whoever opens it (so a reader that opens it fails its test instead of
// hanging it), logs whose lines are as short as their shape allows, and small
// caps for the time of a test.

#include "logfilereader.h"

#include <QtCore/QByteArray>
#include <QtCore/QFile>
#include <QtCore/QList>
#include <QtCore/QString>

#include <atomic>
#include <csignal>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace hostilelog {

// `before`, a hole of `gap` bytes that costs no disk, then `after`.
inline bool writeSparse(const QString &path, const QByteArray &before, qint64 gap, const QByteArray &after = {})
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(before) == before.size()
        && f.resize(before.size() + gap) && f.seek(before.size() + gap) && f.write(after) == after.size();
}

class FifoFeeder
{
public:
    FifoFeeder(const QString &path, const QByteArray &log)
        : mPath(QFile::encodeName(path))
    {
        std::signal(SIGPIPE, SIG_IGN);
        mMade = ::mkfifo(mPath.constData(), 0600) == 0;
        mWriter = std::thread([this, log] {
            while (!mStop) {
                // Without a reader this fails at once; a reader that opened
                // the FIFO gets the log and its end.
                const int fd = ::open(mPath.constData(), O_WRONLY | O_NONBLOCK);
                if (fd >= 0) {
                    mFed = ::write(fd, log.constData(), size_t(log.size())) > 0;
                    ::close(fd);
                    return;
                }
                ::usleep(2000);
            }
        });
    }
    ~FifoFeeder()
    {
        mStop = true;
        mWriter.join();
        ::unlink(mPath.constData());
    }
    FifoFeeder(const FifoFeeder &) = delete;
    FifoFeeder &operator=(const FifoFeeder &) = delete;

    bool made() const { return mMade; }
    // Somebody opened the FIFO for reading.
    bool fed() const { return mFed; }

private:
    QByteArray mPath;
    bool mMade = false;
    std::atomic<bool> mStop{false};
    std::atomic<bool> mFed{false};
    std::thread mWriter;
};

// The caps of both log pages for the life of the object.
class Limits
{
public:
    explicit Limits(const LogFileReader::Limits &limits)
        : mOld(LogFileReader::limits())
    {
        LogFileReader::setLimits(limits);
    }
    ~Limits() { LogFileReader::setLimits(mOld); }
    Limits(const Limits &) = delete;
    Limits &operator=(const Limits &) = delete;

private:
    LogFileReader::Limits mOld;
};

enum class Shape {
    // "0;;;...;": a realtime row of 22 fields, time and nothing else.
    MinimalRealtime,
    // A realtime row as the tool writes one: 61 values.
    FullRealtime,
    // ";": two empty cells of a log of the engine's format.
    Semicolons,
    // A position on every row: a map point each.
    Positions,
    // Five long numbers a row.
    LongCells,
};

// A log of `shape` of at most `bytes` and within one line of it.
inline QByteArray shortRowLog(Shape shape, qint64 bytes)
{
    QByteArray head;
    QByteArray line;
    switch (shape) {
    case Shape::MinimalRealtime:
    case Shape::FullRealtime: {
        QList<QByteArray> names;
        for (int c = 0; c < 61; ++c) {
            names << "c" + QByteArray::number(c);
        }
        head = names.join(';') + ";\n";
        if (shape == Shape::MinimalRealtime) {
            line = "0" + QByteArray(21, ';') + "\n";
        } else {
            QList<QByteArray> cells;
            for (int c = 0; c < 61; ++c) {
                cells << QByteArray::number(c * 1.25 + 0.125, 'f', 4);
            }
            cells[0] = "28800000";
            cells[47] = "28800000";
            cells[53] = "1.500";
            line = cells.join(';') + ";\n";
        }
        break;
    }
    case Shape::Semicolons:
        head = "a:A;b:B\n";
        line = ";\n";
        break;
    case Shape::Positions:
        head = "gnss_lat:Lat;gnss_lon:Lon\n";
        line = "57.71;12.89\n";
        break;
    case Shape::LongCells:
        head = "a:A;b:B;c:C;d:D;e:E\n";
        line = "12345.678901;23456.789012;34567.890123;45678.901234;56789.012345\n";
        break;
    }
    QByteArray text = head;
    text.reserve(bytes);
    while (text.size() + line.size() <= bytes) {
        text += line;
    }
    return text;
}

} // namespace hostilelog
