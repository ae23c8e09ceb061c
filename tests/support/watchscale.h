#pragma once

#include <QtCore/QtGlobal>

#include <algorithm>

namespace kelbtest {

// On a machine emulated instruction by instruction (FW_TEST_WATCH_SCALE, set
// by the kernel run) a walled process takes that many times longer for
// everything, its start above all: what a suite waits for it gets as much
// room.
inline int watchScale()
{
    static const int scale = std::max(1, qEnvironmentVariableIntValue("FW_TEST_WATCH_SCALE"));
    return scale;
}

inline int scaledMs(int ms)
{
    return ms * watchScale();
}

}
