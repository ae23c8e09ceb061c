#include "kelbinterface.h"

#include "commands.h"
#include "configparams.h"
#include "utility.h"

QStringList KelbInterface::configMigrationSnapshot(bool fwdCan)
{
    Q_UNUSED(fwdCan)
    return {};
}

void KelbInterface::fwUploadFailedScripts(const QStringList &names)
{
    Q_UNUSED(names)
}
