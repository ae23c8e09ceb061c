#include "kelbinterface.h"

#include "commands.h"
#include "fwhandshake.h"
#include "updatemigration.h"

bool KelbInterface::reconnectLastCan() const
{
    return mHandshake->reconnectLastCan();
}
void KelbInterface::setReconnectLastCan(bool reconnect)
{
    mHandshake->setReconnectLastCan(reconnect);
}
bool KelbInterface::showFwUpdateAvailable() const
{
    return mHandshake->showFwUpdateAvailable();
}
void KelbInterface::setShowFwUpdateAvailable(bool show)
{
    mHandshake->setShowFwUpdateAvailable(show);
}
bool KelbInterface::isBlockFwSwap() const
{
    return mHandshake->isBlockFwSwap();
}
void KelbInterface::setBlockFwSwap(bool block)
{
    mHandshake->setBlockFwSwap(block);
}
bool KelbInterface::getFwSupportsConfiguration() const
{
    return mHandshake->getFwSupportsConfiguration();
}

bool KelbInterface::limitedSupportsFwdAllCan(int major, int minor)
{
    return FwHandshake::limitedSupportsFwdAllCan(major, minor);
}

bool KelbInterface::limitedSupportsEraseBootloader(int major, int minor)
{
    return FwHandshake::limitedSupportsEraseBootloader(major, minor);
}

bool KelbInterface::maxPowerLossBug(int major, int minor, int isTestFw)
{
    return FwHandshake::maxPowerLossBug(major, minor, isTestFw);
}

QList<int> KelbInterface::limitedCompatibilityCommands(const FW_RX_PARAMS &params, bool hasExactDefinitions,
                                                       bool *supportsConfiguration)
{
    return FwHandshake::limitedCompatibilityCommands(params, hasExactDefinitions, supportsConfiguration);
}

bool KelbInterface::pairingRefused(bool overBle, bool boardWantsPairing, bool uuidPaired)
{
    return FwHandshake::pairingRefused(overBle, boardWantsPairing, uuidPaired);
}

bool KelbInterface::fwVersionBlocking(FW_RX_PARAMS *params, int timeoutMs)
{
    return mHandshake->fwVersionBlocking(params, timeoutMs);
}

bool KelbInterface::fwVersionBlockingCan(FW_RX_PARAMS *params, int canId, int timeoutMs)
{
    return mHandshake->fwVersionBlockingCan(params, canId, timeoutMs);
}

void KelbInterface::handshakeDecided(const FW_RX_PARAMS &params)
{
    mFetch->fetch(params);

    mMigration->boardDecided(params);
}
