#pragma once

#include <QtCore/QString>
#include <QtCore/QtGlobal>

// The ESP chip kinds the loader knows, numbered as the flasher reports them
// (target_chip_t), with how each is recognised and where its second-stage
// bootloader goes. 14 is the unknown chip.
struct EspChip
{
    int kind;
    const char *name;
    quint32 bootloaderOffset;
    // The value of the chip-detect register 0x40001000 for chips whose ROM
    // cannot report security information; 0 for the others.
    quint32 magic;
    // The chip id in the security information; -1 where the ROM has none.
    int chipId;
};

// Where a chip's SPI flash controller keeps the registers of a user-defined
// command, the way to ask the flash chip itself for its identification.
struct EspSpiRegisters
{
    quint32 cmd;
    quint32 usr;
    quint32 usr2;
    quint32 mosiDataLength;
    quint32 misoDataLength;
    quint32 w0;
};

namespace EspChips {

constexpr int kUnknown = 14;
constexpr quint32 kChipDetectMagicReg = 0x40001000;

// The row of a kind; nullptr outside 0 to 13.
const EspChip *byKind(int kind);
const EspChip *byMagic(quint32 magic);
const EspChip *byChipId(int chipId);
// The name of a kind, empty for unknown ones.
QString name(int kind);
quint32 bootloaderOffset(int kind);
// Whether FLASH_BEGIN takes the fifth, encryption word (all but the
// ESP8266 and the ESP32).
bool flashBeginHasEncryptionWord(int kind);
// The flash controller of a kind; false where its layout is not known here.
bool spiRegisters(int kind, EspSpiRegisters *out);

}
