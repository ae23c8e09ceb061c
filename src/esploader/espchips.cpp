#include "espchips.h"

namespace {

// Chip ids of the security-information reply and detect magics of the older
// ROMs. The ids past the ESP32-C61 are this program's numbering for chips
// whose ROMs it has not met; they match nothing a board reports today.
const EspChip kChips[] = {
    {0, "ESP8266", 0, 0xFFF0C101, -1},
    {1, "ESP32", 0x1000, 0x00F01D83, -1},
    {2, "ESP32-S2", 0x1000, 0x000007C6, -1},
    {3, "ESP32-C3", 0, 0, 5},
    {4, "ESP32-S3", 0, 0, 9},
    {5, "ESP32-C2", 0, 0, 12},
    {6, "ESP32-C5", 0x2000, 0, 23},
    {7, "ESP32-H2", 0, 0, 16},
    {8, "ESP32-C6", 0, 0, 13},
    {9, "ESP32-P4", 0x2000, 0, 18},
    {10, "ESP32-S31", 0x2000, 0, 32},
    {11, "ESP32-C61", 0, 0, 20},
    {12, "ESP32-H21", 0, 0, 25},
    {13, "ESP32-H4", 0x2000, 0, 28},
};

// The ESP32's controller and the one of the later chips, which moved the
// data registers down; each chip places it at its own base.
EspSpiRegisters espChipsSpiLayout(quint32 base, bool esp32)
{
    if (esp32) {
        return {base, base + 0x1C, base + 0x24, base + 0x28, base + 0x2C, base + 0x80};
    }
    return {base, base + 0x18, base + 0x20, base + 0x24, base + 0x28, base + 0x58};
}

}

const EspChip *EspChips::byKind(int kind)
{
    for (const EspChip &c : kChips) {
        if (c.kind == kind) {
            return &c;
        }
    }
    return nullptr;
}

const EspChip *EspChips::byMagic(quint32 magic)
{
    for (const EspChip &c : kChips) {
        if (c.magic != 0 && c.magic == magic) {
            return &c;
        }
    }
    return nullptr;
}

const EspChip *EspChips::byChipId(int chipId)
{
    for (const EspChip &c : kChips) {
        if (c.chipId >= 0 && c.chipId == chipId) {
            return &c;
        }
    }
    return nullptr;
}

QString EspChips::name(int kind)
{
    const EspChip *c = byKind(kind);
    return c ? QString::fromLatin1(c->name) : QString();
}

quint32 EspChips::bootloaderOffset(int kind)
{
    const EspChip *c = byKind(kind);
    return c ? c->bootloaderOffset : 0;
}

bool EspChips::flashBeginHasEncryptionWord(int kind)
{
    return kind != 0 && kind != 1;
}

bool EspChips::spiRegisters(int kind, EspSpiRegisters *out)
{
    switch (kind) {
    case 1:
        *out = espChipsSpiLayout(0x3FF42000, true);
        return true;
    case 2:
        *out = espChipsSpiLayout(0x3F402000, false);
        return true;
    case 3:
    case 4:
    case 5:
        *out = espChipsSpiLayout(0x60002000, false);
        return true;
    case 6:
    case 7:
    case 8:
    case 11:
        *out = espChipsSpiLayout(0x60003000, false);
        return true;
    case 9:
        *out = espChipsSpiLayout(0x5008D000, false);
        return true;
    default:
        // The ESP8266 ROM leaves its flash detached until a write begins, and
        // the newest chips' controllers are not placed here yet.
        return false;
    }
}
