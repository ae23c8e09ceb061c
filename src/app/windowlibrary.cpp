#include "windowlibrary.h"

#include "programlibrary.h"

#include <QtCore/QDebug>
#include <QtCore/QLibrary>

namespace {

WindowModeRunner gRunner = nullptr;

} // namespace

void setWindowModeRunner(WindowModeRunner runner)
{
    gRunner = runner;
}

int runWindowMode(AppMode mode, int &argc, char **argv, CliOptions &opts, bool dark)
{
    if (gRunner) {
        return gRunner(mode, argc, argv, opts, dark);
    }
    QString why;
    QLibrary *library
        = loadProgramLibrary(QString::fromLatin1(kWindowLibraryFile), kWindowLibraryBuildEntry, false, &why);
    const auto entry = library ? reinterpret_cast<WindowModeRunner>(library->resolve(kWindowLibraryEntry)) : nullptr;
    if (!entry) {
        qCritical().noquote() << QStringLiteral("The window and touch interfaces are not available: %1. Reinstall the "
                                                "program, or use the command-line options (--help).")
                                     .arg(library
                                              ? QStringLiteral("%1 has no %2")
                                                    .arg(library->fileName(), QString::fromLatin1(kWindowLibraryEntry))
                                              : why);
        return kExitModeUnavailable;
    }
    return entry(mode, argc, argv, opts, dark);
}
