#pragma once

#include <QtCore/QString>

#include <lzo/lzoconf.h>

// LZO1X from liblzo2, loaded on first use: the jobs that never pack or
// unpack a configuration or an SWD image map none of it.
class LzoLibrary
{
public:
    // Whether the library loaded and initialised; why not in `why`.
    static bool ready(QString *why = nullptr);

    // The library's functions of the same names; LZO_E_ERROR when it is not
    // ready.
    static int compress1(const lzo_bytep src, lzo_uint srcLen, lzo_bytep dst, lzo_uintp dstLen, lzo_voidp work);
    static int compress999(const lzo_bytep src, lzo_uint srcLen, lzo_bytep dst, lzo_uintp dstLen, lzo_voidp work);
    static int decompressSafe(const lzo_bytep src, lzo_uint srcLen, lzo_bytep dst, lzo_uintp dstLen);
};
