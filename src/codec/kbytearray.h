#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QString>

// Byte buffer of the controller protocol: big-endian appends at the back, pops
// from the front. A pop that finds too few bytes returns 0 and removes nothing,
// so a reply from older firmware decodes with zeros in the fields it lacks.
class KByteArray : public QByteArray
{
public:
    KByteArray() = default;
    KByteArray(const QByteArray &other);

    void appendInt64(qint64 number);
    void appendInt32(qint32 number);
    void appendInt16(qint16 number);
    void appendInt8(qint8 number);
    void appendUint8(quint8 number) { appendInt8(qint8(number)); }
    void appendUint16(quint16 number) { appendInt16(qint16(number)); }
    void appendUint32(quint32 number) { appendInt32(qint32(number)); }

    // Real numbers as round(number x scale), halves away from zero.
    void appendScaled64(double number, double scale);
    void appendScaled32(double number, double scale);
    void appendScaled16(double number, double scale);

    // IEEE-754 single layout, built arithmetically so the host's float format
    // does not matter.
    void appendFloat32(double number);
    // Text in the local 8-bit encoding, then a 0 byte.
    void appendString(const QString &str);

    qint64 popFrontInt64();
    qint32 popFrontInt32();
    qint16 popFrontInt16();
    qint8 popFrontInt8();
    quint64 popFrontUint64() { return quint64(popFrontInt64()); }
    quint32 popFrontUint32() { return quint32(popFrontInt32()); }
    quint16 popFrontUint16() { return quint16(popFrontInt16()); }
    quint8 popFrontUint8() { return quint8(popFrontInt8()); }

    double popFrontScaled64(double scale);
    double popFrontScaled32(double scale);
    double popFrontScaled16(double scale);

    double popFrontFloat32();
    // Two floats summed: a value with more precision than one single holds.
    double popFrontFloatPair();
    // The zero-terminated UTF-8 string at the front (all bytes when there is no 0).
    QString popFrontString();

    static double roundHalfAway(double product);
    static quint32 floatToWord(double number);
    static double wordToFloat(quint32 word);

private:
    quint64 popFrontBigEndian(int bytes);
};
