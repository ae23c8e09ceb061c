// A file dropped on the desktop window: any bytes under an .xml name go
// through the window's own check and load against the definitions the tool
// carries. Whatever the file holds, the models stay usable.
#include "fuzzenv.h"

#include "configparams.h"
#include "kbytearray.h"
#include "kelbinterface.h"
#include "mainwindow.h"
#include "utility.h"

#include <cstdint>
#include <cstdlib>

namespace {
KelbInterface *gKelb = nullptr;
QString gPath;
}

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    const QString root = fuzzenv::init(argc, argv);
    gPath = root + QStringLiteral("/Dropped.XML");
    gKelb = new KelbInterface();
    if (!Utility::configLoadLatest(gKelb) || gKelb->mcConfig()->getParamOrder().isEmpty()) {
        std::abort();
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzzenv::writeFile(gPath, fuzzenv::bytes(data, size));
    const auto kind = MainWindow::loadDroppedXml(gKelb, gPath);
    // What was taken serialises again with the tool's own writer.
    if (kind == MainWindow::DroppedXml::Motor) {
        KByteArray out;
        gKelb->mcConfig()->serialize(out);
        if (out.isEmpty()) {
            std::abort();
        }
    }
    return 0;
}
