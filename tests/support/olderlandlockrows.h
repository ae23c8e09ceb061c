#pragma once
// The older Landlock versions a walled process must load on, as rows, and
// the environment that makes the processes a suite starts see one of them
// (the library built from olderlandlock.c, loaded ahead of the C library).

#include <QtCore/QByteArray>
#include <QtTest/QtTest>

namespace testsupport {

// Versions 1 to 7 in an int column "abi".
inline void addOlderLandlockRows()
{
    QTest::addColumn<int>("abi");
    for (int abi = 1; abi <= 7; abi++) {
        QTest::addRow("Landlock %d", abi) << abi;
    }
}

// Processes started from here on see version abi; 0 leaves the kernel's
// (and preloads nothing).
inline void pretendLandlockVersion(const char *library, int abi)
{
    // A sanitized build's runtime would refuse to come second.
    static const QByteArray sanitizerOptions = qgetenv("ASAN_OPTIONS");
    if (abi > 0) {
        qputenv("LD_PRELOAD", library);
        qputenv("FW_TEST_LANDLOCK_ABI", QByteArray::number(abi));
        qputenv("ASAN_OPTIONS", sanitizerOptions + ":verify_asan_link_order=0");
    } else {
        qunsetenv("LD_PRELOAD");
        qunsetenv("FW_TEST_LANDLOCK_ABI");
        qputenv("ASAN_OPTIONS", sanitizerOptions);
    }
}

} // namespace testsupport
