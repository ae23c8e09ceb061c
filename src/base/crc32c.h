#pragma once

#include <cstdint>

// CRC-32C (Castagnoli, reflected 0x82F63B78, preset and final inversion).
// Bitwise on purpose: the configuration signature is computed once per
// definition set, and a table would be dead weight.
class Crc32c
{
public:
    // A length of 0 gives 0.
    static uint32_t compute(const void *data, uint32_t length);
};
