#include "startup.h"

#include "appidentity.h"
#include "boardlibrary.h"
#include "clioptions.h"
#include "compatcheckworker.h"
#include "corelibrary.h"
#include "messagehandler.h"
#include "optionscan.h"
#include "processsandbox.h"

#include <QtCore/QSettings>
#include <QtCore/QStringList>

#include <cstdlib>

int fernwickMain(int &argc, char **argv)
{
    // The package check process and the process that runs a board's code:
    // nothing of the program is set up for them.
    if (argc >= 2
        && (qstrcmp(argv[1], CompatCheckWorker::kOption) == 0 || qstrcmp(argv[1], kBoardCodeWorkerOption) == 0)) {
        // Before any library is loaded: no descriptor crosses into code
        // from outside but the board worker's channel.
        const bool board = qstrcmp(argv[1], kBoardCodeWorkerOption) == 0;
        ProcessSandbox::closeInherited(board && argc >= 3 ? std::atoi(argv[2]) : -1);
        // Each maps the walled processes' library alone, not the modes nor
        // the interfaces that show what they do.
        return board ? runBoardCodeWorkerFromLibrary(argc, argv) : runCompatCheckWorkerFromLibrary(argc, argv);
    }

    // Before anything can print.
    qInstallMessageHandler(messageHandler);

    // The settings store is keyed by the identity, so it comes first.
    setAppIdentity();
    QSettings settings;
    const bool dark = settings.value(QStringLiteral("darkMode"), true).toBool();

    // Qt 6 always scales for high-DPI screens and uses high-DPI pixmaps, so
    // the two attributes of older Qt have nothing left to switch.

    const std::optional<QStringList> args = decodeArguments(argc, argv);
    if (!args) {
        return 1;
    }

    CliOptions opts;
    opts.terminalQuietMs = CliOptions::terminalQuietMsFromEnv();

    int code = 0;
    if (const auto scanned = scanOptions(*args, opts)) {
        code = *scanned;
    } else {
        code = runModesFromLibrary(argc, argv, opts, settings, dark);
    }

    if (!closeDebugLogFile() && code == 0) {
        code = 1;
    }
    return code;
}
