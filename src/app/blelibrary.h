#pragma once

class BleBackend;
class QObject;
class QString;

// Qt Bluetooth is mapped only once a scan or a connect asks for it: BleUart
// lives in a library of its own beside the program, loaded on first use.

inline constexpr char kBleLibraryFile[] = "fernwick-tool-ble.so";
inline constexpr char kBleLibraryEntry[] = "fernwickMakeBleBackend";
inline constexpr char kBleLibraryBuildEntry[] = "fernwickBleLibraryBuild";

// The entry the library exports: a BleUart as a child of parent.
using BleLibraryEntry = BleBackend *(*)(QObject *parent);

// Loads the library (once) and makes a platform side as a child of parent;
// null with the reason in *why when the library is missing or does not load.
BleBackend *makeBleBackend(QObject *parent, QString *why);
