/*
 * Resolves liblzo2 functions at run time and passes calls on to them through static wrappers. The
 * first call to ready() or to a wrapper runs the loader in lzoFunctions(); its outcome, pointers
 * or an error text, stays until the process ends, so a failed load is not tried again. The
 * wrappers ask ready() first, since the pointers are null after a failure.
 */
#include "lzolibrary.h"

#include <QtCore/QLibrary>

#include <lzo/lzo1x.h>

namespace {

using LzoCodec = int (*)(const lzo_bytep, lzo_uint, lzo_bytep, lzo_uintp, lzo_voidp);
using LzoInit = int (*)(unsigned, int, int, int, int, int, int, int, int, int);

// The three pointers are set together or stay null together, which is why ready() can test
// compress1 alone.
struct LzoFunctions
{
    LzoCodec compress1 = nullptr;
    LzoCodec compress999 = nullptr;
    LzoCodec decompressSafe = nullptr;
    QString error;
};

const LzoFunctions &lzoFunctions()
{
    // A local static is initialised once even when threads race to it, so no lock is needed here.
    static const LzoFunctions f = [] {
        LzoFunctions loaded;
        QLibrary library(QStringLiteral(FW_LZO2_NAME), FW_LZO2_MAJOR);
        if (!library.load()) {
            loaded.error = library.errorString();
            return loaded;
        }
        // lzo_init() is a macro over this symbol, so the exported name is the one to look up.
        const auto init = reinterpret_cast<LzoInit>(library.resolve("__lzo_init_v2"));
        const auto compress1 = reinterpret_cast<LzoCodec>(library.resolve("lzo1x_1_compress"));
        const auto compress999 = reinterpret_cast<LzoCodec>(library.resolve("lzo1x_999_compress"));
        const auto decompressSafe = reinterpret_cast<LzoCodec>(library.resolve("lzo1x_decompress_safe"));
        if (!init || !compress1 || !compress999 || !decompressSafe) {
            loaded.error = library.errorString();
            return loaded;
        }
        // What lzo_init() passes: the sizes this program was built with,
        // which the library checks against its own.
        if (init(LZO_VERSION, int(sizeof(short)), int(sizeof(int)), int(sizeof(long)), int(sizeof(lzo_uint32_t)),
                 int(sizeof(lzo_uint)), int(lzo_sizeof_dict_t), int(sizeof(char *)), int(sizeof(lzo_voidp)),
                 int(sizeof(lzo_callback_t)))
            != LZO_E_OK) {
            loaded.error
                = QStringLiteral("%1 does not match the LZO this program was built with").arg(library.fileName());
            return loaded;
        }
        // Copied only after init() has accepted the sizes; each earlier return leaves the pointers
        // null.
        loaded.compress1 = compress1;
        loaded.compress999 = compress999;
        loaded.decompressSafe = decompressSafe;
        return loaded;
    }();
    return f;
}

} // namespace

bool LzoLibrary::ready(QString *why)
{
    const LzoFunctions &f = lzoFunctions();
    if (why) {
        *why = f.error;
    }
    return f.compress1 != nullptr;
}

int LzoLibrary::compress1(const lzo_bytep src, lzo_uint srcLen, lzo_bytep dst, lzo_uintp dstLen, lzo_voidp work)
{
    return ready() ? lzoFunctions().compress1(src, srcLen, dst, dstLen, work) : LZO_E_ERROR;
}

int LzoLibrary::compress999(const lzo_bytep src, lzo_uint srcLen, lzo_bytep dst, lzo_uintp dstLen, lzo_voidp work)
{
    return ready() ? lzoFunctions().compress999(src, srcLen, dst, dstLen, work) : LZO_E_ERROR;
}

// On entry *dstLen must hold the room at dst, which bounds the decoder; on success it holds the
// bytes written.
int LzoLibrary::decompressSafe(const lzo_bytep src, lzo_uint srcLen, lzo_bytep dst, lzo_uintp dstLen)
{
    // LZO1X decompression uses no work memory, hence the null.
    return ready() ? lzoFunctions().decompressSafe(src, srcLen, dst, dstLen, nullptr) : LZO_E_ERROR;
}
