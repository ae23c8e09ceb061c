#include "motordetect.h"

#include <QtQml/qqml.h>

// The QML type, apart so that only what hosts QML links Qt Qml.

void MotorDetect::registerQmlType()
{
    qmlRegisterType<MotorDetect>("Holmer.kelb.motordetect", 1, 0, "MotorDetect");
}
