#pragma once

#include "datatypes.h"

#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QString>

// Our MP3 layer over libmpg123: whole files to the samples of their first
// channel, for playback and for QML scripts.
class QMiniMp3 : public QObject
{
    Q_OBJECT

public:
    explicit QMiniMp3(QObject *parent = nullptr);

    Q_INVOKABLE MiniMp3Dec decodeFileMono(QString path);

    // The first channel straight into floats, at most maxSeconds of it, so a
    // file within the byte cap cannot grow into gigabytes of samples.
    // Returns the sample rate, or -1 when nothing was decoded.
    static int decodeMono(const QString &path, QList<float> *samples);

    static constexpr qint64 kMaxFileBytes = 100000000;
    static constexpr int kMaxSeconds = 600;
};
