/*
 * Routes a window mode either to a runner set inside the process or to the entry resolved from the
 * interface library. Both entries are looked up by name and cast to the function types of the
 * header, so the exported signatures have to match those types.
 */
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

namespace {

// The entry of the interface library, loading it on the first call; null,
// with the reason logged, when it cannot be had.
QFunctionPointer interfaceEntry(const char *name)
{
    QString why;
    QLibrary *library
        = loadProgramLibrary(QString::fromLatin1(kWindowLibraryFile), kWindowLibraryBuildEntry, false, &why);
    // Resolving happens on a loaded library alone; with a null library the reason is already in
    // why, and the message below picks between the two causes.
    const QFunctionPointer entry = library ? library->resolve(name) : nullptr;
    if (!entry) {
        qCritical().noquote()
            << QStringLiteral("The window and touch interfaces are not available: %1. Reinstall the "
                              "program, or use the command-line options (--help).")
                   .arg(library ? QStringLiteral("%1 has no %2").arg(library->fileName(), QString::fromLatin1(name))
                                : why);
    }
    return entry;
}

} // namespace

int runWindowMode(AppMode mode, int &argc, char **argv, CliOptions &opts, bool dark)
{
    if (gRunner) {
        return gRunner(mode, argc, argv, opts, dark);
    }
    // Reached with no runner set; a null entry has been logged by then and becomes the exit code.
    const auto entry = reinterpret_cast<WindowModeRunner>(interfaceEntry(kWindowLibraryEntry));
    return entry ? entry(mode, argc, argv, opts, dark) : kExitModeUnavailable;
}

bool installInterfaceServices()
{
    const auto entry = reinterpret_cast<InterfaceServicesInstaller>(interfaceEntry(kWindowLibraryServicesEntry));
    if (entry) {
        entry();
    }
    return entry != nullptr;
}
