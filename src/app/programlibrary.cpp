/*
 * Finds a library of the program on disk, loads it and accepts it only when its build identifier
 * equals the program's. The search covers the program's own folder first and the installed library
 * folder second. Failures come back as null with a reason that names the paths or the loader's
 * error.
 */
#include "programlibrary.h"

#include "buildinfo.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QLibrary>

QString programDirectory()
{
    // No application object may exist yet to ask.
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalPath();
}

QStringList programLibraryCandidates(const QString &programDir, const QString &file)
{
    const QDir dir(programDir);
    // cleanPath folds any ".." in the relative folder, so messages show a plain path.
    return {dir.filePath(file), QDir::cleanPath(dir.filePath(QStringLiteral(FW_PROGRAM_LIBRARY_RELDIR "/") + file))};
}

QString firstExisting(const QStringList &paths)
{
    for (const QString &path : paths) {
        // A folder of the same name is passed over; a symbolic link to a file counts.
        if (QFileInfo(path).isFile()) {
            return path;
        }
    }
    return QString();
}

QLibrary *loadProgramLibrary(const QString &file, const char *buildEntry, bool shareSymbols, QString *why)
{
    const QStringList candidates = programLibraryCandidates(programDirectory(), file);
    const QString path = firstExisting(candidates);
    if (path.isEmpty()) {
        *why = QStringLiteral("%1 is in none of %2").arg(file, candidates.join(QStringLiteral(", ")));
        return nullptr;
    }
    auto *library = new QLibrary(path);
    if (shareSymbols) {
        // The hint takes effect at load time, so it has to be set before load().
        library->setLoadHints(QLibrary::ExportExternalSymbolsHint);
    }
    if (!library->load()) {
        *why = library->errorString();
        delete library;
        return nullptr;
    }
    using BuildEntry = const char *(*)();
    const auto build = reinterpret_cast<BuildEntry>(library->resolve(buildEntry));
    // A library without the entry point is refused as well, and the message then gives its build
    // as unknown.
    if (!build || qstrcmp(build(), FW_BUILD_ID) != 0) {
        *why = QStringLiteral("%1 belongs to another build of the program (%2, the program is %3)")
                   .arg(path, build ? QString::fromLatin1(build()) : QStringLiteral("unknown"),
                        QStringLiteral(FW_BUILD_ID));
        // Left loaded: its objects may already be in use.
        return nullptr;
    }
    return library;
}
