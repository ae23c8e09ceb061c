#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QByteArrayView>
#include <QtCore/QList>

#include "logholdlimit.h"

// Reads the tool's realtime CSV log text straight into the log engine's rows
// (52 columns each), line by line as the bytes arrive, so a long log is never
// held as text and as sample records at the same time. The GNSS trip column is
// left at 0: it needs the reference point, known only once every row is in.
class RtLogReader
{
public:
    // Columns of a row, as the log engine names them for a realtime log.
    static constexpr int kRowColumns = 52;
    static constexpr int kTripGnss = 7;
    static constexpr int kTDayPos = 3;
    static constexpr int kLat = 45;
    static constexpr int kLon = 46;
    static constexpr int kAlt = 47;
    static constexpr int kHAcc = 49;
    // Far beyond a row of 52 numbers.
    static constexpr qsizetype kMaxLineBytes = 64 * 1024;

    explicit RtLogReader(QList<QList<double>> *rows, const LogHoldLimit &limit = {});

    // Bytes in any pieces: a line may be split anywhere between two calls.
    void feed(QByteArrayView bytes);
    // The last line, when the text does not end in a line break.
    void finish();
    // Rows left out because their time cell is empty or unreadable.
    int skipped() const { return mSkipped; }
    // The rows would have cost more than the limit: reading stopped there, and
    // the rows read are no log to show.
    bool overLimit() const { return mOverLimit; }
    qint64 held() const { return mHeld; }

private:
    void readLine(QByteArrayView line);

    QList<QList<double>> *mRows;
    LogHoldLimit mLimit;
    qint64 mHeld = 0;
    // The map takes one point per fix, a fix repeated on the rows after it
    // counting once.
    qint64 mLastFixMs = -1;
    bool mOverLimit = false;
    QByteArray mPartial;
    bool mOverlong = false;
    bool mHeaderSeen = false;
    int mSkipped = 0;
};
