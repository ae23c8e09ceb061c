#include "windowmodes.h"

#include "apptexts.h"
#include "boardqmlgate.h"
#include "boardsetupwindow.h"
#include "clicamera.h"
#include "clijob.h"
#include "consolequeue.h"
#include "desktopaskuser.h"
#include "desktopautomation.h"
#include "hosthooks.h"
#include "kelbinterface.h"
#include "mainwindow.h"
#include "messagehandler.h"
#include "pagewelcome.h"
#include "pkgdesctool.h"
#include "qmlui.h"
#include "qmluiwindowhost.h"
#include "qmlwindowmodes.h"
#include "registerqmltypes.h"
#include "softwareeffectinterceptor.h"
#include "windowstyle.h"

#include <QtCore/QDebug>
#include <QtCore/QTimer>
#include <QtGui/QPixmapCache>
#include <QtWidgets/QApplication>

#include <cstdio>
#include <memory>

namespace {

int runQmlFileWindow(int &argc, char **argv, CliOptions &opts, bool dark)
{
    return runQmlFileWindowProcess(argc, argv, opts, dark);
}

int runMobileUi(int &argc, char **argv, CliOptions &opts, bool dark)
{
    return runMobileUiProcess(argc, argv, opts, dark);
}

int runBoardSetupWindow(int &argc, char **argv, CliOptions &, bool dark)
{
    const QString noDisplay = missingDisplay(argc, argv);
    if (!noDisplay.isEmpty()) {
        qCritical().noquote() << noDisplay;
        return kExitNoDisplay;
    }
    // A test runs the window in its own application.
    std::unique_ptr<QApplication> ownApp;
    if (!QApplication::instance()) {
        setDisplayOpening(kExitNoDisplay, QStringLiteral("The board setup window needs a display."));
        ownApp = std::make_unique<QApplication>(argc, argv);
        setDisplayOpening(0);
    }
    DesktopAskUser askUser;
    AskUser::setCurrent(&askUser);
    loadAppFonts();
    applyAppStyle(qApp, dark);

    // Deleted after the loop, so that its destructor stores where and how
    // large the window was.
    auto window = std::make_unique<BoardSetupWindow>();
    window->show();
    const int code = QApplication::exec();
    window.reset();
    AskUser::setCurrent(nullptr);
    return code;
}

int runDesktopWindow(int &argc, char **argv, CliOptions &opts, bool dark)
{
    const QString noDisplay = missingDisplay(argc, argv);
    if (!noDisplay.isEmpty()) {
        qCritical().noquote() << noDisplay;
        return kExitNoDisplay;
    }
    // A display that is named but cannot be reached still ends Qt's start-up
    // in a fatal message; that is no crash either.
    setDisplayOpening(kExitNoDisplay, QString::fromLatin1(kNoDisplayHint));
    QApplication app(argc, argv);
    setDisplayOpening(0);
    DesktopAskUser askUser;
    AskUser::setCurrent(&askUser);
    loadAppFonts();
    applyAppStyle(&app, dark);

    // The window keeps the debug log file and the crash report going through
    // its own handler.
    ConsoleQueue::setKeeper(&keepMessage);

    auto *window = createDesktopWindow();
    window->show();
    if (opts.screenshotWidth > 0 && opts.screenshotHeight > 0) {
        window->resize(opts.screenshotWidth, opts.screenshotHeight);
    }
    if (!opts.screenshot.isEmpty()) {
        // A scripted run never ends 0 without its picture: the dismissed
        // introduction would otherwise quit the window quietly.
        window->setIntroductionRefused([]() {
            DesktopAutomation::noWindowToCapture();
            QCoreApplication::exit(-60);
        });
        auto *dismiss = new QTimer(window);
        QObject::connect(dismiss, &QTimer::timeout, window, &DesktopAutomation::dismissModalDialogs);
        dismiss->start(250);
    }

    DesktopAutomation::Options a;
    a.tcpHost = opts.kelbTcpHost;
    a.hubDevice = opts.kelbHub;
    a.tcpPort = opts.kelbTcpPort;
    a.canFwd = opts.canFwd;
    a.page = opts.showPage;
    a.screenshot = opts.screenshot;
    a.clicks = opts.screenshotClick;
    a.width = opts.screenshotWidth;
    a.height = opts.screenshotHeight;
    a.insightsLogOnSd = !opts.insightsLogFromSd.isEmpty();
    a.insightsLog = a.insightsLogOnSd ? opts.insightsLogFromSd : opts.insightsLog;
    a.insightsProvider = opts.insightsProvider;
    a.insightsModel = opts.insightsModel;
    a.insightsKeyEnv = opts.insightsKeyEnv;
    a.insightsPrompt = opts.insightsPrompt;
    a.insightsReasoning = opts.insightsReasoning;
    a.insightsMaxTokens = opts.insightsMaxTokens;
    a.insightsTimeoutMs = opts.insightsTimeout;
    a.insightsMaxRows = opts.insightsMaxRows;
    a.insights = DesktopAutomation::insightsAsked(a, CliOptions().insightsMaxRows);
    a.logPath = opts.openLog;
    a.logSeries = opts.logSeries;
    // A run that the command line steers to a board, a page, a log or a
    // picture may have nobody to close a box, and the box would hold the
    // steps up: the test-version notice is left to a start without them, as
    // the command-line jobs leave it.
    if (DesktopAutomation::wanted(a) || !a.clicks.isEmpty()) {
        if (KelbInterface *kelb = window->kelb()) {
            kelb->setSkipTestNotice(true);
        }
    }
    if (DesktopAutomation::wanted(a)) {
        QTimer::singleShot(500, window, [window, a]() { DesktopAutomation::run(window, a); });
    }

    const int code = app.exec();
    delete window;
    return code;
}

}

MainWindow *createDesktopWindow()
{
    // The hooks that need no connection before the pages are made: the
    // welcome page takes its panel's host as it is built.
    installWindowHostHooks();
    installHostHooks(nullptr);
    auto *window = new MainWindow();
    // Before any page can connect.
    installHostHooks(window->kelb());
    return window;
}

int runWindowModeHere(AppMode mode, int &argc, char **argv, CliOptions &opts, bool dark)
{
    // A window's start tells the user which build runs; what it connects to
    // and what fails follow.
    if (mode != AppMode::BuildPkgFromDesc) {
        std::printf("Fernwick Tool %s\n", AppTexts::versionText().toLocal8Bit().constData());
        std::fflush(stdout);
    }
    // Themed icons are cached, for every window mode.
    QPixmapCache::setCacheLimit(256000);
    // Every QML engine, whichever window makes it, finds the program's types.
    registerQmlTypes();
    installWindowHostHooks();
    switch (mode) {
    case AppMode::QmlFile:
        return runQmlFileWindow(argc, argv, opts, dark);
    case AppMode::MobileUi:
        return runMobileUi(argc, argv, opts, dark);
    case AppMode::BoardSetupWindow:
        return runBoardSetupWindow(argc, argv, opts, dark);
    case AppMode::DesktopWindow:
        return runDesktopWindow(argc, argv, opts, dark);
    case AppMode::BuildPkgFromDesc:
        return runBuildPkgFromDescTool(argc, argv, opts.buildPkgFromDesc, opts.testPkgDesc, opts.reduceLisp);
    default:
        break;
    }
    return kExitModeUnavailable;
}

void installInterfaceServicesHere()
{
    CliJob::setCameraBench(&CliCamera::runBench);
}

void installWindowHostHooks()
{
    // The QML scripting page runs its script in a window of the QML host.
    QmlWindowHost::setMaker([]() { return std::make_unique<QmlUiWindowHost>(); });
    // The welcome panel shows a board's own interfaces only through the
    // consent gate of its connection.
    PageWelcome::setPanelHostMaker([](BoardSession *session, QObject *parent) -> QObject * {
        // The panel's raised buttons keep their faces under the software renderer.
        if (auto *page = qobject_cast<PageWelcome *>(parent)) {
            SoftwareEffectInterceptor::installWhenSoftware(page->panelEngine());
        }
        auto *host = new QmlUi(parent);
        if (auto *kelb = qobject_cast<KelbInterface *>(session)) {
            host->setBoardGate(new BoardQmlGate(kelb, host));
        }
        return host;
    });
}
