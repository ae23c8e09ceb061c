/*
 * Turns a sound file into the signed bytes of a controller stream in two stages. The first picks a
 * WAV or MP3 reader from the leading bytes and yields mono float samples with their rate; the
 * second filters, resamples, normalises and quantises them. The functions keep no state between
 * calls, and an empty result stands for failure or for no sound. Limits on size, channels, rate
 * and duration are checked before the memory that depends on them is allocated.
 */
#include "audiofile.h"

#include "qminimp3.h"
#include "regularfile.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QFile>
#include <QtCore/QtEndian>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr int kMaxWavChannels = 256;
constexpr int kMaxWavRate = 1536000;

QString tr(const char *text)
{
    return QCoreApplication::translate("QObject", text);
}

// Returns the empty list itself, so that a caller can report and leave in one statement; a null
// error drops the message.
QList<float> failWith(QString *error, const QString &message)
{
    if (error) {
        *error = message;
    }
    return {};
}

} // namespace

QList<float> loadAudioFileMono(const QString &path, int *sampleRate, QString *error)
{
    // A FIFO would hold the open, a device would never end.
    QFile file(path);
    // The refusal test stands first, so the short circuit keeps open from being called on a
    // refused path.
    if (!RegularFile::refusal(path).isEmpty() || !file.open(QIODevice::ReadOnly)) {
        return failWith(error, tr("Could not open %1.").arg(path));
    }
    // Only the first bytes choose the reader; MP3 data is read by the
    // decoder itself, piece by piece.
    const QByteArray magic = file.peek(4);
    if (magic == "RIFF") {
        if (file.size() > QMiniMp3::kMaxFileBytes) {
            return failWith(error, tr("%1 is larger than %2 bytes.").arg(path).arg(QMiniMp3::kMaxFileBytes));
        }
        // The read has its own bound, which holds even if the file grows after the size check.
        const QByteArray bytes = file.read(QMiniMp3::kMaxFileBytes);
        file.close();
        int rate = 0;
        QList<float> samples = decodeWavMono(bytes, &rate, error);
        if (sampleRate && rate > 0) {
            *sampleRate = rate;
        }
        // A header may claim any rate: at 1 Hz a few bytes of data would last
        // for days and resampling them would not fit in memory.
        if (!samples.isEmpty() && double(samples.size()) > double(rate) * QMiniMp3::kMaxSeconds) {
            return failWith(error,
                            tr("%1 would play for more than %2 s at its sample rate of %3 Hz.")
                                .arg(path)
                                .arg(QMiniMp3::kMaxSeconds)
                                .arg(rate));
        }
        // A data chunk without one whole frame arrives here as an empty list with no message;
        // playFile words that case itself.
        return samples;
    }
    file.close();
    QList<float> samples;
    const int rate = QMiniMp3::decodeMono(path, &samples);
    if (rate > 0 && !samples.isEmpty()) {
        if (sampleRate) {
            *sampleRate = rate;
        }
        return samples;
    }
    return failWith(error, tr("%1 is neither a WAV file nor an MP3 this can decode.").arg(path));
}

// Walks the chunks from byte 12 and stops at the first data chunk, so the format has to come
// before it. The size field of the RIFF header is not consulted; the length of bytes bounds the
// walk instead.
QList<float> decodeWavMono(const QByteArray &bytes, int *sampleRate, QString *error)
{
    const auto *d = reinterpret_cast<const uchar *>(bytes.constData());
    const qint64 size = bytes.size();
    if (size < 12 || std::memcmp(d, "RIFF", 4) != 0 || std::memcmp(d + 8, "WAVE", 4) != 0) {
        return failWith(error, tr("Not a WAV file."));
    }
    int format = 0;
    int channels = 0;
    int rate = 0;
    int bits = 0;
    qint64 offset = 12;
    qint64 dataStart = -1;
    qint64 dataLength = 0;
    while (offset + 8 <= size) {
        // The unsigned 32-bit length is widened to 64 bits, so the sums with offset cannot
        // overflow. A chunk reaching past the end stops the walk.
        const qint64 length = qFromLittleEndian<quint32>(d + offset + 4);
        if (offset + 8 + length > size) {
            break;
        }
        const uchar *id = d + offset;
        const uchar *body = d + offset + 8;
        if (std::memcmp(id, "data", 4) == 0) {
            dataStart = offset + 8;
            dataLength = length;
            break;
        }
        // The bit depth lies at bytes 14 and 15 of the body, hence the minimum of 16.
        if (std::memcmp(id, "fmt ", 4) == 0 && length >= 16) {
            format = qFromLittleEndian<quint16>(body);
            channels = qFromLittleEndian<quint16>(body + 2);
            // Read as signed: a claim of 2^31 Hz or more turns negative and is refused with the
            // zero rates below.
            rate = qFromLittleEndian<qint32>(body + 4);
            bits = qFromLittleEndian<quint16>(body + 14);
            if (sampleRate) {
                *sampleRate = rate;
            }
            // The extensible format keeps the real tag in the first two bytes of its subformat, at
            // 24 and 25, so the body needs 26 bytes.
            if (length >= 26 && format == 0xFFFE) {
                format = qFromLittleEndian<quint16>(body + 24);
            }
        }
        // Chunks are padded to an even length: a body of 5 bytes at offset 12 puts the next header
        // at 12 + 8 + 5 + 1 = 26.
        offset += 8 + length + (length & 1);
    }
    if (dataStart < 0) {
        return failWith(error, tr("The WAV file has no data."));
    }
    if (channels <= 0 || rate <= 0) {
        return failWith(error, tr("The WAV file has no format before its data."));
    }
    // A header may claim any format: 65535 channels leave a few frames of
    // sound in megabytes, 2^31 - 1 Hz leaves none at any stream rate.
    if (channels > kMaxWavChannels || rate > kMaxWavRate) {
        return failWith(error,
                        tr("The WAV file claims %1 channels at %2 Hz; up to %3 channels at up to %4 Hz are read.")
                            .arg(channels)
                            .arg(rate)
                            .arg(kMaxWavChannels)
                            .arg(kMaxWavRate));
    }
    const bool pcm = format == 1 && (bits == 8 || bits == 16 || bits == 24 || bits == 32);
    const bool ieee = format == 3 && bits == 32;
    if (!pcm && !ieee) {
        return failWith(error,
                        tr("WAV format %1 with %2 bits is not read; save it as 16-bit PCM.")
                            .arg(QString::number(format), QString::number(bits)));
    }

    const int width = bits / 8;
    const qint64 frameSize = qint64(width) * channels;
    // Whole frames count: 10 bytes of 16-bit stereo at 4 bytes a frame give 2 frames, and the last
    // 2 bytes are left out.
    const qint64 frames = dataLength / frameSize;
    QList<float> out;
    out.reserve(frames);
    const uchar *p = d + dataStart;
    for (qint64 f = 0; f < frames; ++f) {
        float sum = 0.0f;
        for (int c = 0; c < channels; ++c, p += width) {
            float v = 0.0f;
            if (ieee) {
                v = qFromLittleEndian<float>(p);
            } else if (bits == 8) {
                // 8-bit WAV samples are unsigned with silence at 128: 0 becomes -1 and 255 becomes
                // about 0.992.
                v = (float(*p) - 128.0f) / 128.0f;
            } else if (bits == 16) {
                v = float(qFromLittleEndian<qint16>(p)) / 32768.0f;
            } else if (bits == 24) {
                qint32 s = qint32(quint32(p[0]) | quint32(p[1]) << 8 | quint32(p[2]) << 16);
                // Extends the sign of the 24-bit value: the bytes 00 00 80 give 8388608, less
                // 16777216 is -8388608, which scales to -1.
                if (s & 0x800000) {
                    s -= 0x1000000;
                }
                v = float(s) / 8388608.0f;
            } else {
                // Divided as double because a float cannot hold all 32 bits; the value is rounded
                // once, at the end.
                v = float(double(qFromLittleEndian<qint32>(p)) / 2147483648.0);
            }
            sum += v;
        }
        // The mean keeps full-scale channels within range, while opposite ones cancel: 1 and -1
        // give 0.
        out.append(sum / float(channels));
    }
    return out;
}

QByteArray prepareStreamSamples(const QList<float> &samples, int fileRate, int streamRate, double limitSeconds,
                                double highpassHz, double compress)
{
    const qsizetype n = samples.size();
    if (streamRate <= 0 || fileRate <= 0 || n == 0) {
        return {};
    }
    QList<float> x = samples;
    const float fc = float(std::max(highpassHz, 1.0));
    // The floor of 1 Hz above keeps this division finite. At 200 Hz and a file rate of 44100 Hz,
    // alpha comes to about 0.972.
    const float rc = 1.0f / (fc * 6.2831855f);
    const float dt = 1.0f / float(fileRate);
    const float alpha = rc / (rc + dt);
    for (int pass = 0; pass < 2; ++pass) {
        // Starting from the first sample makes the first output 0, so a constant offset causes no
        // jump. The second pass filters the first one's result, which steepens the cut.
        float prev = x[0];
        float y = 0.0f;
        for (qsizetype j = 0; j < n; ++j) {
            const float cur = x[j];
            y = alpha * (y + cur - prev);
            x[j] = y;
            prev = cur;
        }
    }

    // File samples per stream sample: 48000 Hz to 8000 Hz gives 6, and a value below 1 means the
    // stream is the faster one.
    const double ratio = double(fileRate) / double(streamRate);
    qint64 count = qint64(std::trunc(double(n) / ratio));
    if (limitSeconds > 0.0) {
        count = std::min(count, qint64(std::trunc(double(streamRate) * limitSeconds)));
    }
    // Whatever rate the samples claim, no stream outlasts what the readers
    // accept; the output is allocated before a single sample is looked at.
    count = std::min(count, qint64(streamRate) * QMiniMp3::kMaxSeconds);
    count = std::max<qint64>(count, 0);
    QList<float> out(count);
    float peak = 0.0f;
    for (qint64 j = 0; j < count; ++j) {
        const qint64 k0 = qint64(std::trunc(double(j) * ratio));
        const qint64 k1 = qint64(std::trunc(double(j + 1) * ratio));
        // At a ratio of 6, output 1 averages samples 6 to 11. At 0.5 the span may be empty, so it
        // is widened to one sample and each file sample is used twice.
        const qint64 end = std::max(std::min<qint64>(n, k1), k0 + 1);
        double sum = 0.0;
        for (qint64 k = k0; k < end && k < n; ++k) {
            sum += x[k];
        }
        const float v = float(sum / double(end - k0));
        out[j] = v;
        // A NaN compares false here and leaves the peak as it was.
        peak = std::max(peak, std::fabs(v));
    }

    // Near silence gets gain 0, which avoids a division by zero and does not blow faint noise up
    // to full scale.
    const float gain = peak > 0.000001f ? 1.0f / peak : 0.0f;
    const float c = float(compress);
    QByteArray result(count, Qt::Uninitialized);
    for (qint64 j = 0; j < count; ++j) {
        float v = out[j] * gain;
        if (c > 0.01f) {
            // Dividing by tanh(c) keeps full scale at 1 while quiet parts rise: with c = 2, 0.5
            // becomes about 0.79. At c = 0 this would be 0 / 0, hence the threshold.
            v = std::tanh(c * v) / std::tanh(c);
        }
        // A float file may hold NaN or infinities; they play as silence.
        float q = std::isfinite(v) ? v * 127.0f : 0.0f;
        // Rounds halves away from zero, 63.5 to 64 and -63.5 to -64, so both half-waves are
        // treated alike.
        q = q < 0 ? std::trunc(q - 0.5f) : std::trunc(q + 0.5f);
        q = std::clamp(q, -127.0f, 127.0f);
        result[j] = char(qint8(q));
    }
    return result;
}
