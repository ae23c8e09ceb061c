// Script images, package files, store reports and stored images from a
// board or a file: the first input byte picks the reader, the rest is the
// input. Every reader stays within its input and its caps; what is packed
// reads back as itself.
#include "codeloader.h"
#include "packagefile.h"
#include "pkgstoreformat.h"
#include "scriptpacking.h"
#include "storedimage.h"

#include <QtCore/QCoreApplication>

#include <cstdint>
#include <cstdlib>

namespace {
QCoreApplication *gApp = nullptr;
}

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    gApp = new QCoreApplication(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1) {
        return 0;
    }
    const QByteArray body(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));

    switch (data[0] % 6) {
    case 0: {
        QList<LispImport> imports;
        CodeLoader::lispUnpackImports(body, &imports);
        if (imports.size() > ScriptPacking::kMaxImports) {
            std::abort();
        }
        for (const LispImport &imp : std::as_const(imports)) {
            if (imp.data.size() > body.size()) {
                std::abort();
            }
        }
        break;
    }
    case 1: {
        QString path;
        QString name;
        bool invalid = false;
        if (CodeLoader::lispParseImport(QString::fromUtf8(body), path, name, invalid) && !invalid
            && (path.isEmpty() || name.isEmpty())) {
            std::abort();
        }
        break;
    }
    case 2: {
        const KelbPackage pkg = CodeLoader::unpackKelbPackage(body);
        // An empty name is not written, so it reads back as the default one.
        if (pkg.loadOk && !pkg.name.isEmpty()) {
            const QByteArray again = CodeLoader::packKelbPackage(pkg);
            const KelbPackage back = CodeLoader::unpackKelbPackage(again);
            if (back.name != pkg.name || back.lispData != pkg.lispData || back.icon != pkg.icon) {
                std::abort();
            }
        }
        break;
    }
    case 3: {
        const QVariantMap map = CodeLoader::decodePkgInfo(body);
        if (map.value(QStringLiteral("packages")).toList().size() > 255) {
            std::abort();
        }
        break;
    }
    case 4: {
        const QByteArray image = CodeLoader::unwrapStoredImage(body);
        if (image.size() > body.size()
            || (!image.isEmpty() && StoredImage::frame(image) != body.left(image.size() + 6))) {
            std::abort();
        }
        break;
    }
    default: {
        bool fullscreen = false;
        const QString qml = CodeLoader::qmlFromPkgData(body, &fullscreen);
        if (qml.size() > StoredImage::kMaxQml) {
            std::abort();
        }
        break;
    }
    }
    return 0;
}
