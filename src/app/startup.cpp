#include "startup.h"

#include "appmodes.h"
#include "apptheme.h"
#include "clioptions.h"
#include "compatcheckworker.h"
#include "messagehandler.h"
#include "optionscan.h"
#include "registerqmltypes.h"

#include <QtCore/QSettings>
#include <QtCore/QStringList>

int fernwickMain(int &argc, char **argv)
{
    // The package check process: nothing of the program is set up for it.
    if (CompatCheckWorker::isWorkerCall(argc, argv)) {
        return CompatCheckWorker::run(argc, argv);
    }

    // Before anything can print.
    qInstallMessageHandler(messageHandler);

    // The settings store is keyed by the identity, so it comes first.
    setAppIdentity();
    QSettings settings;
    const bool dark = settings.value(QStringLiteral("darkMode"), true).toBool();
    applyThemeColors(dark);

    // Qt 6 always scales for high-DPI screens and uses high-DPI pixmaps, so
    // the two attributes of older Qt have nothing left to switch. Every QML
    // engine, whichever mode makes it, finds the program's types.
    registerQmlTypes();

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
        code = runModes(argc, argv, opts, settings, dark);
    }

    closeDebugLogFile();
    return code;
}
