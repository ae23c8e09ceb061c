/*
 * Runs the board code check in classBegin, before QML sets any property.
 */
#include "utility2type.h"

#include "refuseinboardcode.h"

Utility2Type::Utility2Type(QObject *parent)
    : Utility(parent)
{
}

void Utility2Type::classBegin()
{
    refuseInBoardCode(this, "Utility2");
}
