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
    mDecoder->reset();
    QByteArray out;
    auto *src = reinterpret_cast<const uint8_t *>(in.constData());
    const qsizetype len = in.size();
    qsizetype sunk = 0;
    uint8_t buf[16];
    do {
        sunk += qsizetype(mDecoder->sink(src + sunk, std::size_t(len - sunk)));
        if (sunk == len) {
            mDecoder->finish();
        }
        bool more = true;
        while (more) {
            std::size_t written = 0;
            more = mDecoder->poll(buf, sizeof(buf), written);
            out.append(reinterpret_cast<const char *>(buf), qsizetype(written));
        }
    } while (sunk < len);

    const bool good = mDecoder->status() == HeatshrinkDecoder::Status::Ok;
    if (ok) {
        *ok = good;
    }
    return good ? out : QByteArray();
}
