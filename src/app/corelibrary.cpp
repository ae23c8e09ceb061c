#include "corelibrary.h"

#include "appmodes.h"
#include "programlibrary.h"

#include <QtCore/QLibrary>

#include <cstdio>

namespace {

QFunctionPointer coreEntry(const char *name)
{
    QString why;
    // Shared, so that the interface library loaded after it uses its objects
    // rather than copies of its own.
    static QLibrary *library
        = loadProgramLibrary(QString::fromLatin1(kCoreLibraryFile), kCoreLibraryBuildEntry, true, &why);
    QFunctionPointer entry = library ? library->resolve(name) : nullptr;
    if (!entry) {
        if (library) {
            why = QStringLiteral("%1 has no %2").arg(library->fileName(), QString::fromLatin1(name));
        }
        // Plain standard error: the message handler may itself want what the
        // library holds.
        std::fprintf(stderr, "The program's modes are not available: %s. Reinstall the program.\n", qPrintable(why));
    }
    return entry;
}

} // namespace

int runModesFromLibrary(int &argc, char **argv, CliOptions &opts, QSettings &settings, bool dark)
{
    const auto entry = reinterpret_cast<CoreModesEntry>(coreEntry(kCoreLibraryModesEntry));
    return entry ? entry(argc, argv, opts, settings, dark) : kExitModeUnavailable;
}

int runCompatCheckWorkerFromLibrary(int &argc, char **argv)
{
    const auto entry = reinterpret_cast<CoreWorkerEntry>(coreEntry(kCoreLibraryWorkerEntry));
    return entry ? entry(argc, argv) : kExitModeUnavailable;
}
