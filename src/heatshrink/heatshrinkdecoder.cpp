#include "heatshrinkdecoder.h"

#include "heatshrinkformat.h"

#include <algorithm>
#include <cstring>

HeatshrinkDecoder::HeatshrinkDecoder(std::size_t maxOutput)
    : mMaxOutput(maxOutput)
{
}

void HeatshrinkDecoder::reset()
{
    mInput.clear();
    mBitPos = 0;
    mOutput.clear();
    mPolled = 0;
    mStatus = Status::Ok;
    mFinished = false;
}

std::size_t HeatshrinkDecoder::sink(const uint8_t *data, std::size_t size)
{
    if (mFinished || mStatus != Status::Ok || size == 0) {
        return 0;
    }
    mInput.insert(mInput.end(), data, data + size);
    return size;
}

void HeatshrinkDecoder::finish()
{
    mFinished = true;
}

bool HeatshrinkDecoder::poll(uint8_t *out, std::size_t size, std::size_t &written)
{
    decodeAvailable();
    const std::size_t n = std::min(size, mOutput.size() - mPolled);
    if (n > 0) {
        std::memcpy(out, mOutput.data() + mPolled, n);
    }
    mPolled += n;
    written = n;
    return mPolled < mOutput.size();
}

HeatshrinkDecoder::Status HeatshrinkDecoder::decode(const uint8_t *data, std::size_t size, std::vector<uint8_t> &out,
                                                    std::size_t maxOutput)
{
    HeatshrinkDecoder dec(maxOutput);
    dec.sink(data, size);
    dec.finish();
    dec.decodeAvailable();
    out = std::move(dec.mOutput);
    return dec.mStatus;
}

bool HeatshrinkDecoder::bitsLeft(std::size_t n) const
{
    return mInput.size() * 8 - mBitPos >= n;
}

uint32_t HeatshrinkDecoder::readBits(int n)
{
    uint32_t value = 0;
    for (int i = 0; i < n; ++i) {
        const uint8_t byte = mInput[mBitPos >> 3];
        value = (value << 1) | ((byte >> (7 - (mBitPos & 7))) & 1);
        ++mBitPos;
    }
    return value;
}

void HeatshrinkDecoder::decodeAvailable()
{
    using namespace heatshrink;
    while (mStatus == Status::Ok && bitsLeft(1)) {
        const bool literal = (mInput[mBitPos >> 3] >> (7 - (mBitPos & 7))) & 1;
        const std::size_t need = literal ? kLiteralBits : kBackrefBits;
        if (!bitsLeft(need)) {
            if (mFinished) {
                // Only zero padding of the last byte may remain.
                const std::size_t rest = mInput.size() * 8 - mBitPos;
                if (rest >= 8 || readBits(int(rest)) != 0) {
                    mStatus = Status::Truncated;
                }
            }
            return;
        }
        readBits(1);
        if (literal) {
            if (mOutput.size() >= mMaxOutput) {
                mStatus = Status::TooLarge;
                return;
            }
            mOutput.push_back(uint8_t(readBits(8)));
        } else {
            const std::size_t dist = std::size_t(readBits(kWindowBits)) + 1;
            const std::size_t count = std::size_t(readBits(kLookaheadBits)) + 1;
            if (dist > mOutput.size()) {
                mStatus = Status::BadReference;
                return;
            }
            // The output never exceeds the limit, so the difference cannot wrap.
            if (count > mMaxOutput - mOutput.size()) {
                mStatus = Status::TooLarge;
                return;
            }
            std::size_t from = mOutput.size() - dist;
            for (std::size_t i = 0; i < count; ++i) {
                mOutput.push_back(mOutput[from++]);
            }
        }
    }
}
