#include "heatshrinkcodec.h"

#include "heatshrinkdecoder.h"
#include "heatshrinkencoder.h"

HeatshrinkCodec::HeatshrinkCodec()
    : mEncoder(std::make_unique<HeatshrinkEncoder>())
    , mDecoder(std::make_unique<HeatshrinkDecoder>())
{
}

HeatshrinkCodec::~HeatshrinkCodec() = default;

void HeatshrinkCodec::setMaxOutput(qsizetype maxOutput)
{
    mDecoder->setMaxOutput(std::size_t(qMax<qsizetype>(0, maxOutput)));
}

QByteArray HeatshrinkCodec::encode(const QByteArray &in)
{
    mEncoder->reset();
    const qsizetype len = in.size();
    QByteArray out(len + len / 2 + 4, '\0');
    auto *src = reinterpret_cast<const uint8_t *>(in.constData());
    auto *dst = reinterpret_cast<uint8_t *>(out.data());
    qsizetype sunk = 0;
    qsizetype used = 0;
    while (sunk < len || len == 0) {
        sunk += qsizetype(mEncoder->sink(src + sunk, std::size_t(len - sunk)));
        if (sunk == len) {
            mEncoder->finish();
        }
        bool more = true;
        while (more && used < out.size()) {
            std::size_t written = 0;
            more = mEncoder->poll(dst + used, std::size_t(out.size() - used), written);
            used += qsizetype(written);
        }
        if (sunk == len) {
            break;
        }
    }
    out.truncate(used);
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
