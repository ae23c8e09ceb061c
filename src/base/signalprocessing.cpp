/*
 * Works on arrays of double samples and keeps no state. fftInPlace serves both the filter design
 * and the spectrum: each fills a real array, leaves the imaginary one at zero, transforms the pair
 * and uses only the real part. swapHalves moves data between index 0, where the transform has its
 * origin, and the middle of the array. filterSignal stands apart and sums directly over the
 * samples.
 */
#include "signalprocessing.h"

#include <cmath>
#include <utility>

namespace {

constexpr double kSignalPi = 3.14159265358979323846;

bool validBits(int bits)
{
    return bits >= 0 && bits < 31;
}

void swapHalves(QVector<double> &v)
{
    const qsizetype half = v.size() / 2;
    for (qsizetype i = 0; i < half; i++) {
        std::swap(v[i], v[i + half]);
    }
}

}

namespace SignalProcessing {

void fftInPlace(int direction, int bits, double *re, double *im)
{
    if (!validBits(bits)) {
        return;
    }
    const qint64 n = qint64(1) << bits;

    qint64 j = 0;
    // Puts the points in bit-reversed order, j being i with its bits mirrored; the test i < j
    // swaps each pair once. With 8 points, 1 trades places with 4 and 3 with 6. The last index is
    // left out: it stays where it is, and the search for k would not end there.
    for (qint64 i = 0; i < n - 1; i++) {
        if (i < j) {
            std::swap(re[i], re[j]);
            std::swap(im[i], im[j]);
        }
        qint64 k = n / 2;
        while (k <= j) {
            j -= k;
            k /= 2;
        }
        j += k;
    }

    // Each stage's root comes from the previous one by the half-angle
    // formulas, so no table is needed.
    double c1 = -1.0;
    double c2 = 0.0;
    for (int l = 0; l < bits; l++) {
        const qint64 half = qint64(1) << l;
        const qint64 span = half << 1;
        double uRe = 1.0;
        double uIm = 0.0;
        for (qint64 jj = 0; jj < half; jj++) {
            for (qint64 i = jj; i < n; i += span) {
                const qint64 i1 = i + half;
                const double tRe = uRe * re[i1] - uIm * im[i1];
                const double tIm = uRe * im[i1] + uIm * re[i1];
                re[i1] = re[i] - tRe;
                im[i1] = im[i] - tIm;
                re[i] += tRe;
                im[i] += tIm;
            }
            const double z = uRe * c1 - uIm * c2;
            uIm = uRe * c2 + uIm * c1;
            uRe = z;
        }
        // c2 comes first, as it needs the old c1. The root starts at -1, goes to i (-i when
        // forward), then to 45 degrees, the angle halving at each stage.
        c2 = std::sqrt((1.0 - c1) / 2.0);
        if (direction) {
            c2 = -c2;
        }
        c1 = std::sqrt((1.0 + c1) / 2.0);
    }

    if (direction) {
        for (qint64 i = 0; i < n; i++) {
            re[i] /= double(n);
            im[i] /= double(n);
        }
    }
}

QVector<double> generateFirFilter(double cutoff, int bits, bool hamming)
{
    if (!validBits(bits)) {
        return {};
    }
    const qsizetype n = qsizetype(1) << bits;
    QVector<double> re(n, 0.0);
    QVector<double> im(n, 0.0);

    // The range is settled in double before the cast, so a huge, negative or NaN cutoff never
    // reaches it.
    const double cutoffBinF = cutoff * double(n);
    qsizetype cutoffBin = 0;
    if (cutoffBinF >= double(n)) {
        cutoffBin = n;
    } else if (cutoffBinF > 0.0) {
        cutoffBin = qsizetype(cutoffBinF);
    }
    for (qsizetype i = 0; i < n; i++) {
        re[i] = i < cutoffBin ? 1.0 : 0.0;
    }
    // Mirrors the lower half over the upper: cutoff 0.25 with 8 points gives 1 1 0 0 0 0 1 1, and
    // from 0.5 up every bin is 1.
    for (qsizetype i = 0; i < n / 2; i++) {
        re[n - 1 - i] = re[i];
    }

    fftInPlace(1, bits, re.data(), im.data());
    swapHalves(re);

    if (hamming) {
        for (qsizetype i = 0; i < n / 2; i++) {
            const double w = 0.54 - 0.46 * std::cos(2.0 * kSignalPi * double(i) / double(n - 1));
            re[i] *= w;
            re[n - 1 - i] *= w;
        }
    }

    return re;
}

QVector<double> filterSignal(const QVector<double> &signal, const QVector<double> &taps, bool centred)
{
    const qsizetype n = signal.size();
    const qsizetype t = taps.size();
    const qsizetype half = t / 2;

    QVector<double> result;
    result.reserve(qMax(n, 2 * half));
    result.fill(0.0, centred ? half : 2 * half);

    // With 10 samples and 4 taps there are 6 sums; 2 zeros at each end, or 4 in front, bring the
    // length back to 10. A signal no longer than the taps gives only zeros.
    for (qsizetype k = 0; k < n - t; k++) {
        double sum = 0.0;
        for (qsizetype j = 0; j < t; j++) {
            sum += signal[k + j] * taps[j];
        }
        result.append(sum);
    }

    if (centred) {
        result.append(QVector<double>(half, 0.0));
    }
    return result;
}

QVector<double> fftWithShift(const QVector<double> &signal, int bits, bool divideByLength)
{
    if (!validBits(bits)) {
        return {};
    }
    const qsizetype n = qsizetype(1) << bits;
    const qsizetype len = signal.size();
    QVector<double> re(n, 0.0);
    QVector<double> im(n, 0.0);

    if (len > n) {
        const qsizetype start = (len - n) / 2;
        for (qsizetype i = 0; i < n; i++) {
            re[i] = signal[start + i];
        }
    } else {
        const qsizetype start = (n - len) / 2;
        for (qsizetype i = 0; i < len; i++) {
            re[start + i] = signal[i];
        }
    }

    if (n >= 2) {
        // Brings the middle of the array to index 0, so that a signal symmetric about it has a
        // purely real spectrum.
        swapHalves(re);
    }

    fftInPlace(0, bits, re.data(), im.data());

    // An empty signal has an all-zero spectrum; dividing it by its length
    // would turn that into NaN.
    const bool divide = divideByLength && len > 0;
    QVector<double> result(n);
    for (qsizetype i = 0; i < n; i++) {
        result[i] = divide ? std::fabs(re[i]) / double(len) : std::fabs(re[i]);
    }
    return result;
}

}
