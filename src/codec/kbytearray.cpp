/*
 * Turns numbers and text into big-endian bytes at the end of the buffer and takes them off the
 * front again. Scaled reals are rounded, clamped and then written as integers; floats travel as a
 * 32-bit word through floatToWord and wordToFloat. Each pop consumes what it returns, so fields
 * must be popped in the order they were appended.
 */
#include "kbytearray.h"

#include <cmath>
#include <limits>

namespace {

// Converting a double outside the range of T is undefined in C++, so NaN and both ends are dealt
// with before the cast.
template <typename T> T clampToInt(double value)
{
    if (std::isnan(value)) {
        return 0;
    }
    // The upper bound of a 64-bit range is not a double; compare against the
    // first double beyond it instead.
    const double upper = std::ldexp(1.0, std::numeric_limits<T>::digits);
    if (value >= upper) {
        return std::numeric_limits<T>::max();
    }
    if (value < double(std::numeric_limits<T>::min())) {
        return std::numeric_limits<T>::min();
    }
    return T(value);
}

}

KByteArray::KByteArray(const QByteArray &other)
    : QByteArray(other)
{
}

double KByteArray::roundHalfAway(double product)
{
    // 2.5 becomes 3 and -2.5 becomes -3. NaN fails the comparison, passes through ceil unchanged
    // and is turned into 0 by clampToInt.
    return product >= 0.0 ? std::floor(product + 0.5) : std::ceil(product - 0.5);
}

void KByteArray::appendInt64(qint64 number)
{
    const quint64 v = quint64(number);
    char bytes[8];
    for (int i = 0; i < 8; i++) {
        bytes[i] = char(v >> (56 - 8 * i));
    }
    append(bytes, 8);
}

void KByteArray::appendInt32(qint32 number)
{
    const quint32 v = quint32(number);
    const char bytes[4] = {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
    append(bytes, 4);
}

void KByteArray::appendInt16(qint16 number)
{
    const quint16 v = quint16(number);
    const char bytes[2] = {char(v >> 8), char(v)};
    append(bytes, 2);
}

void KByteArray::appendInt8(qint8 number)
{
    append(char(number));
}

void KByteArray::appendScaled64(double number, double scale)
{
    appendInt64(clampToInt<qint64>(roundHalfAway(number * scale)));
}

void KByteArray::appendScaled32(double number, double scale)
{
    appendInt32(clampToInt<qint32>(roundHalfAway(number * scale)));
}

void KByteArray::appendScaled16(double number, double scale)
{
    appendInt16(qint16(clampToInt<qint32>(roundHalfAway(number * scale))));
}

quint32 KByteArray::floatToWord(double number)
{
    if (std::isnan(number)) {
        return 0x7FC00000;
    }
    // Flushes everything below the normal range of a single to zero, so no subnormal reaches the
    // exponent arithmetic below. Negative zero loses its sign here too.
    if (std::fabs(number) < 1.5e-38) {
        number = 0.0;
    }

    const float single = float(number);
    // A finite double too large for a single arrives here as infinity. It has to leave before
    // frexp, which gives no defined exponent for it.
    if (std::isinf(single)) {
        return single < 0 ? 0xFF800000 : 0x7F800000;
    }

    int e = 0;
    const float m = std::frexp(single, &e);
    const float mAbs = std::fabs(m);

    quint32 mantissa = 0;
    quint32 exponent = 0;
    if (mAbs >= 0.5f) {
        // frexp yields a fraction from 0.5 up to 1, while the format counts from 1 up to 2, hence
        // the bias of 126 instead of 127. For 1.5 the fraction is 0.75 and e is 1: mantissa
        // 0x400000, exponent 127, word 0x3FC00000.
        mantissa = quint32((double(mAbs) - 0.5) * 2.0 * double(1 << 23)) & 0x7FFFFF;
        exponent = quint32(e + 126) & 0xFF;
    } else {
        exponent = quint32(e) & 0xFF;
    }

    quint32 word = (exponent << 23) | mantissa;
    if (m < 0) {
        word |= 0x80000000u;
    }
    return word;
}

double KByteArray::wordToFloat(quint32 word)
{
    const int e = int((word >> 23) & 0xFF);
    const quint32 m = word & 0x7FFFFF;
    const bool negative = (word & 0x80000000u) != 0;

    float magnitude = 0.0f;
    // A word of zero would otherwise decode as 0.5 x 2^-126, since the implied leading bit is
    // added below.
    if (e != 0 || m != 0) {
        const float fraction = float(double(m) * std::ldexp(1.0, -24) + 0.5);
        magnitude = float(std::ldexp(double(fraction), e - 126));
    }
    return double(negative ? -magnitude : magnitude);
}

void KByteArray::appendFloat32(double number)
{
    appendInt32(qint32(floatToWord(number)));
}

void KByteArray::appendString(const QString &str)
{
    append(str.toLocal8Bit());
    append(char(0));
}

// Reads without a size check: callers make sure that many bytes are there first.
quint64 KByteArray::popFrontBigEndian(int bytes)
{
    const auto *d = reinterpret_cast<const quint8 *>(constData());
    quint64 v = 0;
    for (int i = 0; i < bytes; i++) {
        v = (v << 8) | d[i];
    }
    remove(0, bytes);
    return v;
}

qint64 KByteArray::popFrontInt64()
{
    if (size() < 8) {
        return 0;
    }
    return qint64(popFrontBigEndian(8));
}

qint32 KByteArray::popFrontInt32()
{
    if (size() < 4) {
        return 0;
    }
    return qint32(quint32(popFrontBigEndian(4)));
}

qint16 KByteArray::popFrontInt16()
{
    if (size() < 2) {
        return 0;
    }
    return qint16(quint16(popFrontBigEndian(2)));
}

qint8 KByteArray::popFrontInt8()
{
    if (size() < 1) {
        return 0;
    }
    return qint8(quint8(popFrontBigEndian(1)));
}

double KByteArray::popFrontScaled64(double scale)
{
    return double(popFrontInt64()) / scale;
}

double KByteArray::popFrontScaled32(double scale)
{
    return double(popFrontInt32()) / scale;
}

double KByteArray::popFrontScaled16(double scale)
{
    return double(popFrontInt16()) / scale;
}

double KByteArray::popFrontFloat32()
{
    return wordToFloat(quint32(popFrontInt32()));
}

double KByteArray::popFrontFloatPair()
{
    // Two statements fix which float is popped first; the operands of a single sum may be
    // evaluated in either order.
    const double first = popFrontFloat32();
    const double second = popFrontFloat32();
    return first + second;
}

QString KByteArray::popFrontString()
{
    if (isEmpty()) {
        return QString();
    }

    const qsizetype end = indexOf(char(0));
    const qsizetype length = end < 0 ? size() : end;

    // The view points into this buffer, so the text is decoded before anything is removed.
    // Skipping the byte order mark shortens the view only; length still counts it, and the removal
    // below takes it along with the closing zero.
    QByteArrayView bytes(constData(), length);
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        bytes = bytes.sliced(3);
    }
    const QString str = QString::fromUtf8(bytes);

    remove(0, end < 0 ? length : length + 1);
    return str;
}
