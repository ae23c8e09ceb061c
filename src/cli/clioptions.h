#pragma once

#include "hubpairing.h"

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>

// Every value the command line can set, with the defaults in force before the
// scan. The scan fills it once; the modes and the command-line job only read
// it afterwards. "Asked" flags exist where an empty value is itself a valid
// request (an empty package name, an optional value left out).
struct CliOptions
{
    // Information and diagnostics.
    bool offscreen = false;

    // Interfaces.
    QString loadQml;
    bool loadQmlKelb = false;
    bool qmlAutoConn = false;
    bool qmlFullscreen = false;
    bool qmlOtherScreen = false;
    double qmlRotation = 0.0;
    int qmlWindowWidth = -1;
    int qmlWindowHeight = -1;
    bool retryConn = false;
    bool useMobileUi = false;
    bool simpleUi = false;
    bool useBoardSetupWindow = false;

    // Desktop start-up automation.
    QString showPage;
    QString openLog;
    QStringList logSeries;
    QString screenshot;
    int screenshotWidth = -1;
    int screenshotHeight = -1;
    QString screenshotClick;

    // Network services. --tcpServer and --tcpHub share one port.
    bool tcpServer = false;
    bool tcpHub = false;
    bool tcpHubRelay = false;
    int tcpPort = 65102;
    int tcpHubRelayPort = 65103;

    // Connection.
    QString kelbPort;
    int kelbBaud = 0;
    QString kelbTcpHost;
    int kelbTcpPort = 65102;
    QString kelbHub;
    int canFwd = -1;
    bool bridgeAppData = false;

    // Configurations.
    QString getMcConf;
    QString setMcConf;
    QString getAppConf;
    QString setAppConf;
    QString getCustomConf;
    QString setCustomConf;

    // Scripts and packages.
    QString uploadLisp;
    bool reduceLisp = false;
    bool eraseLisp = false;
    QString downloadLisp;
    QString installPkg;
    bool replacePkgs = false;
    bool takeLegacyScript = false;
    QString removePkg;
    bool removePkgAsked = false;
    bool listPkgs = false;
    QString backupPkgs;
    QString restorePkgs;
    bool restoreScript = false;
    QString restoreScriptUuid;
    QString replCmd;

    // Firmware and the board.
    QString uploadFirmware;
    bool uploadBootloaderBuiltin = false;
    bool restoreAfterUpdate = false;
    bool noRebootBeforeUpdate = false;
    bool queryDeviceFwParams = false;
    bool reboot = false;

    // Terminal, bus, camera and storage card.
    QString terminalCmd;
    int canScan = 0;
    bool netStatus = false;
    QStringList cameraBench;
    int cameraSeconds = 10;
    QString listSdCard;
    QString readSdCardPath;
    QString readSdCardLocal;
    QString writeSdCardLocal;
    QString writeSdCardDir;

    // Tones and audio. The tune defaults stand until the job swaps in its
    // audio defaults for values that were not given.
    QString playRtttl;
    QString playMidi;
    QList<int> midiParts;
    double toneCurrent = 8.0;
    bool toneCurrentGiven = false;
    double toneMaxVolts = 5.0;
    bool toneMaxVoltsGiven = false;
    double toneSeconds = 0.0;
    QString exportTune;
    bool toneStop = false;
    QString playAudio;
    int audioRate = 12000;
    double audioHighpass = 120.0;
    double audioCompress = 0.0;
    bool audioInterpolate = true;
    bool audioStatus = false;
    QString exportAudio;

    // Crash data on the board.
    QString saveCrashDump;
    bool eraseCrashDump = false;
    bool crashReport = false;
    bool listCrashDumps = false;
    QString saveCrashDumpAll;
    QString saveSealedReports;

    // Hub pairing of a board.
    QString hubPair;
    QString hubRelayHost = QString::fromLatin1(HubPairing::kMakerRelayHost);
    int hubRelayPort = HubPairing::kMakerRelayPort;
    bool hubRegenerate = false;
    QString hubInvite;

    // Tuning insights. 0 for the token cap and the timeout means "not given":
    // the job applies its own.
    bool tuningInsights = false;
    bool dryRun = false;
    QString insightsProvider;
    QString insightsModel;
    QString insightsKeyEnv;
    QString insightsLog;
    QString insightsLogFromSd;
    int insightsMaxRows = 200;
    QString insightsReasoning;
    QString insightsPrompt;
    int insightsMaxTokens = 0;
    int insightsTimeout = 0;
    bool insightsOffline = false;
    bool insightsPrintPrompt = false;

    // Code generation and packing.
    QString xmlConfToCode;
    QString genFwConf;
    QString packFirmwareIn;
    QString packFirmwareOut;
    bool packFirmware = false;
    QString packLispIn;
    QString packLispOut;
    bool packLisp = false;

    // Packages.
    QStringList buildPkg;
    bool buildPkgAsked = false;
    QString buildPkgFromDesc;
    QStringList testPkgDesc;
    bool downloadPackageArchive = false;

    // Self-update: an empty channel means the one kept in the settings.
    bool selfUpdate = false;
    QString selfUpdateChannel;

    // The tool's own crash reports and sealed reports.
    bool crashOwnerKey = false;
    QString unsealCrashReport;
    QString unsealTo;
    bool listOwnCrashes = false;
    bool crashSelfTest = false;
    bool crashSelfTestSegv = false;
    QString indexCrashElf;

    // Friend tools of the hub.
    bool hubFriendId = false;
    QString hubAcceptInvite;

    // Home-automation bridge. The broker password never comes from here.
    // 0 for the port means "not given": 1883, or 8883 with TLS.
    bool haBridge = false;
    QString mqttHost;
    int mqttPort = 0;
    QString mqttUser;
    QString mqttPasswordFile;
    bool mqttTls = false;
    QString mqttCa;
    int haInterval = 60;
    QString haId;
    QString haName;

    // Read from KT_TERMINAL_QUIET_MS before the scan.
    int terminalQuietMs = 3000;

    // Serial autoconnect applies when nothing names the way to the controller.
    bool autoconnect() const;
    bool mcConf() const { return !getMcConf.isEmpty() || !setMcConf.isEmpty(); }
    bool appConf() const { return !getAppConf.isEmpty() || !setAppConf.isEmpty(); }
    bool customConf() const { return !getCustomConf.isEmpty() || !setCustomConf.isEmpty(); }
    // True when an option that starts the command-line job was given; the
    // connection options alone do not.
    bool startsCliJob() const;

    // KT_TERMINAL_QUIET_MS when it is a number from 1 to 600000, else 3000.
    static int terminalQuietMsFromEnv();
};
