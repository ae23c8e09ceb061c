/*
 * Hands the run over to the modes library: coreEntry loads it and looks up the entry, and
 * runModesFromLibrary calls it with its own arguments unchanged.
 */
#include "corelibrary.h"

#include "appmodes.h"
#include "programlibrary.h"

#include <QtCore/QDebug>
#include <QtCore/QLibrary>

namespace {

QFunctionPointer coreEntry(const char *name)
{
    // Static like the library pointer, and declared before it, because the load that fills it
    // happens once: a later call after a failed load still has the reason to report.
    static QString why;
    // Shared, so that the interface library loaded after it uses its objects
    // rather than copies of its own.
    static QLibrary *library
        = loadProgramLibrary(QString::fromLatin1(kCoreLibraryFile), kCoreLibraryBuildEntry, true, &why);
    QFunctionPointer entry = library ? library->resolve(name) : nullptr;
    if (!entry) {
        qCritical().noquote()
            << QStringLiteral("The program's modes are not available: %1. Reinstall the program.")
                   .arg(library ? QStringLiteral("%1 has no %2").arg(library->fileName(), QString::fromLatin1(name))
                                : why);
    }
    return entry;
}

} // namespace

int runModesFromLibrary(int &argc, char **argv, CliOptions &opts, QSettings &settings, bool dark)
{
    const auto entry = reinterpret_cast<CoreModesEntry>(coreEntry(kCoreLibraryModesEntry));
    return entry ? entry(argc, argv, opts, settings, dark) : kExitModeUnavailable;
}
