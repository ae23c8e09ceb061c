/*
 * Implements the blocking SWD read and write by pairing each request with the reply signal that
 * ends its wait; captured locals carry the reply out of the nested event loop.
 */
#include "commandwaits.h"

CommandWaits::CommandWaits(Commands *commands)
    : QObject(commands)
    , mCommands(commands)
{
}

QByteArray CommandWaits::bmReadMem(uint32_t addr, ushort size, int timeoutMs)
{
    // An error code without data looks like a time-out except for
    // lastTimedOut().
    QByteArray result;
    waitFor(
        &Commands::bmReadMemRes, timeoutMs,
        [&result](int, const QByteArray &data) {
            result = data;
            return true;
        },
        [&]() { mCommands->bmReadMem(addr, size); });
    return result;
}

int CommandWaits::bmWriteMem(uint32_t addr, const QByteArray &data, int timeoutMs)
{
    // Kept when no reply arrives, since the accept lambda is the one place that overwrites it.
    int result = -10;
    waitFor(
        &Commands::bmWriteFlashRes, timeoutMs,
        [&result](int res) {
            result = res;
            return true;
        },
        [&]() { mCommands->bmWriteFlash(addr, data); });
    return result;
}
