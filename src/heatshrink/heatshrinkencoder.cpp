#include "heatshrinkencoder.h"

#include "heatshrinkformat.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr std::size_t kMinMatch = 3; // 2 bytes as a reference take 19 bits, as literals 18
constexpr int kHashBits = 15;
constexpr int kMaxChain = 128;

class BitWriter
{
public:
    explicit BitWriter(std::vector<uint8_t> &out)
        : mOut(out)
    {
    }

    void put(uint32_t value, int bits)
    {
        for (int i = bits - 1; i >= 0; --i) {
            mCurrent = uint8_t((mCurrent << 1) | ((value >> i) & 1));
            if (++mCount == 8) {
                mOut.push_back(mCurrent);
                mCurrent = 0;
                mCount = 0;
            }
        }
    }

    void flush()
    {
        if (mCount > 0) {
            mOut.push_back(uint8_t(mCurrent << (8 - mCount)));
            mCurrent = 0;
            mCount = 0;
        }
    }

private:
    std::vector<uint8_t> &mOut;
    uint8_t mCurrent = 0;
    int mCount = 0;
};

inline uint32_t hash3(const uint8_t *p)
{
    const uint32_t v = uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
    return (v * 2654435761u) >> (32 - kHashBits);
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
    HeatshrinkEncoder enc;
    enc.sink(data, size);
    enc.finish();
    return std::move(enc.mOutput);
}

void HeatshrinkEncoder::encodeAll()
{
    using namespace heatshrink;
    const uint8_t *in = mInput.data();
    const std::size_t n = mInput.size();
    mOutput.clear();
    mOutput.reserve(n + n / 8 + 1);
    BitWriter bits(mOutput);

    // Positions are stored plus one so that zero means "none".
    std::vector<std::size_t> head(std::size_t(1) << kHashBits, 0);
    std::vector<std::size_t> prev(kWindowSize, 0);
    const std::size_t mask = kWindowSize - 1;

    auto insert = [&](std::size_t pos) {
        if (pos + kMinMatch <= n) {
            const uint32_t h = hash3(in + pos);
            prev[pos & mask] = head[h];
            head[h] = pos + 1;
        }
    };

    std::size_t pos = 0;
    while (pos < n) {
        std::size_t bestLen = 0;
        std::size_t bestDist = 0;
        const std::size_t maxLen = std::min(kMaxMatch, n - pos);
        if (maxLen >= kMinMatch) {
            std::size_t cand = head[hash3(in + pos)];
            int depth = 0;
            while (cand != 0 && depth++ < kMaxChain) {
                const std::size_t c = cand - 1;
                if (c >= pos || pos - c > kWindowSize) {
                    break;
                }
                std::size_t len = 0;
                while (len < maxLen && in[c + len] == in[pos + len]) {
                    ++len;
                }
                if (len > bestLen) {
                    bestLen = len;
                    bestDist = pos - c;
                    if (len == maxLen) {
                        break;
                    }
                }
                const std::size_t next = prev[c & mask];
                if (next >= cand) {
                    break;
                }
                cand = next;
            }
        }

        if (bestLen >= kMinMatch) {
            bits.put(0, 1);
            bits.put(uint32_t(bestDist - 1), kWindowBits);
            bits.put(uint32_t(bestLen - 1), kLookaheadBits);
            for (std::size_t i = 0; i < bestLen; ++i) {
                insert(pos + i);
            }
            pos += bestLen;
        } else {
            bits.put(1, 1);
            bits.put(in[pos], 8);
            insert(pos);
            ++pos;
        }
    }
    bits.flush();
}
