#include "boardlibrary.h"

#include "appmodes.h"
#include "programlibrary.h"

#include <QtCore/QDebug>
#include <QtCore/QLibrary>

int runBoardCodeWorkerFromLibrary(int &argc, char **argv)
{
    QString why;
    QLibrary *library
        = loadProgramLibrary(QString::fromLatin1(kBoardLibraryFile), kBoardLibraryBuildEntry, false, &why);
    const auto entry
        = library ? reinterpret_cast<BoardCodeWorkerEntry>(library->resolve(kBoardLibraryWorkerEntry)) : nullptr;
    if (!entry) {
        qCritical().noquote() << QStringLiteral("The board-code process is not available: %1. Reinstall the program.")
                                     .arg(library ? QStringLiteral("%1 has no %2")
                                                        .arg(library->fileName(),
                                                             QString::fromLatin1(kBoardLibraryWorkerEntry))
                                                  : why);
        return kExitModeUnavailable;
    }
    return entry(argc, argv);
}
