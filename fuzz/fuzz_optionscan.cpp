// The command line through the option scanner: the input, cut at zero bytes,
// is the argument list after the program path.
//
// The scanner opens the files some options name (the debug log is created,
// a prompt file is read). Every '/' in an argument becomes '_', and an
// argument after an option that opens a file is put in the target's own
// folder, so a file the scan opens can only ever be one in that folder.
#include "fuzzenv.h"

#include "clioptions.h"
#include "messagehandler.h"
#include "optionscan.h"

#include <QtCore/QDir>

#include <cstdint>
#include <cstdlib>

namespace {
QString gWork;
}

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    gWork = fuzzenv::init(argc, argv) + QStringLiteral("/work/");
    if (!QDir().mkpath(gWork)) {
        std::abort();
    }
    fuzzenv::writeFile(gWork + QStringLiteral("prompt.txt"), QByteArrayLiteral("Summarise the ride.\n"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    QStringList args{QStringLiteral("fernwick-tool")};
    const QList<QByteArray> parts = fuzzenv::splitAt(fuzzenv::bytes(data, size), QByteArray(1, '\0'));
    for (const QByteArray &part : parts) {
        QString arg = QString::fromLocal8Bit(part).replace(QLatin1Char('/'), QLatin1Char('_'));
        if (args.last() == QLatin1String("--debugOutFile") || args.last() == QLatin1String("--insightsPromptFile")) {
            arg.prepend(gWork);
        }
        args.append(arg);
    }

    CliOptions options;
    const std::optional<int> result = scanOptions(args, options);
    if (result && *result != 0 && *result != 1) {
        std::abort();
    }
    closeDebugLogFile();
    return 0;
}
