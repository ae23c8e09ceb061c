#pragma once

#include <cstddef>

// The LZSS stream that boards with a heatshrink decoder unpack, for a window
// of 13 bits and a lookahead of 5 bits. Written from the stream layout alone.
//
// The stream is a sequence of bits, most significant bit of each byte first:
//   1 bbbbbbbb                     literal: the 8 bits of one output byte
//   0 iiiiiiiiiiiii ccccc          back-reference: copy count + 1 bytes that
//                                  start index + 1 bytes back in the output
// The index field has the window bits (13), the count field the lookahead
// bits (5), so a reference reaches up to 8192 bytes back and copies 1 to 32
// bytes (a copy may overlap the bytes it produces). The last byte is padded
// with zero bits; no token is shorter than 9 bits, so the padding never
// reads as one.
namespace heatshrink {

constexpr int kWindowBits = 13;
constexpr int kLookaheadBits = 5;
constexpr std::size_t kWindowSize = std::size_t(1) << kWindowBits;
constexpr std::size_t kMaxMatch = std::size_t(1) << kLookaheadBits;
constexpr int kLiteralBits = 1 + 8;
constexpr int kBackrefBits = 1 + kWindowBits + kLookaheadBits;

} // namespace heatshrink
