/*
 * Turns the parsed command-line options into one run of the program and returns its exit code. The
 * package archive download runs first if asked for, then a chain of tests picks a single mode and
 * two switches start it. The first switch serves the file tools, the second everything that comes
 * after the scale factor is applied. Qt's platform, scale and rendering choices travel through
 * environment variables, so they are written before the function that runs the mode is called. A
 * separate check, which starts nothing, tells whether a window could open at all.
 */
#include "appmodes.h"

#include "apptheme.h"
#include "messagehandler.h"

#include "climodes.h"
#include "crashtools.h"
#include "filetools.h"
#include "habridgemode.h"
#include "hosthooks.h"
#include "hubservermode.h"
#include "hubtools.h"
#include "insightstools.h"
#include "pkgtools.h"
#include "selfupdatemode.h"
#include "windowlibrary.h"

#include <QtCore/QDebug>
#include <QtCore/QSettings>

namespace {

// A variable that is set but empty counts as unset and is overwritten; any other value from the
// user's environment stays.
void setIfUnset(const char *name, const QByteArray &value)
{
    if (qEnvironmentVariableIsEmpty(name)) {
        qputenv(name, value);
    }
}

// One function per mode: the subsystem that builds a mode replaces its body.

int runDownloadPackageArchive(int &argc, char **argv)
{
    return runDownloadPackageArchiveTool(argc, argv);
}

int runXmlConfToCode(CliOptions &opts)
{
    return runXmlConfToCodeTool(opts.xmlConfToCode);
}

int runGenFwConf(int &argc, char **argv, CliOptions &opts)
{
    return runGenFwConfTool(argc, argv, opts.genFwConf);
}

int runPackFirmware(CliOptions &opts)
{
    return runPackFirmwareTool(opts.packFirmwareIn, opts.packFirmwareOut);
}

int runPackLisp(CliOptions &opts)
{
    return runPackLispTool(opts.packLispIn, opts.packLispOut, opts.reduceLisp);
}

int runBuildPkg(CliOptions &opts)
{
    return runBuildPkgTool(opts.buildPkg, opts.reduceLisp);
}

int runSelfUpdate(int &argc, char **argv, CliOptions &opts)
{
    return runSelfUpdateMode(argc, argv, opts.selfUpdateChannel);
}

int runCrashOwnerKey(CliOptions &)
{
    return runCrashOwnerKeyTool();
}

int runUnsealCrashReport(CliOptions &opts)
{
    return runUnsealCrashReportTool(opts.unsealCrashReport, opts.unsealTo);
}

int runListOwnCrashes(CliOptions &)
{
    return runListOwnCrashesTool();
}

int runCrashSelfTestSegv(CliOptions &)
{
    return runCrashSelfTestSegvTool();
}

int runCrashSelfTest(CliOptions &)
{
    return runCrashSelfTestTool();
}

int runIndexCrashElf(CliOptions &opts)
{
    return runIndexCrashElfTool(opts.indexCrashElf);
}

int runInsightsPrintPrompt(CliOptions &)
{
    return runInsightsPrintPromptTool();
}

int runOfflineInsights(CliOptions &opts)
{
    return runOfflineInsightsTool(opts);
}

int runHubFriendTools(int &argc, char **argv, CliOptions &opts)
{
    return runHubToolsProcess(argc, argv, opts);
}

int runHaBridge(int &argc, char **argv, CliOptions &opts)
{
    return runHaBridgeProcess(argc, argv, opts);
}

int runCliJobMode(int &argc, char **argv, CliOptions &opts)
{
    // The camera bench decodes pictures: it comes from the interface library,
    // loaded only for a run that asks for it.
    if (!opts.cameraBench.isEmpty() && !installInterfaceServices()) {
        // Without the interface library the job is not started at all, and the caller gets the
        // code for an unavailable mode.
        return kExitModeUnavailable;
    }
    return runCliJobProcess(argc, argv, opts, &installHostHooks);
}

int runTcpServerMode(int &argc, char **argv, CliOptions &opts)
{
    return runTcpServerProcess(argc, argv, opts, &installHostHooks);
}

int runTcpHubMode(int &argc, char **argv, CliOptions &opts)
{
    return runHubServerProcess(argc, argv, opts);
}

}

// Returns an empty text when a window can be opened, otherwise the message to show. It reads the
// raw arguments and the environment, so it needs no application object. With "xcb;wayland" and
// only WAYLAND_DISPLAY set, xcb is passed over, wayland is accepted and the result is empty.
QString missingDisplay(int argc, char **argv)
{
    QString platforms;
    // Stops one short of the end, because the option needs a value after it: a trailing -platform
    // is ignored. When the option is repeated, the last one counts.
    for (int i = 1; i + 1 < argc; ++i) {
        if (qstrcmp(argv[i], "-platform") == 0) {
            platforms = QString::fromLocal8Bit(argv[i + 1]);
        }
    }
    // The command line goes before the environment, as it does in Qt itself.
    if (platforms.isEmpty()) {
        platforms = qEnvironmentVariable("QT_QPA_PLATFORM");
    }
    const bool x11 = !qEnvironmentVariableIsEmpty("DISPLAY");
    const bool wayland = !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
    // With no platform named the choice is Qt's, so either kind of display is enough.
    if (platforms.isEmpty()) {
        return x11 || wayland ? QString()
                              : QStringLiteral("No display to open the window on (DISPLAY and WAYLAND_DISPLAY are "
                                               "not set). %1")
                                    .arg(QString::fromLatin1(kNoDisplayHint));
    }
    // Qt tries the platforms of the list in turn; one it may start on is enough.
    for (const QString &entry : platforms.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        // An entry may carry plugin arguments after a colon; just the part before it names the
        // platform.
        const QString name = entry.section(QLatin1Char(':'), 0, 0).trimmed();
        if (name == QLatin1String("xcb") && !x11) {
            continue;
        }
        // The prefix also covers variants such as wayland-egl.
        if (name.startsWith(QLatin1String("wayland")) && !wayland) {
            continue;
        }
        // Platforms other than xcb and the wayland ones, offscreen for example, get here without a
        // display being set.
        return QString();
    }
    // Both texts go in through one arg call, so a percent sign in the platform list is not taken
    // for a placeholder.
    return QStringLiteral("No display to open the window on: the platform \"%1\" needs one and none is set. %2")
        .arg(platforms, QString::fromLatin1(kNoDisplayHint));
}

namespace {

// Options that steer the desktop window, which then is asked for.
bool steersDesktop(const CliOptions &o)
{
    return !o.kelbTcpHost.isEmpty() || !o.kelbHub.isEmpty() || !o.showPage.isEmpty() || !o.screenshot.isEmpty()
        || !o.openLog.isEmpty();
}

}

// The order of the tests is the precedence: the first match wins and the other mode options are
// passed over. With both packLisp and tcpServer set, the result is PackLisp. Moving a test changes
// what such combinations do.
AppMode selectMode(const CliOptions &o)
{
    if (!o.xmlConfToCode.isEmpty()) {
        return AppMode::XmlConfToCode;
    }
    if (!o.genFwConf.isEmpty()) {
        return AppMode::GenFwConf;
    }
    if (o.packFirmware) {
        return AppMode::PackFirmware;
    }
    if (o.packLisp) {
        return AppMode::PackLisp;
    }
    if (o.buildPkgAsked) {
        return AppMode::BuildPkg;
    }
    if (o.selfUpdate) {
        return AppMode::SelfUpdate;
    }
    if (o.crashOwnerKey) {
        return AppMode::CrashOwnerKey;
    }
    if (!o.unsealCrashReport.isEmpty()) {
        return AppMode::UnsealCrashReport;
    }
    if (o.listOwnCrashes) {
        return AppMode::ListOwnCrashes;
    }
    if (o.crashSelfTestSegv) {
        return AppMode::CrashSelfTestSegv;
    }
    if (o.crashSelfTest) {
        return AppMode::CrashSelfTest;
    }
    if (!o.indexCrashElf.isEmpty()) {
        return AppMode::IndexCrashElf;
    }
    if (o.insightsPrintPrompt) {
        return AppMode::InsightsPrintPrompt;
    }
    // Both options are needed here; with one of them alone the tests below decide.
    if (o.tuningInsights && o.insightsOffline) {
        return AppMode::OfflineInsights;
    }
    if (o.hubFriendId || !o.hubAcceptInvite.isEmpty()) {
        return AppMode::HubFriendTools;
    }
    if (o.haBridge) {
        return AppMode::HaBridge;
    }
    // Comes ahead of the servers and windows, so a job wins when it is combined with one of them.
    if (o.startsCliJob()) {
        return AppMode::CliJob;
    }
    if (!o.buildPkgFromDesc.isEmpty()) {
        return AppMode::BuildPkgFromDesc;
    }
    if (o.tcpServer) {
        return AppMode::TcpServer;
    }
    if (o.tcpHub || o.tcpHubRelay) {
        return AppMode::TcpHub;
    }
    if (!o.loadQml.isEmpty() || o.loadQmlKelb) {
        return AppMode::QmlFile;
    }
    if (o.useMobileUi || o.simpleUi) {
        return AppMode::MobileUi;
    }
    if (o.useBoardSetupWindow) {
        return AppMode::BoardSetupWindow;
    }
    // Also the answer when no option chose a mode, which is why runModes looks at steersDesktop
    // before it takes this as a wish for a window.
    return AppMode::DesktopWindow;
}

// A missing setting reads as 1.0. Factors from 0.99 to 1.01 count as no scaling and leave
// QT_SCALE_FACTOR as the environment had it; 1.25 replaces it with "1.25".
void applyScaleFactorSetting(QSettings &settings)
{
    const double factor = settings.value(QStringLiteral("app_scale_factor"), 1.0).toDouble();
    if (factor > 1.01 || factor < 0.99) {
        qputenv("QT_SCALE_FACTOR", QByteArray::number(factor, 'g', 6));
    }
}

// Replaces a platform the user has set, unlike prepareWindowPlatform, which keeps it.
void useOffscreenPlatform()
{
    qputenv("QT_QPA_PLATFORM", QByteArrayLiteral("offscreen"));
}

// A screenshot implies offscreen. Both variables are defaults: with QT_QPA_PLATFORM=xcb already
// set, the screenshot is taken on that platform. The software backend lets Qt Quick draw without a
// GPU.
void prepareWindowPlatform(const CliOptions &opts)
{
    if (opts.offscreen || !opts.screenshot.isEmpty()) {
        setIfUnset("QT_QPA_PLATFORM", QByteArrayLiteral("offscreen"));
        setIfUnset("QT_QUICK_BACKEND", QByteArrayLiteral("software"));
    }
}

// argc stays a reference all the way down, because Qt's application object keeps that reference
// and may lower the count as it removes its own options.
int runModes(int &argc, char **argv, CliOptions &opts, QSettings &settings, bool dark)
{
    // The colours every mode may draw or hand to QML with.
    applyThemeColors(dark);

    // The download comes first and start-up goes on whatever its outcome,
    // with the archive it has, into what the other options ask for.
    int downloadCode = 0;
    if (opts.downloadPackageArchive) {
        downloadCode = runDownloadPackageArchive(argc, argv);
    }

    // The download option has no test in selectMode, so a download on its own comes back as
    // DesktopWindow.
    const AppMode mode = selectMode(opts);
    // Alone it is a command-line job: a window nobody asked for would keep
    // a script waiting, offscreen for ever.
    if (opts.downloadPackageArchive && mode == AppMode::DesktopWindow && !steersDesktop(opts)) {
        // The one place where the download's result becomes the exit code; when another mode
        // follows, that mode's code is returned instead.
        return downloadCode;
    }

    // The file tools need nothing of what the common preparation sets up.
    switch (mode) {
    case AppMode::XmlConfToCode:
        return runXmlConfToCode(opts);
    case AppMode::GenFwConf:
        return runGenFwConf(argc, argv, opts);
    case AppMode::PackFirmware:
        return runPackFirmware(opts);
    case AppMode::PackLisp:
        return runPackLisp(opts);
    case AppMode::BuildPkg:
        return runBuildPkg(opts);
    default:
        break;
    }

    // Has to come before a mode creates its application object, since Qt reads the scale factor
    // while starting up.
    applyScaleFactorSetting(settings);

    switch (mode) {
    case AppMode::SelfUpdate:
        return runSelfUpdate(argc, argv, opts);
    case AppMode::CrashOwnerKey:
        return runCrashOwnerKey(opts);
    case AppMode::UnsealCrashReport:
        return runUnsealCrashReport(opts);
    case AppMode::ListOwnCrashes:
        return runListOwnCrashes(opts);
    case AppMode::CrashSelfTestSegv:
        return runCrashSelfTestSegv(opts);
    case AppMode::CrashSelfTest:
        return runCrashSelfTest(opts);
    case AppMode::IndexCrashElf:
        return runIndexCrashElf(opts);
    case AppMode::InsightsPrintPrompt:
        return runInsightsPrintPrompt(opts);
    case AppMode::OfflineInsights:
        return runOfflineInsights(opts);
    case AppMode::HubFriendTools:
        // Forced whether or not offscreen was asked for, so this mode and the bridge below need no
        // display.
        useOffscreenPlatform();
        return runHubFriendTools(argc, argv, opts);
    case AppMode::HaBridge:
        useOffscreenPlatform();
        return runHaBridge(argc, argv, opts);
    case AppMode::CliJob:
        // Here, as in the two server modes, the platform is left alone unless offscreen was asked
        // for.
        if (opts.offscreen) {
            useOffscreenPlatform();
        }
        return runCliJobMode(argc, argv, opts);
    case AppMode::BuildPkgFromDesc:
        // A package description is QML: the interface library runs it.
        return runWindowMode(mode, argc, argv, opts, dark);
    case AppMode::TcpServer:
        if (opts.offscreen) {
            useOffscreenPlatform();
        }
        return runTcpServerMode(argc, argv, opts);
    case AppMode::TcpHub:
        if (opts.offscreen) {
            useOffscreenPlatform();
        }
        return runTcpHubMode(argc, argv, opts);
    case AppMode::QmlFile:
    case AppMode::MobileUi:
    case AppMode::BoardSetupWindow:
    case AppMode::DesktopWindow:
        prepareWindowPlatform(opts);
        return runWindowMode(mode, argc, argv, opts, dark);
    default:
        break;
    }
    // Reached by a mode that neither switch has a case for, so a new AppMode value needs one in
    // either of them.
    return kExitModeUnavailable;
}
