/*
 * Assembles a package file from separate script, interface and description files, or downloads the
 * package archive. The build starts either from the package already at the target path or from a
 * new name and description, then lays the LispBM and QML parts over it where their fields are
 * filled. Each input is read and checked before the target is opened for writing, so a failure on
 * the way leaves the existing package as it was. Errors are printed where they occur and end the
 * run with 1.
 */
#include "pkgtools.h"

#include "apptexts.h"
#include "atomicfile.h"
#include "codeloader.h"
#include "datatypes.h"
#include "packagefile.h"
#include "regularfile.h"

#include <QtCore/QDebug>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>

namespace {

// Why a named file cannot be read, for the end of a sentence that names it.
QString readProblem(const QString &path, const QString &error)
{
    // Tried from the most basic cause onwards, so that a wrong path is named as such. The error
    // text from the earlier read is used when the file is there, is regular and opens here, for
    // instance when the read failed for another reason.
    const QFileInfo info(path);
    if (!info.exists()) {
        return QStringLiteral("it does not exist");
    }
    if (!info.isFile()) {
        return QStringLiteral("it is not a regular file");
    }
    QFile probe(path);
    if (!probe.open(QIODevice::ReadOnly)) {
        return probe.errorString();
    }
    return error.isEmpty() ? QStringLiteral("it could not be read") : error;
}

} // namespace

int runBuildPkgTool(const QStringList &fields, bool reduce)
{
    // Later code indexes fields 0 to 3 without a check, and this test is what makes that valid.
    // Fields 4 and 5 are touched only in the branch for six or more.
    if (fields.size() < 4) {
        qWarning().noquote() << QStringLiteral("Invalid arguments: --buildPkg takes "
                                               "pkgPath:lispPath:qmlPath:isFullscreen to update a package, or "
                                               "pkgPath:lispPath:qmlPath:isFullscreen:optMd:optName to make one; "
                                               "%1 given. Run with --help to see every option.")
                                    .arg(fields.size() == 1 ? QStringLiteral("1 field")
                                                            : QStringLiteral("%1 fields").arg(fields.size()));
        return 1;
    }

    CodeLoader loader;
    KelbPackage pkg;
    bool ok = false;
    const qint32 fullscreenNumber = fields.at(3).toInt(&ok);
    // Text that is not a whole number counts as not fullscreen: "1" and "2" give true, while "0",
    // "true" and an empty field give false.
    const bool fullscreen = ok && fullscreenNumber != 0;

    // The field count alone picks the mode: four or five fields update the package at field 0, six
    // or more start from an empty one. A fifth field without a sixth is therefore not read.
    if (fields.size() < 6) {
        QByteArray packageBytes;
        QString error;
        if (!RegularFile::read(fields.at(0), PackageFile::kMaxPayload, &packageBytes, &error)) {
            // With fewer than six fields the package is updated: an empty
            // field keeps what it holds, so it has to be there.
            qWarning().noquote() << QStringLiteral("Could not open %1 for reading: %2. With fewer than six fields "
                                                   "--buildPkg updates an existing package, and an empty field "
                                                   "keeps what that package holds; to make a new package give all "
                                                   "six, pkgPath:lispPath:qmlPath:isFullscreen:optMd:optName.")
                                        .arg(fields.at(0), readProblem(fields.at(0), error));
            return 1;
        }
        // The whole old package is the starting point, so its name, description and any part not
        // replaced below are written back with the new ones.
        pkg = CodeLoader::unpackKelbPackage(packageBytes);
        qDebug().noquote() << "Opened package" << pkg.name;
    } else {
        QByteArray md;
        QString error;
        // A package without a name cannot be told apart on the board, nor
        // removed by its name.
        if (fields.at(5).trimmed().isEmpty()) {
            qWarning().noquote() << QStringLiteral("Not built: the package name field (optName, the sixth) is empty. "
                                                   "Give the name the package is installed and listed under.");
            return 1;
        }
        if (fields.at(4).isEmpty()) {
            qWarning().noquote() << QStringLiteral("Could not open markdown file: the description field (optMd, "
                                                   "the fifth) is empty. Give the Markdown file that describes the "
                                                   "package.");
            return 1;
        }
        if (!RegularFile::read(fields.at(4), PackageFile::kMaxPayload, &md, &error)) {
            qWarning().noquote() << QStringLiteral("Could not open markdown file %1: %2.")
                                        .arg(fields.at(4), readProblem(fields.at(4), error));
            return 1;
        }
        // The description is stored twice, as the Markdown source and as the HTML made from it;
        // the two have to be set together to stay in step.
        pkg.name = fields.at(5);
        pkg.description_md = QString::fromUtf8(md);
        pkg.description = AppTexts::md2html(pkg.description_md);
    }

    // An empty field skips the step: an update keeps its old script, and a new package is made
    // without one.
    if (!fields.at(1).isEmpty()) {
        QByteArray lisp;
        QString error;
        if (!RegularFile::read(fields.at(1), CodeLoader::kOtherCodeLimit * 4, &lisp, &error)) {
            qWarning().noquote() << QStringLiteral("Could not open LispBM file %1 for reading: %2.")
                                        .arg(fields.at(1), readProblem(fields.at(1), error));
            return 1;
        }
        // The folder handed over is the script's own with symbolic links followed, so it does not
        // depend on the working directory. An empty result is the sign of failure, and nothing has
        // been written by then.
        pkg.lispData = loader.lispPackImports(QString::fromUtf8(lisp), QFileInfo(fields.at(1)).canonicalPath(), reduce);
        if (pkg.lispData.isEmpty()) {
            qWarning().noquote() << "Errors when processing LispBM imports.";
            return 1;
        }
        qDebug().noquote() << "Read LispBM script done";
    }

    if (!fields.at(2).isEmpty()) {
        QByteArray qml;
        QString error;
        if (!RegularFile::read(fields.at(2), PackageFile::kMaxPayload, &qml, &error)) {
            qWarning().noquote() << QStringLiteral("Could not open qml file %1 for reading: %2.")
                                        .arg(fields.at(2), readProblem(fields.at(2), error));
            return 1;
        }
        pkg.qmlFile = QString::fromUtf8(qml);
        // The flag changes only together with the QML text. An update with an empty QML field
        // keeps the old flag, whatever field 3 says.
        pkg.qmlIsFullscreen = fullscreen;
        qDebug().noquote() << "Read qml script done";
    }

    // The old package stays whole until the new one is complete.
    AtomicFile out(fields.at(0));
    // In an update field 0 is both source and target. It was read in full above, so replacing it
    // now takes nothing from the data being packed.
    const QByteArray bytes = CodeLoader::packKelbPackage(pkg);
    // The steps stop at the first that fails, and the commit is reached only after a complete
    // write.
    if (!out.open() || !out.write(bytes) || !out.commit()) {
        qWarning().noquote() << QStringLiteral("Could not open %1 for writing: %2.").arg(fields.at(0), out.reason());
        return 1;
    }
    CodeLoader::reportPackageSizes(pkg);
    qDebug().noquote() << "Package Saved!";
    return 0;
}

int runDownloadPackageArchiveTool(int &argc, char **argv)
{
    // Qt's networking needs an application object, so it is created before the loader and outlives
    // it.
    QCoreApplication app(argc, argv);
    CodeLoader loader;
    qDebug().noquote() << "Downloading package archive...";
    if (!loader.downloadPackageArchive()) {
        qCritical().noquote()
            << QStringLiteral("Could not download the package archive: %1").arg(loader.lastDownloadFailure());
        return 1;
    }
    qDebug().noquote() << "Package archive downloaded!";
    return 0;
}
