/*
 * Builds the desktop window around one KelbInterface and keeps its page rows, menus and gauges in
 * step with that object's signals. The constructor fixes the order: poll timers before the form
 * that takes their actions, the connection object before whatever is handed it, the stored
 * configuration before the pages. From then on signals drive the work: a firmware reply, a
 * configuration change or a loaded custom configuration shows, hides, renames or reloads rows.
 * mPageRows, mPages, mPageStale and the page stack share one row index, so they must stay aligned.
 * Questions and messages go through AskUser, though the two message slots write to the log once
 * mClosed is set.
 */
#include "mainwindow.h"

#include "configeditwatch.h"

#include "commands.h"
#include "configmigrationdialog.h"
#include "configparams.h"
#include "consolequeue.h"
#include "desktopaskuser.h"
#include "displaybar.h"
#include "kelbinterface.h"
#include "pagedebugprint.h"
#include "pagelistitem.h"
#include "preferences.h"
#include "selfupdate.h"
#include "utility.h"

#include <QtCore/QDebug>
#include <QtCore/QMetaType>
#include <QtCore/QProcess>
#include <QtGui/QDesktopServices>
#include <QtGui/QGuiApplication>
#include <QtWidgets/QApplication>
#include <QtWidgets/QDoubleSpinBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSplitter>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QStatusBar>
#include <QtWidgets/QToolBar>

// Supplies the real desktop behaviour for the hooks that setDialogs() can replace. updateNotice is
// left unset here, and calling an empty std::function throws, so code using that hook has to test
// it first.
MainWindow::Dialogs MainWindow::defaultDialogs()
{
    Dialogs d;
    // startDetached leaves the program running on its own, so it outlives this window; the result
    // only tells whether it could be started.
    d.startDetached
        = [](const QString &program, const QStringList &args) { return QProcess::startDetached(program, args); };
    d.openUrl = [](const QUrl &url) { QDesktopServices::openUrl(url); };
    d.execDialog = [](QDialog *dialog) { return dialog->exec(); };
    return d;
}

// The order of the steps matters more than usual here. Objects are created before they are
// connected or handed on, the configuration is loaded before pages are built from it, and the
// form's own signals are connected last.
MainWindow::MainWindow(QWidget *parent)
    : QMainWindow(parent)
    , ui(new MainWindowForm)
    , mVersion(versionNumber())
    , mDialogs(defaultDialogs())
{
    // Has to exist before setupUi(): the form does not create the six connection and polling
    // actions itself but receives them from PollTimers through External.
    mPollTimers = new PollTimers(&mPollManager, this);
    MainWindowForm::External external;
    external.reconnect = mPollTimers->actionReconnect();
    external.disconnect = mPollTimers->actionDisconnect();
    external.rtData = mPollTimers->actionRtData();
    external.rtDataApp = mPollTimers->actionRtDataApp();
    external.imu = mPollTimers->actionIMU();
    external.rtDataBms = mPollTimers->actionrtDataBms();
    ui->setupUi(this, external);
    setWindowIcon(QIcon(QStringLiteral(":/res/icon.svg")));
    setIcons();

    // Registers the type by name so that QtMsgType can be carried as an argument in queued signal
    // connections.
    qRegisterMetaType<QtMsgType>("QtMsgType");

    // One object serves every user of the connection: mSession is the same pointer under its base
    // type, and the preferences, poll manager and poll timers all receive it. It is a child of the
    // window, so Qt deletes it along with the window.
    mKelb = new KelbInterface(this);
    mSession = mKelb;
    mPreferences = new Preferences(this);
    mPreferences->setKelb(mKelb);
    mPollManager.setKelb(mKelb);
    // The poll timers get the port check as a callback, so they see the state at the time they ask
    // rather than the one at startup.
    mPollTimers->setKelb(mKelb, [this]() { return mKelb->lastPortAvailable(); });

    mStatusInfoTime = 0;
    mStatusLabel = new QLabel(this);
    mStatusLabel->setObjectName(QStringLiteral("statusLabel"));
    // A permanent widget sits at the right of the status bar and is not covered by temporary
    // status messages.
    statusBar()->addPermanentWidget(mStatusLabel, 0);

    // Both timers are only created and connected here. They are started further down, when the
    // pages and the remaining objects are in place.
    mDebugTimer = new QTimer(this);
    mTimer = new QTimer(this);
    mKeyLeft = false;
    mKeyRight = false;
    connect(mDebugTimer, &QTimer::timeout, this, &MainWindow::timerSlotDebugMsg);
    connect(mTimer, &QTimer::timeout, this, &MainWindow::timerSlot);

    connect(mKelb, &KelbInterface::statusMessage, this, &MainWindow::showStatusInfo);
    connect(mKelb, &KelbInterface::messageDialog, this, &MainWindow::showMessageDialog);
    connect(mKelb, &KelbInterface::boardCodeMessage, this, &MainWindow::showBoardCodeMessage);
    connect(mKelb, &KelbInterface::configMigrationOffered, this, &MainWindow::configMigrationOffered);
    connect(mKelb, &KelbInterface::serialPortNotWritable, this, &MainWindow::serialPortNotWritable);
    connect(mKelb->commands(), &Commands::valuesReceived, this, &MainWindow::valuesReceived);
    connect(mKelb->commands(), &Commands::mcConfigCheckResult, this, &MainWindow::mcConfigCheckResult);
    connect(mKelb->mcConfig(), &ConfigParams::paramChangedDouble, this, &MainWindow::paramChangedDouble);
    mMotorEdits = new ConfigEditWatch(mKelb->mcConfig(), this);
    mAppEdits = new ConfigEditWatch(mKelb->appConfig(), this);
    // An edit watch is cleared by the board's confirmation, not by sending the write, so values
    // whose write was never confirmed still count as edited. The texts must match exactly; any
    // other acknowledgement leaves both watches alone.
    connect(mKelb->commands(), &Commands::ackReceived, this, [this](const QString &ack) {
        if (ack == QLatin1String("Motor config write OK")) {
            mMotorEdits->clear();
        } else if (ack == QLatin1String("App config write OK")) {
            mAppEdits->clear();
        }
    });
    connect(ui->actionAboutQt, &QAction::triggered, qApp, &QApplication::aboutQt);
    connect(mKelb->commands(), &Commands::pingCanRx, this, &MainWindow::pingCanRx);

    ui->dispDuty->setName(QStringLiteral("Duty"));
    // The range is in percent, which is why valuesReceived() multiplies the duty by 100 before
    // setting it.
    ui->dispDuty->setRange(100.0);
    ui->dispDuty->setUnit(QStringLiteral(" %"));
    ui->dispDuty->setDecimals(1);
    // Without this a right click on the tool bar would open the main window's standard menu, from
    // which the bar can be hidden.
    ui->mainToolBar->setContextMenuPolicy(Qt::PreventContextMenu);

    // Both loads come before reloadPages(), so the pages are created with the parameters already
    // there, and before configurationChanged is connected, so they do not trigger a reload of
    // pages that do not exist yet.
    mKelb->fwConfig()->loadParamsXml(Utility::configPath(QStringLiteral("fw.xml")));
    Utility::configLoadLatest(mKelb);

    buildFirmwareConfigsMenu();
    mBackupsMenu = new QMenu(this);
    reloadBackupMenu();
    // Connected after the first fill, since reloadBackupMenu() uses mBackupsMenu without a null
    // check and the menu must exist by then.
    connect(mKelb, &KelbInterface::configurationBackupsChanged, this, &MainWindow::reloadBackupMenu);

    // Fills the rows that the slots connected below look up. fwRxChanged(), configurationChanged()
    // and customConfigLoadDone() all depend on them.
    reloadPages();

    // Reset after the stored configuration was loaded: values from disk do not count as read from
    // a board.
    mMcConfRead = false;
    mAppConfRead = false;
    // Only what the board sent counts as read: the cache loaded on connecting
    // shows the board's last known values, which another tool may have
    // changed since.
    connect(mKelb->commands(), &Commands::mcConfigFromDevice, this, [this]() { mMcConfRead = true; });
    connect(mKelb->commands(), &Commands::appConfigFromDevice, this, [this]() { mAppConfRead = true; });
    connect(mKelb, &KelbInterface::fwRxChanged, this, &MainWindow::fwRxChanged);
    connect(mKelb, &KelbInterface::configurationChanged, this, &MainWindow::configurationChanged);
    // Only motor_type decides which motor pages apply, so changes to other enum parameters are
    // ignored here. The app configuration below does the same with app_to_use.
    connect(mKelb->mcConfig(), &ConfigParams::paramChangedEnum, this, [this](QObject *, QString name, int) {
        if (name == QLatin1String("motor_type")) {
            updateMotorTypePages();
        }
    });
    connect(mKelb->appConfig(), &ConfigParams::paramChangedEnum, this, [this](QObject *, QString name, int) {
        if (name == QLatin1String("app_to_use")) {
            updateAppTypePages();
        }
    });
    connect(mKelb, &KelbInterface::customConfigLoadDone, this, &MainWindow::customConfigLoadDone);

    // Installed on the application rather than the window, so eventFilter() sees the events of
    // every object in the GUI thread, including those of child widgets and dialogs. It must
    // therefore stay cheap and pass on what it does not handle.
    qApp->installEventFilter(this);

    ConsoleQueue::install();
    // Intervals are in milliseconds: the debug slot runs at up to 100 times a second, the main
    // slot at up to 50, so neither may do slow work on each tick.
    mDebugTimer->start(10);
    mTimer->start(20);

    // The poll timers started with the rates stored; PollTimers re-reads them
    // on every tick of a switched-on timer.
    for (const QString &save : PageTable::saveStateOrder()) {
        // Each saver holds its own copy of the page name and looks the row up when it runs, not
        // now. It therefore still finds the right page after reloadPages() has made a new set. A
        // page that is unknown, not built or without a save function is skipped.
        mPollTimers->addPageStateSaver([this, save]() {
            // The list names its pages; only some rows have a key.
            int row = mPageNameIdList.value(save, -1);
            for (int i = 0; row < 0 && i < mPageRows.size(); ++i) {
                if (mPageRows[i].name == save) {
                    row = i;
                }
            }
            if (row >= 0 && row < mPageRows.size() && mPages[row] && mPageRows[row].saveStateToSettings) {
                mPageRows[row].saveStateToSettings(mPages[row]);
            }
        });
    }

    // With no stored size, as on a first start, the form's own size stays.
    if (mSettings.contains(QStringLiteral("mainwindow/size"))) {
        resize(mSettings.value(QStringLiteral("mainwindow/size")).toSize());
    }
    // Done after resize(), so that the stored size is what the window returns to when the user
    // leaves the maximized state.
    if (mSettings.contains(QStringLiteral("mainwindow/maximized"))
        && mSettings.value(QStringLiteral("mainwindow/maximized")).toBool()) {
        showMaximized();
    }

    // The three defaults are relative paths and so depend on the directory the program was started
    // from.
    mLastParamParserCPath
        = mSettings.value(QStringLiteral("mainwindow/mLastParamParserCPath"), QStringLiteral("./confgenerator"))
              .toString();
    mLastMCConfigXMLPath
        = mSettings.value(QStringLiteral("mainwindow/mLastMCConfigXMLPath"), QStringLiteral("./kelb_mcconf"))
              .toString();
    mLastAppConfigXMLPath
        = mSettings.value(QStringLiteral("mainwindow/mLastAppConfigXMLPath"), QStringLiteral("./kelb_appconf"))
              .toString();

    // The stored configuration was loaded before the paramChangedEnum connections were made, so
    // its motor type and app have not reached the page list yet. These two calls make up for that.
    updateMotorTypePages();
    updateAppTypePages();

    // The splitter scales these numbers to the space it has, so they act as a ratio of 12.5 to 1,
    // not as pixels.
    ui->leftSplitter->setSizes({1000, 80});

    // Null when the set of pages has no debug console. The version text is escaped because the
    // line is passed on as HTML, as its line break shows.
    if (mPageDebugPrint) {
        mPageDebugPrint->printConsole(QStringLiteral("Fernwick Tool ") + Utility::versionText().toHtmlEscaped()
                                      + QStringLiteral(" started<br>"));
    }

    setAcceptDrops(true);

    mSelfUpdate = new SelfUpdate(this);
    mSelfUpdate->removeOldCopy();

    // Connected before the delayed check below is scheduled, so its answer finds these slots.
    connect(mKelb, &KelbInterface::appUpdateAvailable, this, &MainWindow::showAppUpdate);
    connect(mKelb, &KelbInterface::appWhatsNew, this, &MainWindow::showWhatsNew);
    connect(mKelb, &KelbInterface::appUpdateChecked, this, &MainWindow::appUpdateChecked);

    // The offscreen and minimal platforms of Qt have no screen to show a notice on, so the
    // automatic check is left out there, as it is when the user's setting turns it off. Otherwise
    // it runs four seconds after construction, giving the window time to come up. With mKelb as
    // context, the call is dropped if that object is gone by then.
    const QString platform = QGuiApplication::platformName();
    if (platform != QLatin1String("offscreen") && platform != QLatin1String("minimal") && mKelb->appUpdateCheck()) {
        QTimer::singleShot(4000, Qt::CoarseTimer, mKelb, [this]() {
            mKelb->checkWhatsNew();
            mKelb->checkAppUpdate(false);
        });
    }

    // Comes last so that row and value changes made while the window was being set up do not reach
    // the slots through these connections.
    connectForm();
}

// Takes the icon paths from lists the form keeps. An action with a second path gets a two-state
// icon, which follows its checked state; one without gets the same picture for both.
void MainWindow::setIcons()
{
    for (const auto &entry : ui->actionIcons()) {
        if (entry.on.isEmpty()) {
            entry.action->setIcon(QIcon(Utility::getIcon(entry.off)));
        } else {
            QIcon icon;
            icon.addPixmap(Utility::getIcon(entry.off), QIcon::Normal, QIcon::Off);
            icon.addPixmap(Utility::getIcon(entry.on), QIcon::Normal, QIcon::On);
            entry.action->setIcon(icon);
        }
    }
    for (const auto &entry : ui->buttonIcons()) {
        entry.button->setIcon(QIcon(Utility::getIcon(entry.path)));
    }
    ui->pageLabel->setPixmap(Utility::getIcon(MainWindowForm::logoPath()));
}

// Connects the form's widgets to the slots by hand. The helper takes slots without parameters, and
// Qt then drops the checked flag that triggered() sends. A new action in the form does nothing
// until it gets a line here.
void MainWindow::connectForm()
{
    auto on = [this](QAction *action, void (MainWindow::*slot)()) { connect(action, &QAction::triggered, this, slot); };
    on(ui->actionReadMcconf, &MainWindow::on_actionReadMcconf_triggered);
    on(ui->actionReadMcconfDefault, &MainWindow::on_actionReadMcconfDefault_triggered);
    on(ui->actionWriteMcconf, &MainWindow::on_actionWriteMcconf_triggered);
    on(ui->actionReadAppconf, &MainWindow::on_actionReadAppconf_triggered);
    on(ui->actionReadAppconfDefault, &MainWindow::on_actionReadAppconfDefault_triggered);
    on(ui->actionWriteAppconf, &MainWindow::on_actionWriteAppconf_triggered);
    on(ui->actionSaveMotorConfXml, &MainWindow::on_actionSaveMotorConfXml_triggered);
    on(ui->actionLoadMotorConfXml, &MainWindow::on_actionLoadMotorConfXml_triggered);
    on(ui->actionSaveAppconfXml, &MainWindow::on_actionSaveAppconfXml_triggered);
    on(ui->actionLoadAppconfXml, &MainWindow::on_actionLoadAppconfXml_triggered);
    on(ui->actionSaveMotorConfigurationHeader, &MainWindow::on_actionSaveMotorConfigurationHeader_triggered);
    on(ui->actionSaveMotorConfigurationHeaderWrap, &MainWindow::on_actionSaveMotorConfigurationHeaderWrap_triggered);
    on(ui->actionSaveAppConfigurationHeader, &MainWindow::on_actionSaveAppConfigurationHeader_triggered);
    on(ui->actionSaveAppConfigurationHeaderWrap, &MainWindow::on_actionSaveAppConfigurationHeaderWrap_triggered);
    on(ui->actionExportConfigurationParser, &MainWindow::on_actionExportConfigurationParser_triggered);
    on(ui->actionParameterEditorMcconf, &MainWindow::on_actionParameterEditorMcconf_triggered);
    on(ui->actionParameterEditorAppconf, &MainWindow::on_actionParameterEditorAppconf_triggered);
    on(ui->actionParameterEditorInfo, &MainWindow::on_actionParameterEditorInfo_triggered);
    on(ui->actionParameterEditorFW, &MainWindow::on_actionParameterEditorFW_triggered);
    on(ui->actionParameterEditorCustomConf0, &MainWindow::on_actionParameterEditorCustomConf0_triggered);
    on(ui->actionReconnect, &MainWindow::on_actionReconnect_triggered);
    on(ui->actionDisconnect, &MainWindow::on_actionDisconnect_triggered);
    on(ui->actionReboot, &MainWindow::on_actionReboot_triggered);
    on(ui->actionShutdown, &MainWindow::on_actionShutdown_triggered);
    on(ui->actionRestartLispBM, &MainWindow::on_actionRestartLispBM_triggered);
    on(ui->actionTerminalPrintFaults, &MainWindow::on_actionTerminalPrintFaults_triggered);
    on(ui->actionTerminalShowHelp, &MainWindow::on_actionTerminalShowHelp_triggered);
    on(ui->actionTerminalPrintThreads, &MainWindow::on_actionTerminalPrintThreads_triggered);
    on(ui->actionTerminalClear, &MainWindow::on_actionTerminalClear_triggered);
    on(ui->actionTerminalDRVResetLatchedFaults, &MainWindow::on_actionTerminalDRVResetLatchedFaults_triggered);
    // Connected directly because this slot needs the checked flag, which the helper's slot type
    // has no room for.
    connect(ui->actionCanFwd, &QAction::triggered, this, &MainWindow::on_actionCanFwd_triggered);
    on(ui->actionPreferences, &MainWindow::on_actionPreferences_triggered);
    on(ui->actionBackupConfiguration, &MainWindow::on_actionBackupConfiguration_triggered);
    on(ui->actionBackupConfigurationsCAN, &MainWindow::on_actionBackupConfigurationsCAN_triggered);
    on(ui->actionRestoreConfiguration, &MainWindow::on_actionRestoreConfiguration_triggered);
    on(ui->actionRestoreConfigurationsCAN, &MainWindow::on_actionRestoreConfigurationsCAN_triggered);
    on(ui->actionClearConfigurationBackups, &MainWindow::on_actionClearConfigurationBackups_triggered);
    on(ui->actionRemoveDownloadedConfigs, &MainWindow::on_actionRemoveDownloadedConfigs_triggered);
    on(ui->actionAbout, &MainWindow::on_actionAbout_triggered);
    on(ui->actionLibrariesUsed, &MainWindow::on_actionLibrariesUsed_triggered);
    on(ui->actionSafetyInformation, &MainWindow::on_actionSafetyInformation_triggered);
    on(ui->actionWarrantyStatement, &MainWindow::on_actionWarrantyStatement_triggered);
    on(ui->actionLicense, &MainWindow::on_actionLicense_triggered);
    on(ui->actionKELBToolChangelog, &MainWindow::on_actionKELBToolChangelog_triggered);
    on(ui->actionFirmwareChangelog, &MainWindow::on_actionFirmwareChangelog_triggered);
    on(ui->actionFernwickIssueTracker, &MainWindow::on_actionFernwickIssueTracker_triggered);
    on(ui->actionKELBProjectForums, &MainWindow::on_actionKELBProjectForums_triggered);
    on(ui->actionKELB_Discord, &MainWindow::on_actionKELB_Discord_triggered);
    on(ui->actionLaunchBoardConfigurator, &MainWindow::on_actionLaunchBoardConfigurator_triggered);
    on(ui->actionLaunchMobileTool, &MainWindow::on_actionLaunchMobileTool_triggered);
    on(ui->actionExit, &MainWindow::on_actionExit_triggered);
    on(ui->actionCheckForUpdates, &MainWindow::on_actionCheckForUpdates_triggered);

    auto click = [this](QPushButton *button, void (MainWindow::*slot)()) {
        connect(button, &QPushButton::clicked, this, slot);
    };
    click(ui->scanCanButton, &MainWindow::on_scanCanButton_clicked);
    click(ui->dutyButton, &MainWindow::on_dutyButton_clicked);
    click(ui->currentButton, &MainWindow::on_currentButton_clicked);
    click(ui->speedButton, &MainWindow::on_speedButton_clicked);
    click(ui->posButton, &MainWindow::on_posButton_clicked);
    click(ui->brakeCurrentButton, &MainWindow::on_brakeCurrentButton_clicked);
    click(ui->handbrakeButton, &MainWindow::on_handbrakeButton_clicked);
    click(ui->fullBrakeButton, &MainWindow::on_fullBrakeButton_clicked);
    click(ui->stopButton, &MainWindow::on_stopButton_clicked);
    connect(ui->posBox, &QDoubleSpinBox::editingFinished, this, &MainWindow::on_posBox_editingFinished);
    connect(ui->posBox, &QDoubleSpinBox::valueChanged, this, &MainWindow::on_posBox_valueChanged);
    connect(ui->pageList, &QListWidget::currentRowChanged, this, &MainWindow::on_pageList_currentRowChanged);
    connect(ui->canList, &QListWidget::currentRowChanged, this, &MainWindow::on_canList_currentRowChanged);
}

// Adds one entry for each firmware version that has stored configurations. The minor number is
// padded to two digits, so major 6 with minor 5 reads "6.05" and cannot be mistaken for "6.50".
void MainWindow::buildFirmwareConfigsMenu()
{
    mFwConfigsMenu = new QMenu(tr("Load Firmware Configs"), this);
    mFwConfigsMenu->setIcon(QIcon(Utility::getIcon(QStringLiteral("icons/Electronics-96.png"))));
    for (const auto &version : Utility::configFwVersions()) {
        auto *action = new QAction(
            QStringLiteral("%1.%2").arg(version.first).arg(version.second, 2, 10, QLatin1Char('0')), mFwConfigsMenu);
        // Copied out of the loop's reference, because the lambda runs long after the list being
        // walked here is gone.
        const int major = version.first;
        const int minor = version.second;
        connect(action, &QAction::triggered, this,
                [this, major, minor]() { Utility::configLoadFw(mKelb, major, minor); });
        mFwConfigsMenu->addAction(action);
    }
    ui->menuTools->addMenu(mFwConfigsMenu);
}

// Rebuilds the whole submenu, at startup and whenever the stored backups change. Clearing it also
// deletes the old actions, since the menu is their parent, and their connections go with them.
void MainWindow::reloadBackupMenu()
{
    mBackupsMenu->clear();
    mBackupsMenu->setTitle(tr("Load Configuration Backups for UUID"));
    mBackupsMenu->setIcon(QIcon(Utility::getIcon(QStringLiteral("icons/Open Folder-96.png"))));
    for (const QString &uuid : mKelb->confListBackups()) {
        QString text = uuid;
        const QString name = mKelb->confBackupName(uuid);
        // A backup with a name reads as the UUID followed by the name in brackets; one without
        // shows the UUID alone. The lambda below uses the plain uuid, not this text, to find the
        // backup.
        if (!name.isEmpty()) {
            text += QStringLiteral(" (") + name + QStringLiteral(")");
        }
        auto *action
            = new QAction(QIcon(Utility::getIcon(QStringLiteral("icons/Electronics-96.png"))), text, mBackupsMenu);
        connect(action, &QAction::triggered, this, [this, uuid]() { mKelb->confLoadBackup(uuid); });
        mBackupsMenu->addAction(action);
    }
    // On the first call there is nothing to remove. On later ones the entry is taken out before it
    // is added at the end again, so the menu holds it once.
    ui->menuTools_2->removeAction(mBackupsMenu->menuAction());
    ui->menuTools_2->addMenu(mBackupsMenu);
}

// Reacts only when firmware information has arrived. On its loss it returns at once, so the rows
// and the read flags stay as the last board left them.
void MainWindow::fwRxChanged(bool rx, bool limited)
{
    Q_UNUSED(limited)
    if (!rx) {
        return;
    }
    // A new connection (or board) is read again, whatever an earlier one sent.
    mMcConfRead = false;
    mAppConfRead = false;
    // The rows that make sense only for a motor controller. Any other hardware type hides all of
    // them, and rows not listed here are not touched. A new motor or app page needs its key added.
    static const char *const rows[] = {"motor",
                                       "motor_general",
                                       "motor_bldc",
                                       "motor_dc",
                                       "motor_foc",
                                       "motor_gpdrive",
                                       "motor_pid",
                                       "motor_additional_info",
                                       "motor_experiments",
                                       "app",
                                       "app_general",
                                       "app_ppm",
                                       "app_adc",
                                       "app_uart",
                                       "app_kelbremote",
                                       "app_nrf",
                                       "app_pas",
                                       "app_imu",
                                       "data_rt",
                                       "data_sampled"};
    const bool kelb = mKelb->getLastFwRxParams().hwType == HW_TYPE_KELB;
    for (const char *key : rows) {
        setRowHidden(QString::fromLatin1(key), !kelb);
    }
    // The loop above has just shown every listed row, whatever motor type or app is configured, so
    // the two update calls have to run after it. They follow 100 ms later, and not at all if the
    // window is destroyed first.
    if (kelb) {
        QTimer::singleShot(100, this, [this]() {
            updateMotorTypePages();
            updateAppTypePages();
        });
    }
}

// Brings the pages up to date after the configuration was replaced as a whole, in the order
// PageTable gives. Pages that cannot be seen are only marked, which keeps the change quick, and
// refreshPage() catches up on them.
void MainWindow::configurationChanged()
{
    qDebug() << "Reloading user interface due to configuration change.";
    mMcConfRead = false;
    mAppConfRead = false;
    for (const QString &id : PageTable::reloadOrder()) {
        // The list may name a page by its key or by its displayed name. The key map is tried
        // first, then the rows are searched for the name.
        int row = mPageNameIdList.value(id, -1);
        if (row < 0) {
            for (int i = 0; i < mPageRows.size(); ++i) {
                if (mPageRows[i].name == id) {
                    row = i;
                    break;
                }
            }
        }
        // Passes over names with no row, pages not built yet and pages that have nothing to
        // reload.
        if (row < 0 || row >= mPages.size() || !mPages[row] || !mPageRows[row].reloadParams) {
            continue;
        }
        // A hidden configuration page reloads when next shown; a page not
        // built yet is built from the new configuration then anyway.
        if (mPageRows[row].is(PageRow::BuiltOnShow) && ui->pageWidget->currentIndex() != row) {
            // The stack index equals the row, so the comparison above tells whether this page is
            // the one in view. Calling the reload here as well would do the work twice.
            mPageStale[row] = true;
        } else {
            mPageRows[row].reloadParams(mPages[row]);
        }
    }
    updateMotorTypePages();
    updateAppTypePages();
}

// Shows as many of the three custom configuration rows as the board provides: with one
// configuration, row 0 is shown and rows 1 and 2 are hidden. The rows are titled with the hardware
// name from the configuration.
void MainWindow::customConfigLoadDone()
{
    const int n = mKelb->customConfigNum();
    for (int i = 0; i < 3; ++i) {
        const QString key = QStringLiteral("app_custom_config_%1").arg(i);
        setRowHidden(key, n <= i);
        ConfigParams *conf = mKelb->customConfig(i);
        // Without a configuration or a hw_name parameter the row keeps the title it had; its
        // visibility has already been set above.
        if (!conf || !conf->hasParam(QStringLiteral("hw_name"))) {
            continue;
        }
        if (PageListItem *item = pageItem(pageRowForKey(key))) {
            item->setName(conf->getParam(QStringLiteral("hw_name"))->longName);
        }
    }
}

// Repeats the offer until it is settled: either the user turns it down or the restore returns a
// result that is not negative.
void MainWindow::configMigrationOffered()
{
    for (;;) {
        // Built anew on each pass, so the dialog shows the rows as they are now and not as they
        // were before the last attempt.
        ConfigMigrationDialog dialog(mKelb->configMigrationRows(), mKelb->configMigrationTakenAt(), this,
                                     mKelb->configMigrationFromRunning());
        // Falls back to the dialog's own exec() when the hook was set to an empty function through
        // setDialogs().
        const int result = mDialogs.execDialog ? mDialogs.execDialog(&dialog) : dialog.exec();
        // Closing the dialog or pressing Escape also ends here and discards the offer, just like
        // declining it.
        if (result != QDialog::Accepted) {
            mKelb->configMigrationDiscard();
            return;
        }
        // The restore's current check declined writes nothing and keeps the
        // offer: back to the choice between restoring and keeping.
        if (mKelb->configMigrationApply(false) >= 0) {
            // A negative result is the one case that goes round the loop again; zero and above end
            // the offer.
            return;
        }
    }
}

// Works in both directions: with false it enables the same actions and pages again and removes the
// tooltips, so it can be called on each change of role.
void MainWindow::hubFriendChanged(bool isFriend)
{
    // The board refuses these from a friend; the menu says so before it does.
    for (QAction *a :
         {ui->actionTerminalShowHelp, ui->actionTerminalPrintFaults, ui->actionTerminalPrintThreads,
          ui->actionTerminalDRVResetLatchedFaults, ui->actionReboot, ui->actionShutdown, ui->actionRestartLispBM}) {
        a->setEnabled(!isFriend);
    }
    for (int row = 0; row < mPageRows.size(); ++row) {
        if (!mPageRows[row].is(PageRow::FriendLocked)) {
            continue;
        }
        // Goes through the stack rather than mPages, whose entry is null for a page not built yet.
        // The stack has a frame for such a row, so it can be locked as well.
        ui->pageWidget->widget(row)->setEnabled(!isFriend);
        ui->pageWidget->widget(row)->setToolTip(
            isFriend ? tr("Connected as a friend: the board takes this only from its owner.") : QString());
    }
}

// The one way this window asks a modal question. The window is passed as parent, and the answer is
// returned to the caller, who may ignore it when Ok is the only choice.
AskUser::Button MainWindow::ask(AskUser::Icon icon, const QString &title, const QString &text, AskUser::Buttons buttons)
{
    return AskUser::current()->question(this, icon, title, text, buttons);
}

// The port name is escaped so that a character such as "<" in it is shown as it is and not read as
// markup.
void MainWindow::serialPortNotWritable(QString port)
{
    ask(AskUser::Icon::Warning, tr("Connect Serial Port"),
        tr("The serial port %1 is not writable for the current user.").arg(port.toHtmlEscaped()), AskUser::Ok);
}

// Feeds the two gauges of the control strip. The duty arrives as a fraction: 0.25 becomes 25,
// shown as "25.0 %" with the unit and single decimal set in the constructor.
void MainWindow::valuesReceived(MC_VALUES values, uint mask)
{
    Q_UNUSED(mask)
    ui->dispCurrent->setValue(values.current_motor);
    ui->dispDuty->setValue(values.duty_now * 100.0);
}

// Used for messages that wait for the user's Ok. After the window was closed the text goes to the
// log instead, so no box is left standing without its window. richText has no effect here.
void MainWindow::showMessageDialog(QString title, QString msg, bool isGood, bool richText)
{
    Q_UNUSED(richText)
    if (mClosed) {
        qWarning().noquote() << title + QStringLiteral(": ") + msg;
        return;
    }
    ask(isGood ? AskUser::Icon::Information : AskUser::Icon::Warning, title, msg, AskUser::Ok);
}

// Differs from showMessageDialog() in using notice(), which returns no answer, and in telling the
// board when the user has closed the box.
void MainWindow::showBoardCodeMessage(QString title, QString msg, bool isGood)
{
    if (mClosed) {
        qWarning().noquote() << title + QStringLiteral(": ") + msg;
        return;
    }
    AskUser::current()->notice(this, isGood ? AskUser::Icon::Information : AskUser::Icon::Warning, title, msg);
    // The board's code hears when the user closed its box, to pace the next.
    auto *box = findChild<QMessageBox *>(QLatin1String(DesktopAskUser::kNoticeName), Qt::FindDirectChildrenOnly);
    // The box is null when the current AskUser did not create one under that name. The property
    // marks a box that is already connected: if the same box serves a second message, connecting
    // it again would report one closing twice.
    if (box && !box->property("boardBox").toBool()) {
        box->setProperty("boardBox", true);
        connect(box, &QDialog::finished, mKelb, &KelbInterface::tellBoardCodeMessageClosed);
    }
}
