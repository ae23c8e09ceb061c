#include "codeloader.h"

#include <QtQml/QQmlEngine>

// The loader's QML type, apart from the loader so that only what hosts QML
// links Qt Qml.

void CodeLoader::registerQmlType(const HooksFor &hooksFor)
{
    qmlHooksFor() = hooksFor;
    qmlRegisterType<CodeLoader>("Holmer.kelb.codeloader", 1, 0, "CodeLoader");
}
