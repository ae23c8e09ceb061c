#include "pkgtools.h"

#include "apptexts.h"
#include "codeloader.h"
#include "datatypes.h"
#include "packagefile.h"
#include "regularfile.h"

#include <QtCore/QDebug>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QSaveFile>

int runBuildPkgTool(const QStringList &fields, bool reduce)
{
    if (fields.size() < 4) {
        qWarning().noquote() << "Invalid arguments";
        return 1;
    }

    CodeLoader loader;
    KelbPackage pkg;
    bool ok = false;
    const qint32 fullscreenNumber = fields.at(3).toInt(&ok);
    const bool fullscreen = ok && fullscreenNumber != 0;

    if (fields.size() < 6) {
        QByteArray packageBytes;
        if (!RegularFile::read(fields.at(0), PackageFile::kMaxPayload, &packageBytes, nullptr)) {
            qWarning().noquote() << QStringLiteral("Could not open %1 for reading.").arg(fields.at(0));
            return 1;
        }
        pkg = CodeLoader::unpackKelbPackage(packageBytes);
        qDebug().noquote() << "Opened package" << pkg.name;
    } else {
        QByteArray md;
        if (!RegularFile::read(fields.at(4), PackageFile::kMaxPayload, &md, nullptr)) {
            qWarning().noquote() << "Could not open markdown file.";
            return 1;
        }
        pkg.name = fields.at(5);
        pkg.description_md = QString::fromUtf8(md);
        pkg.description = AppTexts::md2html(pkg.description_md);
    }

    if (!fields.at(1).isEmpty()) {
        QByteArray lisp;
        if (!RegularFile::read(fields.at(1), CodeLoader::kOtherCodeLimit * 4, &lisp, nullptr)) {
            qWarning().noquote() << "Could not open LispBM file for reading.";
            return 1;
        }
        pkg.lispData = loader.lispPackImports(QString::fromUtf8(lisp), QFileInfo(fields.at(1)).canonicalPath(), reduce);
        if (pkg.lispData.isEmpty()) {
            qWarning().noquote() << "Errors when processing LispBM imports.";
            return 1;
        }
        qDebug().noquote() << "Read LispBM script done";
    }

    if (!fields.at(2).isEmpty()) {
        QByteArray qml;
        if (!RegularFile::read(fields.at(2), PackageFile::kMaxPayload, &qml, nullptr)) {
            qWarning().noquote() << "Could not open qml file for reading.";
            return 1;
        }
        pkg.qmlFile = QString::fromUtf8(qml);
        pkg.qmlIsFullscreen = fullscreen;
        qDebug().noquote() << "Read qml script done";
    }

    // The old package stays whole until the new one is complete.
    QSaveFile out(fields.at(0));
    const QByteArray bytes = CodeLoader::packKelbPackage(pkg);
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit()) {
        qWarning().noquote() << QStringLiteral("Could not open %1 for writing.").arg(fields.at(0));
        return 1;
    }
    CodeLoader::reportPackageSizes(pkg);
    qDebug().noquote() << "Package Saved!";
    return 0;
}

int runDownloadPackageArchiveTool(int &argc, char **argv)
{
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
