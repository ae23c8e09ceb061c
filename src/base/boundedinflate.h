#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QString>

// Inflates zlib data that came from outside (a board, a cache file, a script
// image) into memory that never grows past a cap chosen by the caller,
// whatever size the data claims or turns out to unpack to.
class BoundedInflate
{
public:
    enum class Result {
        Ok,
        // The output would pass the cap.
        TooLarge,
        // Not a zlib stream, or a length word that no allowed output has.
        Damaged,
        // The input ends before the stream does.
        Truncated
    };

    // Parameter definitions, the largest compressed input the program reads
    // as a whole, are about 150 KB today; this leaves room for growth and
    // still keeps a bomb's share of memory small.
    static constexpr qsizetype kDefaultLimit = 16 * 1024 * 1024;

    explicit BoundedInflate(qsizetype limit = kDefaultLimit);

    // The qCompress form: a 32-bit big-endian length, then a zlib stream.
    // The length is only a claim: one beyond the cap refuses the blob, any
    // other plays no part in what is allocated. Bytes after the end of the
    // stream are ignored, as qUncompress does.
    Result uncompressQt(const QByteArray &blob);
    // A zlib stream at the front of data. With trailingAllowed the bytes
    // after its end are left alone (consumed() says where it ended);
    // otherwise they make the data damaged.
    Result inflateZlib(const QByteArray &data, bool trailingAllowed);

    Result result() const;
    // Empty unless the last call gave Ok.
    QByteArray output() const;
    // Why the last call failed, empty after Ok.
    QString errorString() const;
    qsizetype limit() const;
    // Input bytes the stream took, trailing bytes not counted.
    qsizetype consumed() const;
    // The bytes the last call unpacked, also when it failed: how far a cut
    // stream got.
    qsizetype produced() const { return mProduced; }
    // The length word of the last uncompressQt call.
    qsizetype announced() const { return mAnnounced; }
    // The largest output buffer the last call allocated; never above limit().
    qsizetype peakBuffer() const;

private:
    Result run(const char *in, qsizetype inLen, bool trailingAllowed);
    Result fail(Result result, const QString &error);

    qsizetype mLimit;
    Result mResult = Result::Damaged;
    qsizetype mProduced = 0;
    qsizetype mAnnounced = 0;
    QByteArray mOutput;
    QString mError;
    qsizetype mConsumed = 0;
    qsizetype mPeakBuffer = 0;
};
