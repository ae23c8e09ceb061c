#include "kelbinterface.h"

#include "commands.h"
#include "configparams.h"
#include "utility.h"

void KelbInterface::fetchBoardData(const FW_RX_PARAMS &params)
{
    Q_UNUSED(params)
}
