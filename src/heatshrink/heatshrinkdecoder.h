#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

// LZSS decoder for the heatshrink stream of heatshrinkformat.h (13-bit window,
// 5-bit lookahead). Streams come from files and boards, so the decoder checks
// everything: output beyond the caller's limit and a stream cut inside a token
// (anything left at the end other than fewer than 8 zero padding bits) are
// errors, never crashes. A reference that reaches before the first output
// byte reads zeros: a board's window starts zero-filled and encoders use that.
//
// Driven like a streaming kit (reset, sink input, finish, poll output), or in
// one pass over a whole stream, which is the fast way.
class HeatshrinkDecoder
{
public:
    enum class Status {
        Ok,
        Truncated,
        // No longer produced: kept so that stored values keep their meaning.
        BadReference,
        TooLarge
    };

    // Resizes the caller's output buffer to the given size, keeping what it
    // holds, and returns its first byte.
    using Resize = std::function<uint8_t *(std::size_t)>;

    explicit HeatshrinkDecoder(std::size_t maxOutput = kDefaultMaxOutput);

    // 16 MiB: more than any controller flash holds.
    static constexpr std::size_t kDefaultMaxOutput = std::size_t(16) * 1024 * 1024;

    void reset();
    void setMaxOutput(std::size_t maxOutput) { mMaxOutput = maxOutput; }
    std::size_t maxOutput() const { return mMaxOutput; }
    std::size_t sink(const uint8_t *data, std::size_t size);
    void finish();
    // Decodes what the input holds and copies up to size bytes to out; true
    // while more output is pending. After an error it gives nothing more.
    bool poll(uint8_t *out, std::size_t size, std::size_t &written);
    Status status() const { return mStatus; }

    // One-shot form; out holds what was decoded before any error.
    static Status decode(const uint8_t *data, std::size_t size, std::vector<uint8_t> &out,
                         std::size_t maxOutput = kDefaultMaxOutput);
    // One-shot form into any buffer: grows it through resize (a few times,
    // doubling) and leaves it at the decoded size, also after an error.
    static Status decode(const uint8_t *data, std::size_t size, const Resize &resize,
                         std::size_t maxOutput = kDefaultMaxOutput);

private:
    void decodeAvailable();
    bool bitsLeft(std::size_t n) const;
    uint32_t readBits(int n);

    std::vector<uint8_t> mInput;
    std::size_t mBitPos = 0;
    std::vector<uint8_t> mOutput;
    std::size_t mPolled = 0;
    std::size_t mMaxOutput;
    Status mStatus = Status::Ok;
    bool mFinished = false;
};
