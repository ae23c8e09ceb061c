#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QList>

// SLIP framing of the ESP ROM loader's serial line: 0xC0 ends a frame, and
// 0xC0 and 0xDB inside one travel as 0xDB 0xDC and 0xDB 0xDD. The decoder
// takes bytes as they come and drops any frame longer than its cap, so a
// line that never sends an end byte cannot grow memory.
class SlipCodec
{
public:
    static constexpr int kDefaultMaxFrame = 2048;

    static QByteArray encode(const QByteArray &payload);

    explicit SlipCodec(int maxFrame = kDefaultMaxFrame);

    // Feeds one byte; true when it completed a frame, which frame() then holds.
    bool feed(char byte);
    QByteArray frame() const { return mFrame; }
    // Frames dropped for being too long or for a broken escape.
    int dropped() const { return mDropped; }
    void reset();

    // Every complete frame in bytes, for tools and the fuzz target.
    QList<QByteArray> decodeAll(const QByteArray &bytes);

private:
    int mMaxFrame;
    QByteArray mBuffer;
    QByteArray mFrame;
    bool mInFrame = false;
    bool mEscape = false;
    bool mOverflow = false;
    int mDropped = 0;
};
