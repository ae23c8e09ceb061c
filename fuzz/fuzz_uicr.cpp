// NRF52 UICR register values as the user types them on the SWD page.
#include "fuzzenv.h"

#include "pageswdprog.h"

#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    fuzzenv::init(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    quint32 value = 0;
    if (PageSwdProg::parseUicrValue(text, &value)) {
        // A parsed value prints back to itself.
        quint32 again = 0;
        if (!PageSwdProg::parseUicrValue(PageSwdProg::uicrValueText(value), &again) || again != value) {
            abort();
        }
    }
    return 0;
}
