#include "throttlecheck.h"

#include <QtQml/qqml.h>

// The QML type, apart so that only what hosts QML links Qt Qml.

void ThrottleCheck::registerQmlType()
{
    qmlRegisterType<ThrottleCheck>("Holmer.kelb.throttlecheck", 1, 0, "ThrottleCheck");
}
