#pragma once

#include "clioptions.h"

#include <QtCore/QString>

class QSettings;

// The modes of the program, in the order main tests them: the first whose
// condition holds runs. The package-archive download is not among them: it
// runs before the table and lets the run go on.
enum class AppMode {
    XmlConfToCode,
    GenFwConf,
    PackFirmware,
    PackLisp,
    BuildPkg,
    SelfUpdate,
    CrashOwnerKey,
    UnsealCrashReport,
    ListOwnCrashes,
    CrashSelfTestSegv,
    CrashSelfTest,
    IndexCrashElf,
    InsightsPrintPrompt,
    OfflineInsights,
    HubFriendTools,
    HaBridge,
    CliJob,
    BuildPkgFromDesc,
    TcpServer,
    TcpHub,
    QmlFile,
    MobileUi,
    BoardSetupWindow,
    DesktopWindow,
};

// The exit code of a mode whose subsystem this build does not hold yet.
constexpr int kExitModeUnavailable = 3;

// The exit code of a window mode that finds no display to open on.
constexpr int kExitNoDisplay = 4;

AppMode selectMode(const CliOptions &opts);

// What a window mode that finds no display tells the user to do instead.
inline constexpr char kNoDisplayHint[]
    = "The window needs a display: run it in a desktop session, give --offscreen for a window without a screen, or "
      "use the command-line options (--help).";

// Why a window cannot open on the platform that argv (-platform) or
// QT_QPA_PLATFORM chooses, or Qt's default one: a display platform with no
// display named. Empty when the window can be tried.
QString missingDisplay(int argc, char **argv);

// Runs the package-archive download when asked, then the one selected mode,
// and returns the process exit code.
int runModes(int &argc, char **argv, CliOptions &opts, QSettings &settings, bool dark);

// The display scale kept in the settings, handed to Qt through
// QT_SCALE_FACTOR when it is not about 1.
void applyScaleFactorSetting(QSettings &settings);

// QT_QPA_PLATFORM and QT_QUICK_BACKEND for the modes that run without a
// display: the headless modes overwrite what is set, the window modes only
// fill in what is unset.
void useOffscreenPlatform();
void prepareWindowPlatform(const CliOptions &opts);
