#pragma once

#include <QtCore/QString>

#include <functional>

class BoardSession;
class Commands;

// What a board prints in answer to one request, collected until it has been
// quiet for a while, a time limit has passed or the collected text has
// reached its size cap; each printed text ends up on a line of its own. On a
// board's link a text still arriving is not quiet: a long one on a slow link
// is not cut for taking longer than the quiet time, and a link that closes
// ends the collection at once.
class PrintCollector
{
public:
    using PrintSignal = void (Commands::*)(QString);

    static constexpr int kLimitMs = 600000;
    // A board that never stops printing must not fill the memory; this is far
    // more than any terminal command prints.
    static constexpr qsizetype kMaxChars = 8 * 1024 * 1024;

    // Sends the request and collects the texts of signal. capped tells
    // whether the collection stopped at the size cap.
    static QString collect(Commands *commands, PrintSignal signal, const std::function<void()> &send, int quietMs,
                           bool *capped = nullptr, int limitMs = kLimitMs, qsizetype maxChars = kMaxChars,
                           BoardSession *session = nullptr, bool *closed = nullptr);
    // The same on the board session's link.
    static QString collect(BoardSession *session, PrintSignal signal, const std::function<void()> &send, int quietMs,
                           bool *capped, bool *closed);
};
