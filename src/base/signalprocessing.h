#pragma once

#include <QtCore/QVector>

// Stateless signal processing for sampled controller data: a radix-2 complex
// transform, low-pass FIR design by frequency sampling, direct FIR filtering
// and a centred spectrum. Counts are given as powers of two by their exponent
// (bits), which must lie from 0 to 30; other exponents do nothing (the
// transform) or give an empty result.
namespace SignalProcessing {

// Transforms 2^bits points in place. A non-zero direction is the forward
// transform with the negative exponent, divided by the point count; zero is
// the positive exponent without the division.
void fftInPlace(int direction, int bits, double *re, double *im);

// 2^bits low-pass taps; cutoff is a fraction of the sampling rate. hamming
// applies a Hamming window to the taps.
QVector<double> generateFirFilter(double cutoff, int bits, bool hamming);

// The signal filtered by direct summation, padded with zeros so that an even
// tap count keeps its length: centred keeps a symmetric filter's output
// aligned with its input, otherwise the output lags by the whole filter.
QVector<double> filterSignal(const QVector<double> &signal, const QVector<double> &taps, bool centred);

// Magnitudes of the real parts of the transform of the signal, centred in
// 2^bits points (cut to its middle when longer), index 0 being frequency 0.
QVector<double> fftWithShift(const QVector<double> &signal, int bits, bool divideByLength);

}
