/*
 * Runs a walled process from the library that holds it: both public functions differ only in the
 * entry name and the words for the message, and share one path that loads, resolves and calls.
 */
#include "boardlibrary.h"

#include "appmodes.h"
#include "programlibrary.h"

#include <QtCore/QDebug>
#include <QtCore/QLibrary>

namespace {

// Runs the process behind the library's entry; process names it in the
// message when the entry cannot be had.
int runFromLibrary(const char *entryName, const char *process, int &argc, char **argv)
{
    QString why;
    QLibrary *library
        = loadProgramLibrary(QString::fromLatin1(kBoardLibraryFile), kBoardLibraryBuildEntry, false, &why);
    const auto entry = library ? reinterpret_cast<WalledProcessEntry>(library->resolve(entryName)) : nullptr;
    // Null covers two cases: no library, where the loader has filled why, and a library without
    // the entry, where why is written here.
    if (!entry) {
        if (library) {
            why = QStringLiteral("%1 has no %2").arg(library->fileName(), QString::fromLatin1(entryName));
        }
        qCritical().noquote() << QStringLiteral("The %1 is not available: %2. Reinstall the program.")
                                     .arg(QString::fromLatin1(process), why);
        return kExitModeUnavailable;
    }
    // The process runs to its end inside this call, and its result becomes the exit code.
    return entry(argc, argv);
}

} // namespace

int runBoardCodeWorkerFromLibrary(int &argc, char **argv)
{
    return runFromLibrary(kBoardLibraryWorkerEntry, "board-code process", argc, argv);
}

int runCompatCheckWorkerFromLibrary(int &argc, char **argv)
{
    return runFromLibrary(kBoardLibraryCheckEntry, "package check process", argc, argv);
}
