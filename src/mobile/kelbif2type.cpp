/*
 * Runs the board code check in classBegin, before QML assigns any property.
 */
#include "kelbif2type.h"

#include "refuseinboardcode.h"

KelbIf2Type::KelbIf2Type(QObject *parent)
    : KelbInterface(parent)
{
}

void KelbIf2Type::classBegin()
{
    refuseInBoardCode(this, "KelbIf2");
}
