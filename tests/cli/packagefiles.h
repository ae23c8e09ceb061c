#pragma once

#include "codeloader.h"
#include "scriptpacking.h"
#include "toolrun.h"

// A package file holding one LispBM script, for the suites that install
// packages with the built program.
namespace packagefiles {

inline bool write(const QString &path, const QString &name, const QByteArray &script)
{
    KelbPackage pkg;
    pkg.name = name;
    pkg.lispData = ScriptPacking::packImage(script, {});
    return toolrun::writeFile(path, CodeLoader::packKelbPackage(pkg));
}

}
