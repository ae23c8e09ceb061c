#include "rtlogreader.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <utility>

namespace {

// Only these columns of a line are read; further fields are counted but never
// stored, so a line of any length costs no memory.
constexpr int kRtReaderMaxFields = 64;
// Fewer fields than this: not a log line. From kRtReaderFullFields on, the
// setup, IMU and GNSS columns are read too.
constexpr int kRtReaderMinFields = 22;
constexpr int kRtReaderFullFields = 55;
constexpr int kRtReaderLastFault = 34;

using RtReaderFields = std::array<QByteArrayView, kRtReaderMaxFields>;

// The cell without surrounding blanks and without one leading "+"; empty (so
// no number) when a sign follows the "+".
QByteArrayView rtReaderNumberText(QByteArrayView f)
{
    f = f.trimmed();
    if (f.startsWith('+')) {
        f = f.sliced(1);
        if (f.startsWith('+') || f.startsWith('-')) {
            return {};
        }
    }
    return f;
}

int rtReaderInt(QByteArrayView f)
{
    f = rtReaderNumberText(f);
    int v = 0;
    const auto [end, ec] = std::from_chars(f.data(), f.data() + f.size(), v);
    return ec == std::errc() && end == f.data() + f.size() && !f.isEmpty() ? v : 0;
}

// Exact powers of ten: every one up to 1e22 is a double.
constexpr std::array<double, 23> kPow10 = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                           1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// Nearly every cell is a plain decimal ("-12.3456"). One whose digits make an
// integer of at most 2^53 with at most 22 of them after the point is that
// integer over an exact power of ten, so one division rounds it as
// std::from_chars would; false leaves every other cell to from_chars.
bool rtReaderPlainDecimal(QByteArrayView f, double *out)
{
    const char *p = f.data();
    const char *const end = p + f.size();
    const bool negative = p != end && *p == '-';
    if (negative) {
        ++p;
    }
    std::uint64_t digits = 0;
    int count = 0;
    int after = 0;
    bool point = false;
    for (; p != end; ++p) {
        const char c = *p;
        if (c >= '0' && c <= '9') {
            if (count == 19) {
                return false;
            }
            digits = digits * 10 + std::uint64_t(c - '0');
            ++count;
            after += point ? 1 : 0;
        } else if (c == '.' && !point) {
            point = true;
        } else {
            return false;
        }
    }
    if (count == 0 || digits > (std::uint64_t(1) << 53) || after >= int(kPow10.size())) {
        return false;
    }
    const double v = double(digits) / kPow10[size_t(after)];
    *out = negative ? -v : v;
    return true;
}

// "nan", "inf" and values out of range read as 0: no plot, sum or statistic
// can use them. Hexadecimal is no number here.
double rtReaderReal(QByteArrayView f)
{
    f = rtReaderNumberText(f);
    double v = 0.0;
    if (rtReaderPlainDecimal(f, &v)) {
        return v;
    }
    const auto [end, ec] = std::from_chars(f.data(), f.data() + f.size(), v, std::chars_format::general);
    return ec == std::errc() && end == f.data() + f.size() && !f.isEmpty() && std::isfinite(v) ? v : 0.0;
}

using RtReaderValues = std::array<double, kRtReaderMaxFields>;

// Appends the run of decimal digits at p to *digits (wrapping past 19 digits)
// and gives the run's end.
inline const char *rtReaderDigits(const char *p, const char *const end, std::uint64_t &digits)
{
    for (unsigned d = 0; p != end && (d = unsigned(static_cast<unsigned char>(*p)) - unsigned('0')) < 10; ++p) {
        digits = digits * 10 + d;
    }
    return p;
}

constexpr std::uint64_t rtReaderCells(std::initializer_list<std::pair<int, int>> spans)
{
    std::uint64_t mask = 0;
    for (const auto &[first, last] : spans) {
        for (int c = first; c <= last; ++c) {
            mask |= std::uint64_t(1) << c;
        }
    }
    return mask;
}

// The cells readLine takes as reals; the others are only cut out. A cell left
// out here by mistake still reads right, through rtReaderReal.
constexpr std::uint64_t kRtReaderRealCells
    = rtReaderCells({{1, 16}, {19, 19}, {22, 23}, {25, 29}, {31, 35}, {38, 46}, {48, 54}});

// Cuts a ";" line into its cells and, in the same pass, reads each cell that
// is a plain decimal ending right at its ";" as rtReaderPlainDecimal would;
// bit c of *plain tells that values[c] holds cell c. Every other cell is left
// to rtReaderReal.
int rtReaderScan(QByteArrayView line, RtReaderFields &f, RtReaderValues &values, std::uint64_t *plain)
{
    const char *p = line.data();
    const char *const end = p + line.size();
    std::uint64_t mask = 0;
    int n = 0;
    while (true) {
        const char *const cell = p;
        if (n >= kRtReaderMaxFields || !((kRtReaderRealCells >> n) & 1)) {
            while (p != end && *p != ';') {
                ++p;
            }
            if (n < kRtReaderMaxFields) {
                f[size_t(n)] = QByteArrayView(cell, p - cell);
            }
            ++n;
            if (p == end) {
                *plain = mask;
                return n;
            }
            ++p;
            continue;
        }
        const bool negative = p != end && *p == '-';
        if (negative) {
            ++p;
        }
        // Past 19 digits the sum may wrap; such a cell is not read here.
        std::uint64_t digits = 0;
        const char *const whole = p;
        p = rtReaderDigits(p, end, digits);
        int count = int(p - whole);
        int after = 0;
        if (p != end && *p == '.') {
            const char *const fraction = ++p;
            p = rtReaderDigits(p, end, digits);
            after = int(p - fraction);
            count += after;
        }
        bool read = count > 0 && count <= 19 && digits <= (std::uint64_t(1) << 53) && after < int(kPow10.size());
        if (p != end && *p != ';') {
            read = false;
            const char *s = static_cast<const char *>(std::memchr(p, ';', size_t(end - p)));
            p = s ? s : end;
        }
        f[size_t(n)] = QByteArrayView(cell, p - cell);
        if (read) {
            const double v = double(digits) / kPow10[size_t(after)];
            values[size_t(n)] = negative ? -v : v;
            mask |= std::uint64_t(1) << n;
        }
        ++n;
        if (p == end) {
            *plain = mask;
            return n;
        }
        ++p;
    }
}

int rtReaderSplit(QByteArrayView line, char sep, RtReaderFields &f)
{
    int n = 0;
    const char *p = line.data();
    const char *end = p + line.size();
    while (true) {
        const char *s = static_cast<const char *>(std::memchr(p, sep, size_t(end - p)));
        const char *cellEnd = s ? s : end;
        if (n < kRtReaderMaxFields) {
            f[size_t(n)] = QByteArrayView(p, cellEnd - p);
        }
        ++n;
        if (!s) {
            return n;
        }
        p = s + 1;
    }
}

}

RtLogReader::RtLogReader(QList<QList<double>> *rows, const LogHoldLimit &limit)
    : mRows(rows)
    , mLimit(limit)
{
}

void RtLogReader::feed(QByteArrayView bytes)
{
    const char *p = bytes.data();
    const char *end = p + bytes.size();
    while (p < end && !mOverLimit) {
        const char *nl = static_cast<const char *>(std::memchr(p, '\n', size_t(end - p)));
        const char *lineEnd = nl ? nl : end;
        if (!mOverlong) {
            if (mPartial.isEmpty() && nl) {
                readLine(QByteArrayView(p, lineEnd - p));
            } else if (mPartial.size() + (lineEnd - p) > kMaxLineBytes) {
                // No row is that long: the line is passed over, not kept.
                mPartial.clear();
                mOverlong = true;
                ++mSkipped;
            } else {
                mPartial.append(p, lineEnd - p);
                if (nl) {
                    readLine(mPartial);
                    mPartial.clear();
                }
            }
        }
        if (nl) {
            mOverlong = false;
        }
        p = nl ? nl + 1 : end;
    }
}

void RtLogReader::finish()
{
    if (!mPartial.isEmpty() && !mOverLimit) {
        readLine(mPartial);
        mPartial.clear();
    }
}

void RtLogReader::readLine(QByteArrayView line)
{
    if (line.endsWith('\r')) {
        line.chop(1);
    }
    RtReaderFields f;
    RtReaderValues values;
    std::uint64_t plain = 0;
    int n = rtReaderScan(line, f, values, &plain);
    if (n == 1) {
        plain = 0;
        n = rtReaderSplit(line, ',', f);
    }
    if (n < kRtReaderMinFields) {
        return;
    }
    if (!mHeaderSeen) {
        mHeaderSeen = true;
        return;
    }

    // The columns a short line lacks read as they would from an empty sample:
    // 0, and no GNSS fix.
    const bool full = n >= kRtReaderFullFields;
    auto real = [&](int c) {
        if (c >= kRtReaderMinFields && !full) {
            return 0.0;
        }
        return (plain >> c) & 1 ? values[size_t(c)] : rtReaderReal(f[size_t(c)]);
    };
    const double vIn = real(1);
    const double setupCurrentIn = real(31);
    // A row without a time cannot be placed: read as 0 it would look like a
    // pass over midnight and stretch the log over a day.
    const QByteArrayView timeText = rtReaderNumberText(f[0]);
    int timeMs = 0;
    const auto [timeEnd, timeEc] = std::from_chars(timeText.data(), timeText.data() + timeText.size(), timeMs);
    if (timeText.isEmpty() || timeEc != std::errc() || timeEnd != timeText.data() + timeText.size()) {
        ++mSkipped;
        return;
    }
    const int fault = rtReaderInt(f[20]);
    const double valTime = double(timeMs) / 1000.0;
    const int posMs = full ? rtReaderInt(f[47]) : -1;
    const double posTime = double(posMs) / 1000.0;
    const double hAcc = real(53);
    if (mLimit.limited()) {
        qint64 cost = LogHoldLimit::rowBytes(kRowColumns) + mLimit.perRow;
        if (hAcc > 0 && posMs != mLastFixMs) {
            cost += mLimit.perPoint;
            mLastFixMs = posMs;
        }
        if (mHeld + cost > mLimit.maxBytes) {
            mOverLimit = true;
            mPartial.clear();
            return;
        }
        mHeld += cost;
    }

    QList<double> row(kRowColumns);
    double *r = row.data();
    r[0] = real(33) * 3.6;
    r[1] = real(51) * 3.6;
    r[2] = valTime;
    r[kTDayPos] = posTime;
    r[4] = valTime;
    r[5] = real(34);
    r[6] = real(35);
    r[kTripGnss] = 0.0;
    r[8] = real(32);
    r[9] = setupCurrentIn;
    r[10] = setupCurrentIn * vIn;
    r[11] = real(11);
    r[12] = real(12) * 100.0;
    r[13] = double(fault >= 0 && fault <= kRtReaderLastFault ? fault : 0);
    r[14] = vIn;
    r[15] = real(29) * 100.0;
    r[16] = real(2);
    r[17] = real(6);
    for (int i = 0; i < 4; ++i) {
        r[18 + i] = real(25 + i); // setup Ah, Ah charged, Wh, Wh charged
    }
    r[22] = real(9);
    r[23] = real(10);
    r[24] = real(22);
    r[25] = real(23);
    r[26] = real(3);
    r[27] = real(4);
    r[28] = real(5);
    r[29] = real(19);
    for (int i = 0; i < 9; ++i) {
        r[30 + i] = real(38 + i); // roll, pitch, yaw, acceleration, gyro
    }
    r[39] = real(7);
    r[40] = real(8);
    for (int i = 0; i < 4; ++i) {
        r[41 + i] = real(13 + i); // the controller's own Ah and Wh counters
    }
    r[kLat] = real(48);
    r[kLon] = real(49);
    r[kAlt] = real(50);
    r[48] = real(52) * 3.6;
    r[kHAcc] = hAcc;
    r[50] = real(54);
    r[51] = double(full ? rtReaderInt(f[36]) : 0);
    mRows->append(std::move(row));
}
