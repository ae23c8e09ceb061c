/*
 * Decodes an MP3 file to the samples of its first channel through libmpg123, which is looked up at
 * run time. decodeMono checks the file, gets the function table from mp3Api, feeds the file to a
 * decoder handle in pieces and drains the frames after each piece. Decoding stops at the end of
 * the file, at a second or unusable format, at the time limit or when a feed fails. decodeFileMono
 * puts an access check in front and widens the floats to doubles.
 */
#include "qminimp3.h"

#include "audioqml.h"

#include <QtCore/QFile>
#include <QtCore/QLibrary>
#include <QtCore/QLoggingCategory>

#include <mpg123.h>

#include <memory>
#include <type_traits>

// The name a function has in the library, after the header's own renaming.
#define FW_MPG123_SYMBOL_TEXT(name) #name
// The extra macro level lets the preprocessor expand the argument before it becomes text. Where
// the header defines mpg123_decode_frame as mpg123_decode_frame_64, the lookup uses the longer
// name too.
#define FW_MPG123_SYMBOL(name) FW_MPG123_SYMBOL_TEXT(name)

namespace {

// libmpg123, loaded on the first MP3 read: the jobs that play none map none
// of it.
struct Mp3Api
{
    decltype(&mpg123_new) newHandle = nullptr;
    decltype(&mpg123_delete) deleteHandle = nullptr;
    decltype(&mpg123_close) close = nullptr;
    decltype(&mpg123_param) param = nullptr;
    decltype(&mpg123_open_feed) openFeed = nullptr;
    decltype(&mpg123_feed) feed = nullptr;
    decltype(&mpg123_decode_frame) decodeFrame = nullptr;
    decltype(&mpg123_getformat) getFormat = nullptr;
    decltype(&mpg123_plain_strerror) plainStrerror = nullptr;
    QString error;
};

const Mp3Api &mp3Api()
{
    // Runs once, at the first call, and later calls share the result, so a failed load is not
    // tried again. The pointers outlive the local QLibrary because its destructor does not unload
    // the library.
    static const Mp3Api api = [] {
        Mp3Api f;
        QLibrary library(QStringLiteral(FW_MPG123_NAME), FW_MPG123_MAJOR);
        const auto resolve = [&library](auto &slot, const char *name) {
            slot = reinterpret_cast<std::remove_reference_t<decltype(slot)>>(library.resolve(name));
            return slot != nullptr;
        };
        const bool all = resolve(f.newHandle, FW_MPG123_SYMBOL(mpg123_new))
            && resolve(f.deleteHandle, FW_MPG123_SYMBOL(mpg123_delete))
            && resolve(f.close, FW_MPG123_SYMBOL(mpg123_close)) && resolve(f.param, FW_MPG123_SYMBOL(mpg123_param))
            && resolve(f.openFeed, FW_MPG123_SYMBOL(mpg123_open_feed)) && resolve(f.feed, FW_MPG123_SYMBOL(mpg123_feed))
            && resolve(f.decodeFrame, FW_MPG123_SYMBOL(mpg123_decode_frame))
            && resolve(f.getFormat, FW_MPG123_SYMBOL(mpg123_getformat))
            && resolve(f.plainStrerror, FW_MPG123_SYMBOL(mpg123_plain_strerror));
        if (!all) {
            // Drops the pointers already found, so that a null newHandle alone tells the caller
            // that the library cannot be used.
            f = Mp3Api();
            f.error = library.errorString();
        }
        return f;
    }();
    return api;
}

struct HandleDeleter
{
    void operator()(mpg123_handle *h) const
    {
        mp3Api().close(h);
        mp3Api().deleteHandle(h);
    }
};

} // namespace

QMiniMp3::QMiniMp3(QObject *parent)
    : QObject(parent)
{
}

int QMiniMp3::decodeMono(const QString &path, QList<float> *samples)
{
    // Cleared before the first check, so a return of -1 comes with an empty list rather than the
    // caller's old samples.
    samples->clear();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qWarning() << "Could not open MP3 file";
        return -1;
    }
    if (!path.endsWith(QLatin1String("mp3"), Qt::CaseInsensitive)) {
        qWarning() << "Invalid file ending";
        return -1;
    }
    if (file.size() > kMaxFileBytes) {
        qWarning() << "Too large file";
        return -1;
    }

    const Mp3Api &mp3 = mp3Api();
    if (!mp3.newHandle) {
        qWarning() << "MP3 decoder not available:" << mp3.error;
        return -1;
    }
    int err = MPG123_OK;
    std::unique_ptr<mpg123_handle, HandleDeleter> handle(mp3.newHandle(nullptr, &err));
    if (!handle) {
        qWarning() << "MP3 decoder not available:" << mp3.plainStrerror(err);
        return -1;
    }
    mpg123_handle *h = handle.get();
    mp3.param(h, MPG123_ADD_FLAGS, MPG123_FORCE_FLOAT | MPG123_QUIET, 0.0);
    if (mp3.openFeed(h) != MPG123_OK) {
        return -1;
    }

    long rate = -1;
    int channels = 0;
    qint64 maxSamples = 0;
    bool full = false;
    // Fed in pieces so the decoder never holds a second copy of the file.
    constexpr qint64 kPiece = 64 * 1024;
    QByteArray piece;
    while (!full && !(piece = file.read(kPiece)).isEmpty()) {
        if (mp3.feed(h, reinterpret_cast<const unsigned char *>(piece.constData()), size_t(piece.size()))
            != MPG123_OK) {
            break;
        }
        // One piece may hold many frames or less than one, so frames are taken until the decoder
        // asks for more input. A decoding error also leaves this loop, and the next piece is still
        // fed.
        for (;;) {
            off_t frame = 0;
            unsigned char *audio = nullptr;
            size_t bytes = 0;
            const int rc = mp3.decodeFrame(h, &frame, &audio, &bytes);
            if (rc == MPG123_NEW_FORMAT) {
                if (rate > 0) {
                    // Only the first format is kept.
                    full = true;
                    break;
                }
                int encoding = 0;
                mp3.getFormat(h, &rate, &channels, &encoding);
                // The audio is read as floats further down, so another encoding has to end the
                // decoding here. Setting rate back to -1 makes the whole call report failure.
                if (encoding != MPG123_ENC_FLOAT_32 || channels < 1 || rate <= 0) {
                    rate = -1;
                    full = true;
                    break;
                }
                // At 44100 Hz this is 26460000 samples for the one channel that is kept.
                maxSamples = qint64(rate) * kMaxSeconds;
                continue;
            }
            if (rc != MPG123_OK) {
                if (rc != MPG123_NEED_MORE && rc != MPG123_DONE && rc != MPG123_ERR) {
                    continue;
                }
                break;
            }
            if (rate <= 0 || !audio) {
                continue;
            }
            // The buffer belongs to the decoder and is reused by later frames, so the values are
            // copied out. Channels are interleaved: 9216 bytes of stereo are 2304 floats, and
            // stepping by 2 keeps 1152 of them.
            const auto *values = reinterpret_cast<const float *>(audio);
            const size_t count = bytes / sizeof(float);
            for (size_t i = 0; i < count; i += size_t(channels)) {
                if (samples->size() >= maxSamples) {
                    qWarning() << "MP3 longer than" << kMaxSeconds << "s: the rest is left out";
                    full = true;
                    break;
                }
                samples->append(values[i]);
            }
            if (full) {
                break;
            }
        }
    }
    return rate > 0 ? int(rate) : -1;
}

MiniMp3Dec QMiniMp3::decodeFileMono(QString path)
{
    MiniMp3Dec result;
    if (!AudioQml::fileAccessAllowed(this)) {
        return result;
    }
    QList<float> samples;
    const int rate = decodeMono(path, &samples);
    if (rate <= 0) {
        return result;
    }
    result.fSamp = rate;
    result.samples.reserve(samples.size());
    for (float v : samples) {
        result.samples.append(double(v));
    }
    return result;
}
