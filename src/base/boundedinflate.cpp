#include "boundedinflate.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QtEndian>

#include <zlib.h>

#include <climits>

namespace {

// First output buffer when the input gives no better guess; it then doubles
// up to the cap, so a small stream never costs a large allocation.
constexpr qsizetype kFirstBuffer = 64 * 1024;
// Typical definitions shrink about eightfold; four times the input is a
// first guess that rarely needs a second buffer yet stays modest for a bomb.
constexpr qsizetype kFirstGuessRatio = 4;

QString text(const char *source)
{
    return QCoreApplication::translate("BoundedInflate", source);
}

} // namespace

BoundedInflate::BoundedInflate(qsizetype limit)
    : mLimit(qMax<qsizetype>(0, limit))
{
}

BoundedInflate::Result BoundedInflate::uncompressQt(const QByteArray &blob)
{
    mOutput.clear();
    mConsumed = 0;
    mProduced = 0;
    mAnnounced = 0;
    mPeakBuffer = 0;
    if (blob.size() < 4) {
        return fail(Result::Damaged, text("Compressed data damaged: no length word"));
    }
    const quint32 announced = qFromBigEndian<quint32>(blob.constData());
    mAnnounced = qsizetype(announced);
    if (qint64(announced) > qint64(mLimit)) {
        return fail(Result::Damaged,
                    text("Compressed data damaged: it announces %1 bytes, more than the %2 allowed")
                        .arg(announced)
                        .arg(mLimit));
    }
    return run(blob.constData() + 4, blob.size() - 4, true);
}

BoundedInflate::Result BoundedInflate::inflateZlib(const QByteArray &data, bool trailingAllowed)
{
    mOutput.clear();
    mConsumed = 0;
    mProduced = 0;
    mAnnounced = 0;
    mPeakBuffer = 0;
    return run(data.constData(), data.size(), trailingAllowed);
}

BoundedInflate::Result BoundedInflate::run(const char *in, qsizetype inLen, bool trailingAllowed)
{
    z_stream zs{};
    if (inflateInit(&zs) != Z_OK) {
        return fail(Result::Damaged, text("Compressed data could not be unpacked"));
    }

    QByteArray out;
    auto grow = [&out, this](qsizetype size) {
        // reserve takes exactly what it is asked for, where resize alone may
        // round the allocation up past the cap.
        out.reserve(size);
        out.resize(size);
        mPeakBuffer = qMax(mPeakBuffer, size);
    };
    grow(qMin(mLimit, qMax(kFirstBuffer, inLen * kFirstGuessRatio)));

    qsizetype fed = 0;
    qsizetype produced = 0;
    Result result = Result::Damaged;
    for (;;) {
        if (zs.avail_in == 0 && fed < inLen) {
            const qsizetype piece = qMin<qsizetype>(inLen - fed, UINT_MAX);
            zs.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(in + fed));
            zs.avail_in = uInt(piece);
            fed += piece;
        }

        int res;
        if (produced < out.size()) {
            const qsizetype room = qMin<qsizetype>(out.size() - produced, UINT_MAX);
            zs.next_out = reinterpret_cast<Bytef *>(out.data() + produced);
            zs.avail_out = uInt(room);
            res = inflate(&zs, Z_NO_FLUSH);
            produced += room - qsizetype(zs.avail_out);
        } else if (out.size() < mLimit) {
            grow(qMin(mLimit, out.size() * 2));
            continue;
        } else {
            // Full at the cap: the stream may still end here, but one byte
            // more is one too many.
            Bytef probe = 0;
            zs.next_out = &probe;
            zs.avail_out = 1;
            res = inflate(&zs, Z_NO_FLUSH);
            if (zs.avail_out == 0) {
                result = Result::TooLarge;
                break;
            }
        }

        if (res == Z_STREAM_END) {
            result = Result::Ok;
            break;
        }
        if (res == Z_OK) {
            continue;
        }
        // Z_BUF_ERROR with room to write means the input ran out first.
        result = res == Z_BUF_ERROR && zs.avail_in == 0 && fed == inLen ? Result::Truncated : Result::Damaged;
        break;
    }

    mConsumed = fed - qsizetype(zs.avail_in);
    mProduced = produced;
    inflateEnd(&zs);

    switch (result) {
    case Result::Ok:
        break;
    case Result::TooLarge:
        return fail(result, text("Compressed data too large: it unpacks to more than %1 bytes").arg(mLimit));
    case Result::Truncated:
        return fail(result, text("Compressed data cut short"));
    case Result::Damaged:
        return fail(result, text("Compressed data damaged"));
    }
    if (!trailingAllowed && mConsumed != inLen) {
        return fail(Result::Damaged, text("Compressed data damaged: bytes follow the end of the stream"));
    }

    out.resize(produced);
    out.squeeze();
    mOutput = out;
    mResult = Result::Ok;
    mError.clear();
    return mResult;
}

BoundedInflate::Result BoundedInflate::fail(Result result, const QString &error)
{
    mOutput.clear();
    mResult = result;
    mError = error;
    return result;
}

BoundedInflate::Result BoundedInflate::result() const
{
    return mResult;
}

QByteArray BoundedInflate::output() const
{
    return mOutput;
}

QString BoundedInflate::errorString() const
{
    return mError;
}

qsizetype BoundedInflate::limit() const
{
    return mLimit;
}

qsizetype BoundedInflate::consumed() const
{
    return mConsumed;
}

qsizetype BoundedInflate::peakBuffer() const
{
    return mPeakBuffer;
}
