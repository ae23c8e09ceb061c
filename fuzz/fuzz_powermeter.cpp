// Lines from an external power meter on a serial port: every line of the
// input (its "\n" kept) goes through the Get-reply reader, whose register id
// and value must stay within what two and two hexadecimal bytes can hold.
#include "fuzzenv.h"

#include "powermeterlink.h"

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    fuzzenv::init(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input = fuzzenv::bytes(data, size);
    qsizetype from = 0;
    while (from <= input.size()) {
        qsizetype end = input.indexOf('\n', from);
        end = end < 0 ? input.size() : end + 1;
        const QByteArray line = input.mid(from, end - from);
        int reg = -1;
        int value = 0;
        if (PowerMeterLink::parseGetReply(line, reg, value)
            && (reg < 0 || reg > 0xFFFF || value < -32768 || value > 32767 || line.size() < 13)) {
            std::abort();
        }
        from = end + (end == input.size() ? 1 : 0);
    }
    return 0;
}
