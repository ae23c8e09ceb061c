/*
 * Computes a CRC-32C bit by bit, lowest bit first, without a table.
 */
#include "crc32c.h"

uint32_t Crc32c::compute(const void *data, uint32_t length)
{
    // Returns before data is touched, so it may be null here.
    if (length == 0) {
        return 0;
    }

    const auto *bytes = static_cast<const uint8_t *>(data);
    uint32_t crc = 0xFFFFFFFF;
    for (uint32_t i = 0; i < length; i++) {
        crc ^= bytes[i];
        for (int bit = 0; bit < 8; bit++) {
            crc = (crc & 1) ? (crc >> 1) ^ 0x82F63B78 : crc >> 1;
        }
    }
    return ~crc;
}
