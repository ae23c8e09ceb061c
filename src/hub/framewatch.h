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
    // Frames begun and not yet ended that the watch follows at once. A
    // working link has a few (start bytes inside payloads), stray bytes some
    // more; past this (16 bytes each) the one that would end last is given
    // up, which only a peer sending start bytes on purpose reaches.
    static constexpr int kMaxOpenFrames = 1024;

    explicit FrameWatch(qint64 spanMs = kDefaultSpanMs);

    // Takes the next bytes of the stream, seen at nowMs of a steady clock.
    // True when a frame ended among them that began no longer than the span
    // before.
    bool feed(const QByteArray &bytes, qint64 nowMs);
    // Forgets every frame begun, for a stream that starts over.
    void reset();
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

    void open(qint64 endAt, qint64 startedMs);

    qint64 mSpanMs;
    // Stream position of the next byte fed.
    qint64 mPos = 0;
    std::vector<Header> mHeaders;
    // Latest end first, so the next one due is at the back.
    std::vector<OpenFrame> mOpen;
};
