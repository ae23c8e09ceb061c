/*
 * Compares the fast routines of SignalProcessing with slow reference versions written straight
 * from the formulas. directDft backs the FFT and filter design tests, directShiftedSpectrum backs
 * the framing test, and maxDifference turns two vectors into one number to hold against a
 * tolerance. Inputs come from seeded generators, so a failure repeats with the same data. Further
 * tests fix the limits: unsupported sizes, extreme cutoffs, empty signals and signals shorter or
 * longer than the frame.
 */
#include "signalprocessing.h"

#include <QtCore/QRandomGenerator>
#include <QtTest/QtTest>

#include <cmath>
#include <complex>

using namespace SignalProcessing;

namespace {

constexpr double kPi = 3.14159265358979323846;

using Complex = std::complex<double>;

// The transform by its definition, O(N^2).
QVector<Complex> directDft(const QVector<Complex> &x, bool forward)
{
    const int n = int(x.size());
    QVector<Complex> out(n);
    for (int k = 0; k < n; k++) {
        Complex sum = 0;
        for (int j = 0; j < n; j++) {
            // The product j * k is taken in double, so it cannot overflow int for long inputs.
            const double angle = (forward ? -2.0 : 2.0) * kPi * double(j) * double(k) / double(n);
            sum += x[j] * Complex(std::cos(angle), std::sin(angle));
        }
        // Only the forward direction divides by N, so forward followed by back returns the input
        // without further scaling.
        out[k] = forward ? sum / double(n) : sum;
    }
    return out;
}

// Values lie in [-1, 1) and depend only on the seed and the length.
QVector<double> randomSignal(int n, quint32 seed)
{
    QRandomGenerator rng(seed);
    QVector<double> v(n);
    for (double &x : v) {
        x = rng.generateDouble() * 2.0 - 1.0;
    }
    return v;
}

// |Re| of the positive-exponent transform of a frame whose halves are
// swapped, evaluated term by term.
QVector<double> directShiftedSpectrum(const QVector<double> &frame)
{
    const int n = int(frame.size());
    QVector<double> out(n);
    for (int k = 0; k < n; k++) {
        double sum = 0;
        for (int j = 0; j < n; j++) {
            // The index shift swaps the halves: with n = 8, j = 0 reads frame[4] and j = 4 reads
            // frame[0]. The frame is real, so the cosine terms alone give the real part.
            sum += frame[(j + n / 2) % n] * std::cos(2.0 * kPi * double(j) * double(k) / double(n));
        }
        out[k] = std::fabs(sum);
    }
    return out;
}

double maxDifference(const QVector<double> &a, const QVector<double> &b)
{
    // Vectors of different length yield infinity, which fails every "less than tolerance" check
    // and keeps the loop below within both vectors.
    if (a.size() != b.size()) {
        return INFINITY;
    }
    double worst = 0;
    for (qsizetype i = 0; i < a.size(); i++) {
        worst = std::max(worst, std::fabs(a[i] - b[i]));
    }
    return worst;
}

}

class TestSignalProcessing : public QObject
{
    Q_OBJECT

private slots:
    void fftMatchesDirectDft_data()
    {
        QTest::addColumn<int>("bits");
        QTest::addColumn<int>("direction");
        // 0 bits is a transform of a single point, where both directions must return the input
        // unchanged.
        for (int bits : {0, 1, 2, 3, 5, 8}) {
            QTest::addRow("forward, %d bits", bits) << bits << 1;
            QTest::addRow("positive exponent, %d bits", bits) << bits << 0;
        }
        // Any direction other than 0 counts as forward, and the reference call below uses the same
        // test.
        QTest::newRow("direction -1 is forward") << 4 << -1;
    }

    void fftMatchesDirectDft()
    {
        QFETCH(int, bits);
        QFETCH(int, direction);
        const int n = 1 << bits;
        // The two parts use different seeds, so a mix-up of real and imaginary data would show.
        QVector<double> re = randomSignal(n, 11 + bits);
        QVector<double> im = randomSignal(n, 97 + bits);
        QVector<Complex> x(n);
        for (int i = 0; i < n; i++) {
            x[i] = Complex(re[i], im[i]);
        }

        // The transform overwrites re and im, which is why the input was copied into x first.
        fftInPlace(direction, bits, re.data(), im.data());
        const QVector<Complex> expected = directDft(x, direction != 0);
        for (int k = 0; k < n; k++) {
            QVERIFY2(std::abs(Complex(re[k], im[k]) - expected[k]) < 1e-9 * n, qPrintable(QString::number(k)));
        }
    }

    void forwardThenBackIsIdentity()
    {
        const int bits = 10;
        const QVector<double> re0 = randomSignal(1 << bits, 3);
        const QVector<double> im0 = randomSignal(1 << bits, 4);
        QVector<double> re = re0;
        QVector<double> im = im0;
        fftInPlace(1, bits, re.data(), im.data());
        fftInPlace(0, bits, re.data(), im.data());
        QVERIFY(maxDifference(re, re0) < 1e-12);
        QVERIFY(maxDifference(im, im0) < 1e-12);
    }

    void unsupportedBitsLeaveDataAlone()
    {
        double re[2] = {1.0, 2.0};
        double im[2] = {3.0, 4.0};
        // 1 << 31 does not fit a signed int, and -1 is no size at all. Both calls must return
        // before touching the two-element arrays.
        fftInPlace(1, 31, re, im);
        fftInPlace(1, -1, re, im);
        QCOMPARE(re[1], 2.0);
        QCOMPARE(im[0], 3.0);
        QVERIFY(generateFirFilter(0.2, 31, false).isEmpty());
        QVERIFY(fftWithShift({1.0}, -2, false).isEmpty());
    }

    void firTapsMatchDirectDesign_data()
    {
        QTest::addColumn<double>("cutoff");
        QTest::addColumn<int>("bits");
        QTest::addColumn<bool>("hamming");
        QTest::newRow("0.1, 64 taps") << 0.1 << 6 << false;
        QTest::newRow("0.1, 64 taps, hamming") << 0.1 << 6 << true;
        QTest::newRow("0.27, 32 taps, hamming") << 0.27 << 5 << true;
        QTest::newRow("0.49, 16 taps") << 0.49 << 4 << false;
        // Two taps is the shortest filter for which the window formula is evaluated; its divisor n
        // - 1 is then 1.
        QTest::newRow("2 taps, hamming") << 0.3 << 1 << true;
    }

    // Frequency sampling written out: the desired response, mirrored,
    // through a direct transform, centred, optionally windowed.
    void firTapsMatchDirectDesign()
    {
        QFETCH(double, cutoff);
        QFETCH(int, bits);
        QFETCH(bool, hamming);
        const int n = 1 << bits;
        QVector<Complex> desired(n, 0.0);
        for (int i = 0; i < n; i++) {
            // The cutoff is a fraction of the sampling rate, cut down to whole bins: 0.1 with 64
            // taps gives int(6.4) = 6, so bins 0 to 5 pass.
            desired[i] = i < int(cutoff * n) ? 1.0 : 0.0;
        }
        for (int i = 0; i < n / 2; i++) {
            // Bin 0 pairs with bin n - 1 and not with itself: for six passing bins the mirror sets
            // 58 to 63. The transform is therefore not purely real, and only its real part is used
            // below.
            desired[n - 1 - i] = desired[i];
        }
        const QVector<Complex> raw = directDft(desired, true);
        QVector<double> expected(n);
        for (int i = 0; i < n; i++) {
            // The transform has its peak at index 0; the swap of halves moves it to n / 2, the
            // middle of the filter.
            expected[i] = raw[(i + n / 2) % n].real();
        }
        if (hamming) {
            for (int i = 0; i < n / 2; i++) {
                // The window is symmetric, so one weight serves both ends. It starts at 0.54 -
                // 0.46 = 0.08 for the outermost taps.
                const double w = 0.54 - 0.46 * std::cos(2.0 * kPi * i / (n - 1));
                expected[i] *= w;
                expected[n - 1 - i] *= w;
            }
        }
        QVERIFY(maxDifference(generateFirFilter(cutoff, bits, hamming), expected) < 1e-12);
    }

    void firCutoffLimits()
    {
        // No bin passes at or below zero, so all 32 taps must be exactly 0.
        for (double cutoff : {0.0, -0.3}) {
            const QVector<double> taps = generateFirFilter(cutoff, 5, false);
            QCOMPARE(taps.size(), 32);
            QCOMPARE(maxDifference(taps, QVector<double>(32, 0.0)), 0.0);
        }
        // From 0.5 upwards the lower half is filled completely and the mirror fills the rest. A
        // flat response transforms to a single 1 at index 0, which centring moves to index 16.
        for (double cutoff : {0.5, 0.8, 3.0}) {
            QVector<double> impulse(32, 0.0);
            impulse[16] = 1.0;
            QVERIFY(maxDifference(generateFirFilter(cutoff, 5, false), impulse) < 1e-12);
        }
        // With one tap there is no half to mirror, so bin 0 decides alone: int(0.3) is 0 and gives
        // 0, int(1.0) is 1 and gives 1.
        QCOMPARE(generateFirFilter(0.3, 0, true), QVector<double>({0.0}));
        QCOMPARE(generateFirFilter(1.0, 0, true), QVector<double>({1.0}));
    }

    // The response as the sampled-data page asks for it: the taps' spectrum
    // with four more bits, first half kept.
    void windowedFilterPassesLowAndStopsHigh()
    {
        const int bits = 6;
        const QVector<double> taps = generateFirFilter(0.1, bits, true);
        // The 64 taps are padded to 1024 points for a finer frequency grid. The first 512 values
        // cover frequencies from 0 to just under 0.5.
        const QVector<double> response = fftWithShift(taps, bits + 4, false).mid(0, 1 << (bits + 3));
        const int n = 1 << (bits + 4);
        for (int i = 0; i < response.size(); i++) {
            const double f = double(i) / n;
            // Between 0.05 and 0.16 the response falls from pass to stop, so nothing is asserted
            // there.
            if (f < 0.05) {
                QVERIFY2(std::fabs(response[i] - 1.0) < 0.02,
                         qPrintable(QStringLiteral("%1: %2").arg(f).arg(response[i])));
            } else if (f > 0.16) {
                QVERIFY2(response[i] < 0.005, qPrintable(QStringLiteral("%1: %2").arg(f).arg(response[i])));
            }
        }
    }

    void filterMatchesSlidingDotProduct_data()
    {
        QTest::addColumn<int>("length");
        QTest::addColumn<int>("tapCount");
        QTest::addColumn<bool>("centred");
        QTest::newRow("even taps, centred") << 40 << 8 << true;
        QTest::newRow("even taps, delayed") << 40 << 8 << false;
        QTest::newRow("odd taps, centred") << 25 << 5 << true;
        QTest::newRow("signal one longer than filter") << 9 << 8 << true;
        QTest::newRow("signal as long as filter") << 8 << 8 << true;
        QTest::newRow("signal shorter than filter") << 3 << 8 << false;
        QTest::newRow("no signal") << 0 << 4 << true;
    }

    void filterMatchesSlidingDotProduct()
    {
        QFETCH(int, length);
        QFETCH(int, tapCount);
        QFETCH(bool, centred);
        const QVector<double> signal = randomSignal(length, 21);
        const QVector<double> taps = randomSignal(tapCount, 22);
        const int half = tapCount / 2;

        // Centred output has half a filter of zeros at each end, delayed output has both halves in
        // front.
        QVector<double> expected(centred ? half : 2 * half, 0.0);
        // The strict comparison gives length - tapCount sums: 40 samples and 8 taps make 32, and 8
        // zeros bring the output back to 40. A signal no longer than the filter gives no sums,
        // only the zeros.
        for (int k = 0; k + tapCount < length; k++) {
            double sum = 0;
            for (int j = 0; j < tapCount; j++) {
                sum += signal[k + j] * taps[j];
            }
            expected.append(sum);
        }
        if (centred) {
            expected.append(QVector<double>(half, 0.0));
        }

        const QVector<double> filtered = filterSignal(signal, taps, centred);
        QVERIFY(maxDifference(filtered, expected) < 1e-12);
        // An odd tap count loses a sample when halved: 25 samples and 5 taps give 2 + 20 + 2 = 24,
        // so equal length is only checked for even counts.
        if (tapCount % 2 == 0 && length > tapCount) {
            QCOMPARE(filtered.size(), signal.size());
        }
    }

    void spectrumOfKnownTone()
    {
        const int bits = 7;
        const int n = 1 << bits;
        QVector<double> tone(n);
        for (int j = 0; j < n; j++) {
            tone[j] = 0.8 * std::cos(2.0 * kPi * 9.0 * j / n);
        }
        const QVector<double> spectrum = fftWithShift(tone, bits, true);
        QCOMPARE(spectrum.size(), n);
        for (int k = 0; k < n; k++) {
            // A real cosine splits evenly between bin 9 and its mirror 119, each with half of 0.8
            // once divided by the length. Swapping the halves flips the sign at odd bins, which
            // the absolute value hides.
            const double expected = (k == 9 || k == n - 9) ? 0.4 : 0.0;
            QVERIFY2(std::fabs(spectrum[k] - expected) < 1e-12, qPrintable(QString::number(k)));
        }
    }

    void spectrumFramesTheSignal_data()
    {
        QTest::addColumn<int>("length");
        QTest::addColumn<int>("bits");
        QTest::addColumn<bool>("divide");
        QTest::newRow("shorter, centred in zeros") << 37 << 6 << true;
        QTest::newRow("shorter, not divided") << 5 << 4 << false;
        QTest::newRow("longer, middle kept") << 100 << 5 << true;
        QTest::newRow("longer by one") << 33 << 5 << false;
        QTest::newRow("exact") << 16 << 4 << true;
    }

    void spectrumFramesTheSignal()
    {
        QFETCH(int, length);
        QFETCH(int, bits);
        QFETCH(bool, divide);
        const int n = 1 << bits;
        const QVector<double> signal = randomSignal(length, 5);
        QVector<double> frame(n, 0.0);
        if (length > n) {
            // Keeps the middle: 100 samples in a frame of 32 start at index 34, while 33 samples
            // start at 0 and lose only the last one.
            frame = signal.mid((length - n) / 2, n);
        } else {
            for (int i = 0; i < length; i++) {
                // A shorter signal is centred in zeros: 37 samples in a frame of 64 start at index
                // 13.
                frame[(n - length) / 2 + i] = signal[i];
            }
        }
        QVector<double> expected = directShiftedSpectrum(frame);
        if (divide) {
            for (double &v : expected) {
                // The divisor is the length of the whole signal, not of the frame, even when only
                // its middle was transformed.
                v /= length;
            }
        }
        QVERIFY(maxDifference(fftWithShift(signal, bits, divide), expected) < 1e-10);
    }

    void spectrumEdgeCases()
    {
        QCOMPARE(fftWithShift({-3.0}, 0, false), QVector<double>({3.0}));
        // The one-point frame keeps -3, and dividing its magnitude by the two samples of the
        // signal gives 1.5.
        QCOMPARE(fftWithShift({-3.0, 4.0}, 0, true), QVector<double>({1.5}));
        // An empty signal with division requested must give zeros, not the NaN of 0 / 0.
        const QVector<double> silent = fftWithShift({}, 3, true);
        QCOMPARE(silent, QVector<double>(8, 0.0));
    }
};

QTEST_GUILESS_MAIN(TestSignalProcessing)
#include "tst_signalprocessing.moc"
