#pragma once

// The Bluetooth LE UART object of this build: BleUart with Qt Bluetooth,
// BleUartDummy without (FW_HAS_BLUETOOTH tells which one exists).
#ifdef FW_HAS_BLUETOOTH
class BleUart;
using BleDevice = BleUart;
#else
class BleUartDummy;
using BleDevice = BleUartDummy;
#endif
