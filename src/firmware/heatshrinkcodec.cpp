#include "heatshrinkcodec.h"

#include "heatshrinkdecoder.h"
#include "heatshrinkencoder.h"

HeatshrinkCodec::HeatshrinkCodec()
    : mDecoder(std::make_unique<HeatshrinkDecoder>())
{
}

HeatshrinkCodec::~HeatshrinkCodec() = default;

void HeatshrinkCodec::setMaxOutput(qsizetype maxOutput)
{
    mDecoder->setMaxOutput(std::size_t(qMax<qsizetype>(0, maxOutput)));
}

QByteArray HeatshrinkCodec::encode(const QByteArray &in)
{
    // Straight from the caller's bytes into the result: no copy of the input
    // and no zero-filled scratch buffer.
    const std::size_t len = std::size_t(in.size());
    QByteArray out(qsizetype(HeatshrinkEncoder::maxEncodedSize(len)), Qt::Uninitialized);
    const std::size_t used = HeatshrinkEncoder::encode(reinterpret_cast<const uint8_t *>(in.constData()), len,
                                                       reinterpret_cast<uint8_t *>(out.data()));
    out.truncate(qsizetype(used));
    return out;
}

QByteArray HeatshrinkCodec::decode(const QByteArray &in, bool *ok)
{
    // One pass over the whole stream straight into the result.
    QByteArray out;
    const auto status = HeatshrinkDecoder::decode(
        reinterpret_cast<const uint8_t *>(in.constData()), std::size_t(in.size()),
        [&out](std::size_t n) {
            out.resize(qsizetype(n));
            return reinterpret_cast<uint8_t *>(out.data());
        },
        mDecoder->maxOutput());
    const bool good = status == HeatshrinkDecoder::Status::Ok;
    if (ok) {
        *ok = good;
    }
    return good ? out : QByteArray();
}
