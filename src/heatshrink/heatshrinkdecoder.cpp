#include "heatshrinkdecoder.h"

#include "heatshrinkformat.h"

#include <algorithm>
#include <bit>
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
    return decode(
        data, size,
        [&out](std::size_t n) {
            out.resize(n);
            return out.data();
        },
        maxOutput);
}

namespace {

uint64_t loadBigEndian64(const uint8_t *p)
{
    uint64_t v;
    std::memcpy(&v, p, sizeof(v));
    if constexpr (std::endian::native == std::endian::little) {
        v = __builtin_bswap64(v);
    }
    return v;
}

} // namespace

HeatshrinkDecoder::Status HeatshrinkDecoder::decode(const uint8_t *data, std::size_t size, const Resize &resize,
                                                    std::size_t maxOutput)
{
    using namespace heatshrink;
    // Pending bits sit at the top of acc; the bits below the count are either
    // zero or the true next bits of the stream, so a refill may OR them again.
    uint64_t acc = 0;
    int nbits = 0;
    std::size_t pos = 0;

    // Firmware packs to about half; the doubling below covers the rest.
    std::size_t cap = std::min(maxOutput, std::max<std::size_t>(size * 3, 4096));
    uint8_t *out = resize(cap);
    std::size_t used = 0;
    Status status = Status::Ok;

    for (;;) {
        if (nbits < kBackrefBits) {
            if (size - pos >= 8) {
                acc |= loadBigEndian64(data + pos) >> nbits;
                const int bytes = (63 - nbits) >> 3;
                pos += std::size_t(bytes);
                nbits += bytes * 8;
            } else {
                while (nbits <= 56 && pos < size) {
                    acc |= uint64_t(data[pos++]) << (56 - nbits);
                    nbits += 8;
                }
            }
        }
        if (nbits == 0) {
            break;
        }
        const bool literal = acc >> 63;
        if (nbits < (literal ? kLiteralBits : kBackrefBits)) {
            // The input is spent (a refill leaves fewer than 19 bits only at
            // its end): what is left may only be the zero padding of the last
            // byte, and bits past the count are zero here.
            if (nbits >= 8 || acc != 0) {
                status = Status::Truncated;
            }
            break;
        }
        // A token never writes more than kMaxMatch bytes; once the buffer has
        // reached the limit, the checks below keep every write inside it.
        if (cap - used < kMaxMatch && cap < maxOutput) {
            cap = std::min(maxOutput, std::max(cap * 2, used + kMaxMatch));
            out = resize(cap);
        }
        if (literal) {
            if (used >= maxOutput) {
                status = Status::TooLarge;
                break;
            }
            out[used++] = uint8_t(acc >> (64 - kLiteralBits));
            acc <<= kLiteralBits;
            nbits -= kLiteralBits;
            continue;
        }
        const std::size_t dist = std::size_t((acc >> (64 - 1 - kWindowBits)) & (kWindowSize - 1)) + 1;
        std::size_t count = std::size_t((acc >> (64 - kBackrefBits)) & (kMaxMatch - 1)) + 1;
        acc <<= kBackrefBits;
        nbits -= kBackrefBits;
        // used never exceeds the limit, so the difference cannot wrap.
        if (count > maxOutput - used) {
            status = Status::TooLarge;
            break;
        }
        std::size_t from;
        if (dist > used) {
            // Before the first byte the window holds zeros.
            const std::size_t zeros = std::min(count, dist - used);
            std::memset(out + used, 0, zeros);
            used += zeros;
            count -= zeros;
            from = 0;
        } else {
            from = used - dist;
        }
        if (dist >= count) {
            std::memcpy(out + used, out + from, count);
            used += count;
        } else {
            // The copy overlaps what it writes: a run, one byte at a time.
            for (std::size_t i = 0; i < count; ++i) {
                out[used++] = out[from++];
            }
        }
    }
    resize(used);
    return status;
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
            // The output never exceeds the limit, so the difference cannot wrap.
            if (count > mMaxOutput - mOutput.size()) {
                mStatus = Status::TooLarge;
                return;
            }
            // Before the first byte the window holds zeros.
            for (std::size_t i = 0; i < count; ++i) {
                const std::size_t size = mOutput.size();
                mOutput.push_back(dist > size ? uint8_t(0) : mOutput[size - dist]);
            }
        }
    }
}
