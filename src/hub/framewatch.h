#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QtGlobal>

#include <vector>

// Follows the frames of the controller protocol in a byte stream that passes
// by, without holding or changing any of it, and tells when a whole frame
// has gone past: what a hub counts as a peer doing something, where a byte
// now and then would count for nothing.
class FrameWatch
{
public:
    // Bytes of a frame come close together on any working link; a frame
    // whose bytes are spread over longer than this is a trickle.
    static constexpr qint64 kDefaultSpanMs = 30000;
    // Start bytes the watch may follow as frames: one credit each, earned
    // by the bytes that pass, one per kBytesPerCredit, and saved up to
    // kMaxCredits. A working link spends far less than it earns; a stream
    // of start bytes, which would otherwise cost the watch a frame to follow
    // for every byte, is followed only as far as its credit goes, and the
    // rest of it passes at the cost of bytes no frame can begin in. What a
    // starved watch follows is a sample of the start bytes, so real frames
    // still count now and then.
    static constexpr int kMaxCredits = 1024;
    static constexpr int kBytesPerCredit = 512;
    // Frames begun and not yet ended that the watch follows at once.
    static constexpr int kMaxOpenFrames = 1024;

    explicit FrameWatch(qint64 spanMs = kDefaultSpanMs);

    // Takes the next bytes of the stream, seen at nowMs of a steady clock.
    // True when a frame ended among them that began no longer than the span
    // before.
    bool feed(const QByteArray &bytes, qint64 nowMs);
    // Forgets every frame begun, for a stream that starts over.
    void reset();
    // Start bytes followed so far, for tests.
    qint64 followed() const { return mFollowed; }
    void setSpan(qint64 spanMs) { mSpanMs = spanMs; }

private:
    // A start byte whose length bytes are still coming.
    struct Header
    {
        int bytesLeft;
        int startByte;
        qint64 length;
        qint64 startedMs;
    };
    // A frame whose length is known: where its end byte must stand.
    struct OpenFrame
    {
        qint64 endAt;
        qint64 startedMs;
    };

    // The heap order: the frame whose end is due first on top.
    static bool endsLater(const OpenFrame &a, const OpenFrame &b) { return a.endAt > b.endAt; }

    void open(qint64 endAt, qint64 startedMs);
    void earn(qsizetype bytes);

    qint64 mSpanMs;
    // Stream position of the next byte fed.
    qint64 mPos = 0;
    std::vector<Header> mHeaders;
    // A heap with the next end due on top.
    std::vector<OpenFrame> mOpen;
    int mCredits = kMaxCredits;
    int mEarning = 0;
    qint64 mFollowed = 0;
};
