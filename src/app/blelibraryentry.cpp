#include "blelibrary.h"
#include "bleuart.h"
#include "buildinfo.h"

// What the program resolves when it loads the Bluetooth library.

extern "C" Q_DECL_EXPORT const char *fernwickBleLibraryBuild()
{
    return FW_BUILD_ID;
}

extern "C" Q_DECL_EXPORT BleBackend *fernwickMakeBleBackend(QObject *parent)
{
    return new BleUart(parent);
}

static_assert(std::is_same_v<decltype(&fernwickMakeBleBackend), BleLibraryEntry>);
