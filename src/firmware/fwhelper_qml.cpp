#include "fwhelper.h"

#include <QtQml/qqml.h>

// The QML type, apart so that only what hosts QML links Qt Qml.

void FwHelper::registerQmlType()
{
    qmlRegisterType<FwHelper>("Holmer.kelb.fwhelper", 1, 0, "FwHelper");
}
