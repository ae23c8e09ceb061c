#include "heatshrinkencoder.h"

#include "heatshrinkformat.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace {

constexpr std::size_t kMinMatch = 3; // 2 bytes as a reference take 19 bits, as literals 18
constexpr int kHashBits = 15;
// The chain is walked to the end of the window, so each match is the longest
// there is; only when the walks of an input grow long on average (many short
// repeats of the same few bytes) is the walk cut, to bound the time per byte.
constexpr int kFullChain = int(heatshrink::kWindowSize);
constexpr int kShortChain = 256;
constexpr std::size_t kStepsPerByteBeforeCut = 48;

// Collects tokens in a 64-bit register and stores whole bytes; the caller's
// buffer holds the worst case, so no bound is checked per token.
class HeatshrinkBitSink
{
public:
    explicit HeatshrinkBitSink(uint8_t *out)
        : mOut(out)
        , mAt(out)
    {
    }

    void put(uint32_t value, int bits)
    {
        mAcc = (mAcc << bits) | value;
        mCount += bits;
        while (mCount >= 8) {
            mCount -= 8;
            *mAt++ = uint8_t(mAcc >> mCount);
        }
    }

    std::size_t finish()
    {
        if (mCount > 0) {
            *mAt++ = uint8_t(mAcc << (8 - mCount));
            mCount = 0;
        }
        return std::size_t(mAt - mOut);
    }

private:
    uint8_t *mOut;
    uint8_t *mAt;
    uint64_t mAcc = 0;
    int mCount = 0;
};

inline uint32_t heatshrinkHash3(const uint8_t *p)
{
    const uint32_t v = uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
    return (v * 2654435761u) >> (32 - kHashBits);
}

// Length of the common start of a and b, up to max.
inline std::size_t heatshrinkCommon(const uint8_t *a, const uint8_t *b, std::size_t max)
{
    std::size_t len = 0;
    while (len + 8 <= max) {
        uint64_t x;
        uint64_t y;
        std::memcpy(&x, a + len, 8);
        std::memcpy(&y, b + len, 8);
        const uint64_t diff = x ^ y;
        if (diff != 0) {
            if constexpr (std::endian::native == std::endian::little) {
                return len + std::size_t(std::countr_zero(diff) / 8);
            } else {
                return len + std::size_t(std::countl_zero(diff) / 8);
            }
        }
        len += 8;
    }
    while (len < max && a[len] == b[len]) {
        ++len;
    }
    return len;
}

} // namespace

HeatshrinkEncoder::HeatshrinkEncoder() = default;

void HeatshrinkEncoder::reset()
{
    mInput.clear();
    mOutput.clear();
    mPolled = 0;
    mFinished = false;
}

std::size_t HeatshrinkEncoder::sink(const uint8_t *data, std::size_t size)
{
    if (mFinished || size == 0) {
        return 0;
    }
    mInput.insert(mInput.end(), data, data + size);
    return size;
}

void HeatshrinkEncoder::finish()
{
    if (!mFinished) {
        mFinished = true;
        encodeAll();
        mInput.clear();
        mInput.shrink_to_fit();
    }
}

bool HeatshrinkEncoder::poll(uint8_t *out, std::size_t size, std::size_t &written)
{
    const std::size_t n = std::min(size, mOutput.size() - mPolled);
    if (n > 0) {
        std::memcpy(out, mOutput.data() + mPolled, n);
    }
    mPolled += n;
    written = n;
    return mPolled < mOutput.size();
}

std::vector<uint8_t> HeatshrinkEncoder::encode(const uint8_t *data, std::size_t size)
{
    std::vector<uint8_t> out(maxEncodedSize(size));
    out.resize(encode(data, size, out.data()));
    return out;
}

std::size_t HeatshrinkEncoder::maxEncodedSize(std::size_t size)
{
    return (size * std::size_t(heatshrink::kLiteralBits) + 7) / 8;
}

void HeatshrinkEncoder::encodeAll()
{
    mOutput.resize(maxEncodedSize(mInput.size()));
    mOutput.resize(encode(mInput.data(), mInput.size(), mOutput.data()));
}

std::size_t HeatshrinkEncoder::encode(const uint8_t *in, std::size_t n, uint8_t *out)
{
    using namespace heatshrink;
    HeatshrinkBitSink bits(out);

    // Positions are stored plus one so that zero means "none".
    std::vector<uint32_t> head(std::size_t(1) << kHashBits, 0);
    std::vector<uint32_t> prev(kWindowSize, 0);
    constexpr std::size_t mask = kWindowSize - 1;
    const std::size_t hashable = n >= kMinMatch ? n - kMinMatch + 1 : 0;

    auto insert = [&](std::size_t pos) {
        if (pos < hashable) {
            const uint32_t h = heatshrinkHash3(in + pos);
            prev[pos & mask] = head[h];
            head[h] = uint32_t(pos + 1);
        }
    };

    std::size_t steps = 0;
    std::size_t pos = 0;
    while (pos < n) {
        std::size_t bestLen = 0;
        std::size_t bestDist = 0;
        const std::size_t maxLen = std::min(kMaxMatch, n - pos);
        if (maxLen >= kMinMatch) {
            const int chain = steps > kStepsPerByteBeforeCut * pos ? kShortChain : kFullChain;
            const uint8_t *here = in + pos;
            std::size_t cand = head[heatshrinkHash3(here)];
            int depth = 0;
            while (cand != 0 && depth++ < chain) {
                const std::size_t c = cand - 1;
                if (pos - c > kWindowSize) {
                    break;
                }
                const uint8_t *there = in + c;
                // Only a candidate that agrees one byte past the best so far
                // can beat it.
                if (there[bestLen] == here[bestLen]) {
                    const std::size_t len = heatshrinkCommon(there, here, maxLen);
                    if (len > bestLen) {
                        bestLen = len;
                        bestDist = pos - c;
                        if (len == maxLen) {
                            break;
                        }
                    }
                }
                const std::size_t next = prev[c & mask];
                if (next >= cand) {
                    break;
                }
                cand = next;
            }
            steps += std::size_t(depth);
        }

        if (bestLen >= kMinMatch) {
            bits.put((uint32_t(bestDist - 1) << kLookaheadBits) | uint32_t(bestLen - 1), kBackrefBits);
            for (std::size_t i = 0; i < bestLen; ++i) {
                insert(pos + i);
            }
            pos += bestLen;
        } else {
            bits.put(0x100u | in[pos], kLiteralBits);
            insert(pos);
            ++pos;
        }
    }
    return bits.finish();
}
