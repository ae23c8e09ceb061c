#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// LZSS encoder for the heatshrink stream of heatshrinkformat.h (13-bit window,
// 5-bit lookahead). Greedy matching over hash chains, each taking the longest
// match in the window; a back-reference is emitted only where it is shorter
// than the literals it replaces.
//
// Driven like a streaming kit: reset, sink input, finish, then poll output.
// The whole input is kept until finish, which is what one firmware image or
// script needs.
class HeatshrinkEncoder
{
public:
    HeatshrinkEncoder();

    void reset();
    // Takes all of data; returns how many bytes were taken (0 after finish).
    std::size_t sink(const uint8_t *data, std::size_t size);
    // Declares the end of the input and encodes it.
    void finish();
    // Copies up to size pending output bytes to out, sets written, and returns
    // true while more output is pending.
    bool poll(uint8_t *out, std::size_t size, std::size_t &written);

    // One-shot form of reset, sink, finish and poll.
    static std::vector<uint8_t> encode(const uint8_t *data, std::size_t size);
    // One-shot form into the caller's buffer, which holds at least
    // maxEncodedSize(size) bytes; returns the bytes written.
    static std::size_t encode(const uint8_t *data, std::size_t size, uint8_t *out);
    // Every byte as a literal: no stream of size bytes is longer.
    static std::size_t maxEncodedSize(std::size_t size);

private:
    void encodeAll();

    std::vector<uint8_t> mInput;
    std::vector<uint8_t> mOutput;
    std::size_t mPolled = 0;
    bool mFinished = false;
};
