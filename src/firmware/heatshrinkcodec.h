#pragma once

#include <QtCore/QByteArray>

#include <memory>

class HeatshrinkDecoder;

// Compresses and unpacks whole buffers in the heatshrink stream (13-bit
// window, 5-bit lookahead) that board bootloaders and firmware unpack. One
// object serves one encode or decode at a time; create one per use.
class HeatshrinkCodec
{
public:
    HeatshrinkCodec();
    ~HeatshrinkCodec();
    HeatshrinkCodec(const HeatshrinkCodec &) = delete;
    HeatshrinkCodec &operator=(const HeatshrinkCodec &) = delete;

    QByteArray encode(const QByteArray &in);
    // ok is false, and the result empty, for a stream that is cut short,
    // refers before its start or unpacks to more than maxOutput bytes.
    QByteArray decode(const QByteArray &in, bool *ok = nullptr);

    // The decoder's output limit, 16 MiB unless set: more than any
    // controller flash holds.
    void setMaxOutput(qsizetype maxOutput);

private:
    std::unique_ptr<HeatshrinkDecoder> mDecoder;
};
