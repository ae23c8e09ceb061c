#include "codeloader.h"

#include "apptexts.h"
#include "packagefile.h"
#include "qmltrust.h"
#include "regularfile.h"

#include <QtCore/QDebug>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QJsonDocument>
#include <QtCore/QSaveFile>
#include <QtCore/QtEndian>
#include <QtQml/QQmlComponent>
#include <QtQml/QQmlEngine>
#include <QtQuick/QQuickItem>

// A package built from its QML description: the description runs in a QML
// engine of its own, so this lives apart from the rest of the loader, in
// what only the interface library links.

namespace {

bool has(QObject *root, const char *name)
{
    return root->metaObject()->indexOfProperty(name) >= 0;
}

QString pathProperty(QObject *root, const char *name)
{
    return has(root, name) ? root->property(name).toString() : QString();
}

// Every file a description names goes into one package, so none can be
// larger than a package; a device or FIFO is refused before it is read.
bool readPart(const QString &path, QByteArray *bytes)
{
    return RegularFile::read(path, PackageFile::kMaxPayload, bytes, nullptr);
}

} // namespace

bool CodeLoader::createPackageFromDescription(QString path, KelbPackage *pkgOut, bool reduceLisp)
{
    QByteArray descBytes;
    if (!readPart(path, &descBytes)) {
        qWarning().noquote() << "Could not open package description file.";
        return false;
    }
    const QString desc = QString::fromUtf8(descBytes);

    auto *engine = new QQmlEngine(this);
    QmlTrust::prepareEngine(engine);
    QQmlComponent component(engine);
    component.setData(desc.toUtf8(), QUrl());
    std::unique_ptr<QObject> root(component.create());
    if (!root || !qobject_cast<QQuickItem *>(root.get())) {
        qWarning().noquote() << "Loading QML package description failed";
        qWarning().noquote() << component.errorString();
        root.reset();
        engine->deleteLater();
        return false;
    }

    KelbPackage pkg;
    pkg.pkgDescQml = desc;
    QString output;
    bool clean = true;

    if (has(root.get(), "pkgName")) {
        pkg.name = root->property("pkgName").toString();
        qDebug().noquote() << "Package name found:" << pkg.name;
    }

    const QString mdPath = pathProperty(root.get(), "pkgDescriptionMd");
    if (!mdPath.isEmpty()) {
        QByteArray mdBytes;
        if (!readPart(mdPath, &mdBytes)) {
            qWarning().noquote() << QStringLiteral("Could not open markdown file %1.").arg(mdPath);
            clean = false;
        }
        const QString md = QString::fromUtf8(mdBytes);
        qDebug().noquote() << "Package description found!";
        pkg.description_md = md;
        pkg.description = AppTexts::md2html(md);
    }

    const QString lispPath = pathProperty(root.get(), "pkgLisp");
    if (!lispPath.isEmpty()) {
        QByteArray lisp;
        if (!RegularFile::read(lispPath, kOtherCodeLimit * 4, &lisp, nullptr)) {
            qWarning().noquote() << QStringLiteral("Could not open LispBM file %1.").arg(lispPath);
            clean = false;
        } else {
            const QString folder = QFileInfo(lispPath).canonicalPath();
            pkg.lispData = lispPackImports(QString::fromUtf8(lisp), folder, reduceLisp);
            if (pkg.lispData.isEmpty()) {
                qWarning().noquote() << "Errors when processing LispBM imports.";
                clean = false;
            }
            qDebug().noquote() << "Package LispBM found and parsed!";
        }
    }

    const QString luaPath = pathProperty(root.get(), "pkgLua");
    if (!luaPath.isEmpty()) {
        if (!pkg.lispData.isEmpty()) {
            qWarning().noquote() << "Both pkgLisp and pkgLua are set; a package carries one script.";
            clean = false;
        }
        QByteArray bytes;
        const bool opened = readPart(luaPath, &bytes);
        if (!opened) {
            qWarning().noquote() << QStringLiteral("Could not open Lua container file %1.").arg(luaPath);
            clean = false;
        }
        if (opened) {
            const qint64 size = bytes.size();
            if (size < 8) {
                qWarning().noquote() << "pkgLua: too short to be a container";
                clean = false;
            } else {
                const quint32 length = qFromBigEndian<quint32>(bytes.constData());
                if (qint64(length) != size - 8) {
                    qWarning().noquote() << "pkgLua: not a script container -- the header says" << length
                                         << "bytes of body and the file implies" << size - 8;
                    clean = false;
                } else if (!(bytes.at(7) & 1)) {
                    qWarning().noquote()
                        << "pkgLua: this container is flagged LispBM, not Lua. Did it come from luapack.py?";
                    clean = false;
                } else {
                    pkg.lispData = bytes.mid(6);
                    qDebug().noquote() << "Package Lua container found," << size << "bytes (" << pkg.lispData.size()
                                       << "without the header,"
                                       << "which lispUpload re-adds)";
                }
            }
        }
    }

    const QString qmlPath = pathProperty(root.get(), "pkgQml");
    if (!qmlPath.isEmpty()) {
        QByteArray qmlBytes;
        if (!readPart(qmlPath, &qmlBytes)) {
            qWarning().noquote() << QStringLiteral("Could not open qml file %1.").arg(qmlPath);
            clean = false;
        } else {
            pkg.qmlFile = QString::fromUtf8(qmlBytes);
            qDebug().noquote() << "Package qml found!";
        }
    }

    const QString profilePath = pathProperty(root.get(), "pkgProfile");
    if (!profilePath.isEmpty()) {
        QByteArray bytes;
        if (!readPart(profilePath, &bytes)) {
            qWarning().noquote() << "Could not open profile file.";
            clean = false;
        } else {
            QJsonParseError error;
            const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
            if (error.error == QJsonParseError::NoError && doc.isObject()) {
                pkg.profile = QString::fromUtf8(bytes);
            } else {
                qWarning().noquote() << "Profile" << profilePath << "is not a JSON object:" << error.errorString();
                clean = false;
            }
        }
    }

    for (const char *iconProp : {"icon", "iconLight"}) {
        const QString iconPath = pathProperty(root.get(), iconProp);
        if (iconPath.isEmpty()) {
            continue;
        }
        QByteArray iconBytes;
        if (!readPart(iconPath, &iconBytes)) {
            qWarning().noquote() << "Could not open icon file.";
            clean = false;
            continue;
        }
        (qstrcmp(iconProp, "icon") == 0 ? pkg.icon : pkg.iconLight) = iconBytes;
        qDebug().noquote() << "Package icon found!";
    }

    if (has(root.get(), "pkgQmlIsFullscreen")) {
        pkg.qmlIsFullscreen = root->property("pkgQmlIsFullscreen").toBool();
        qDebug().noquote() << "QML fullscreen:" << pkg.qmlIsFullscreen;
    }
    if (has(root.get(), "pkgOutput")) {
        output = root->property("pkgOutput").toString();
    }

    bool result = false;
    if (output.isEmpty()) {
        qWarning().noquote() << "No package output specified";
    } else if (!clean) {
        qWarning().noquote() << "Not writing" << output << "because the package did not build cleanly.";
        if (QFileInfo::exists(output) && !QFile::remove(output)) {
            qWarning().noquote() << "Could not remove the stale" << output
                                 << "-- delete it by hand, or the next build will consider it up to date.";
        }
    } else {
        QSaveFile out(output);
        if (!out.open(QIODevice::WriteOnly)) {
            qWarning().noquote() << tr("Could not open %1 for writing.").arg(output);
        } else {
            const QByteArray bytes = packKelbPackage(pkg);
            if (out.write(bytes) != bytes.size() || !out.commit()) {
                qWarning().noquote() << tr("Could not write %1.").arg(output);
            } else {
                qDebug().noquote() << "Package saved as" << output;
                reportPackageSizes(pkg);
                result = true;
            }
        }
    }

    root.reset();
    engine->deleteLater();
    if (pkgOut) {
        *pkgOut = pkg;
    }
    return result;
}
