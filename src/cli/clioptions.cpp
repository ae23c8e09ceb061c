/*
 * Answers questions about the filled options from their current values alone, caching nothing, and
 * turns one environment variable into a usable wait time.
 */
#include "clioptions.h"

#include <QtCore/QtGlobal>

bool CliOptions::autoconnect() const
{
    // A baud rate or TCP port given alone leaves this true, since neither says where to connect.
    return kelbPort.isEmpty() && kelbTcpHost.isEmpty() && kelbHub.isEmpty();
}

bool CliOptions::startsCliJob() const
{
    // Package removal is tested by its flag because an empty name is a valid request. A new job
    // option must join this list, or giving it alone starts no job.
    return !getMcConf.isEmpty() || !setMcConf.isEmpty() || !getAppConf.isEmpty() || !setAppConf.isEmpty()
        || tuningInsights || !getCustomConf.isEmpty() || !setCustomConf.isEmpty() || !uploadLisp.isEmpty()
        || !installPkg.isEmpty() || listPkgs || removePkgAsked || eraseLisp || !uploadFirmware.isEmpty()
        || uploadBootloaderBuiltin || queryDeviceFwParams || !terminalCmd.isEmpty() || canScan > 0 || netStatus
        || !cameraBench.isEmpty() || !saveCrashDump.isEmpty() || eraseCrashDump || listCrashDumps
        || !saveCrashDumpAll.isEmpty() || crashReport || !saveSealedReports.isEmpty() || !hubPair.isEmpty()
        || !hubInvite.isEmpty() || reboot || !downloadLisp.isEmpty() || !backupPkgs.isEmpty() || !restorePkgs.isEmpty()
        || restoreScript || !replCmd.isEmpty() || !playRtttl.isEmpty() || !playMidi.isEmpty() || toneStop
        || !playAudio.isEmpty() || audioStatus || !writeSdCardLocal.isEmpty() || !writeSdCardDir.isEmpty()
        || !readSdCardPath.isEmpty() || bridgeAppData || !listSdCard.isEmpty();
}

int CliOptions::terminalQuietMsFromEnv()
{
    // Base 10 only: "010" is ten milliseconds, not eight.
    bool ok = false;
    // An unset variable reads as empty text, fails the conversion and gives 3000. Out-of-range
    // values are not clamped: 600001 also gives 3000.
    const int ms = QString::fromLocal8Bit(qgetenv("KT_TERMINAL_QUIET_MS")).toInt(&ok, 10);
    if (ok && ms >= 1 && ms <= 600000) {
        return ms;
    }
    return 3000;
}
