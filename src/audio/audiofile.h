#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QString>

// A WAV or MP3 file as one channel of samples in -1..1 at *sampleRate; on
// failure an empty list and the reason in *error.
QList<float> loadAudioFileMono(const QString &path, int *sampleRate, QString *error);
// A whole WAV image held in memory, channels averaged.
QList<float> decodeWavMono(const QByteArray &bytes, int *sampleRate, QString *error);
// High-pass, resample, cut, normalise, compress and quantise to signed bytes
// in -127..127 at streamRate.
QByteArray prepareStreamSamples(const QList<float> &samples, int fileRate, int streamRate, double limitSeconds,
                                double highpassHz, double compress);
