#pragma once

#include "codeloader.h"
#include "scriptpacking.h"
#include "toolrun.h"

// A package file holding one LispBM script and, when given, a QML
// interface, for the suites that install packages with the built program.
namespace packagefiles {

inline bool write(const QString &path, const QString &name, const QByteArray &script, const QString &qml = {})
{
    KelbPackage pkg;
    pkg.name = name;
    pkg.lispData = ScriptPacking::packImage(script, {});
    pkg.qmlFile = qml;
    return toolrun::writeFile(path, CodeLoader::packKelbPackage(pkg));
}

}
