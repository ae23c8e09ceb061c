/*
 * Gives the main window one plain struct of raw pointers through which it reaches its widgets,
 * menus and actions. The form's pointers start null, so setupUi has to run before anything is
 * reached through them. Actions that live elsewhere come in through External, and the two icon
 * lists carry pointers and paths back out for the caller to apply. The struct declares no
 * destructor, so dropping it deletes none of the objects it points to.
 */
#pragma once

#include <QtCore/QList>
#include <QtCore/QString>

// Forward declarations are enough because the struct holds only pointers to these classes; a
// source that calls through one must include its header. QList and QString are included since they
// are used by value.
class DisplayBar;
class QAction;
class QDoubleSpinBox;
class QLabel;
class QListWidget;
class QMainWindow;
class QMenu;
class QPushButton;
class QSplitter;
class QStackedWidget;
class QToolBar;
class QWidget;

// The main window's widgets, actions, tool bar and menus, created on the
// window under their object names. The poll switches and the connection
// actions are owned by the poll timers and handed in.
struct MainWindowForm
{
    // The caller fills this before setupUi; a member left out stays null. PollTimers holds the
    // matching actions by value, so these pointers are borrowed: they must not be deleted, and
    // they go stale when the poll timers are destroyed.
    struct External
    {
        // PollTimers sets this action's icon and enabled state again on its one-second refresh, so
        // a change made to either from elsewhere lasts only until the next tick.
        QAction *reconnect = nullptr;
        QAction *disconnect = nullptr;
        // PollTimers looks at the checked state on each poll tick, so checking this switch is
        // enough to start its polling; no handler has to be connected for that.
        QAction *rtData = nullptr;
        QAction *rtDataApp = nullptr;
        QAction *imu = nullptr;
        QAction *rtDataBms = nullptr;
    };

    void setupUi(QMainWindow *window, const External &external);
    // The window is passed again because the struct keeps no pointer to it.
    void retranslateUi(QMainWindow *window);

    // Every action of the form with the icon path(s) the window gives it:
    // one path, or the unchecked and checked pictures of a switch.
    struct IconEntry
    {
        // Unlike the form's own pointers this one has no initialiser, so build an entry with
        // braces. Leaving out the last value gives an empty string, which fits an action with a
        // single picture.
        QAction *action;
        QString off;
        QString on;
    };
    // Returns a new list holding the pointers as they are at the call, so ask for it after the
    // actions exist. The const covers the form's pointers only: the actions handed out can still
    // be changed.
    QList<IconEntry> actionIcons() const;
    struct ButtonIcon
    {
        QPushButton *button;
        QString path;
    };
    QList<ButtonIcon> buttonIcons() const;

    QWidget *centralWidget = nullptr;
    QLabel *pageLabel = nullptr;
    QSplitter *leftSplitter = nullptr;
    QListWidget *pageList = nullptr;
    QLabel *label = nullptr;
    QListWidget *canList = nullptr;
    QPushButton *scanCanButton = nullptr;
    QStackedWidget *pageWidget = nullptr;

    QDoubleSpinBox *dutyBox = nullptr;
    QPushButton *dutyButton = nullptr;
    QDoubleSpinBox *speedBox = nullptr;
    QPushButton *speedButton = nullptr;
    QDoubleSpinBox *brakeCurrentBox = nullptr;
    QPushButton *brakeCurrentButton = nullptr;
    QPushButton *fullBrakeButton = nullptr;
    QPushButton *stopButton = nullptr;
    DisplayBar *dispDuty = nullptr;
    QDoubleSpinBox *currentBox = nullptr;
    QPushButton *currentButton = nullptr;
    QDoubleSpinBox *posBox = nullptr;
    QPushButton *posButton = nullptr;
    QDoubleSpinBox *handbrakeBox = nullptr;
    QPushButton *handbrakeButton = nullptr;
    DisplayBar *dispCurrent = nullptr;

    QToolBar *mainToolBar = nullptr;

    QMenu *menuFile = nullptr;
    QMenu *menuCommands = nullptr;
    // A separate menu from menuTools further down; the names differ only in the suffix, so check
    // which one an action is added to.
    QMenu *menuTools_2 = nullptr;
    QMenu *menuWizards = nullptr;
    QMenu *menuTerminal = nullptr;
    QMenu *menuTools = nullptr;
    QMenu *menuHelp = nullptr;

    QAction *actionReconnect = nullptr;
    QAction *actionDisconnect = nullptr;
    QAction *actionReadMcconf = nullptr;
    QAction *actionReadMcconfDefault = nullptr;
    QAction *actionWriteMcconf = nullptr;
    QAction *actionReadAppconf = nullptr;
    QAction *actionReadAppconfDefault = nullptr;
    QAction *actionWriteAppconf = nullptr;
    QAction *actionKeyboardControl = nullptr;
    QAction *actionRtData = nullptr;
    QAction *actionRtDataApp = nullptr;
    QAction *actionIMU = nullptr;
    QAction *actionrtDataBms = nullptr;
    QAction *actionSendAlive = nullptr;
    QAction *actionCanFwd = nullptr;

    QAction *actionSaveMotorConfXml = nullptr;
    QAction *actionLoadMotorConfXml = nullptr;
    QAction *actionSaveAppconfXml = nullptr;
    QAction *actionLoadAppconfXml = nullptr;
    QAction *actionSaveMotorConfigurationHeader = nullptr;
    QAction *actionSaveMotorConfigurationHeaderWrap = nullptr;
    QAction *actionSaveAppConfigurationHeader = nullptr;
    QAction *actionSaveAppConfigurationHeaderWrap = nullptr;
    QAction *actionLaunchBoardConfigurator = nullptr;
    QAction *actionLaunchMobileTool = nullptr;
    QAction *actionExit = nullptr;
    QAction *actionPreferences = nullptr;
    QAction *actionBackupConfiguration = nullptr;
    QAction *actionBackupConfigurationsCAN = nullptr;
    QAction *actionRestoreConfiguration = nullptr;
    QAction *actionRestoreConfigurationsCAN = nullptr;
    QAction *actionClearConfigurationBackups = nullptr;
    QAction *actionAutoSetupFOC = nullptr;
    QAction *actionSetupMotorsFOCQuick = nullptr;
    QAction *actionAppSetupWizard = nullptr;
    QAction *actionMotorSetupWizard = nullptr;
    QAction *actionTerminalShowHelp = nullptr;
    QAction *actionTerminalPrintFaults = nullptr;
    QAction *actionTerminalPrintThreads = nullptr;
    QAction *actionTerminalDRVResetLatchedFaults = nullptr;
    QAction *actionTerminalClear = nullptr;
    QAction *actionReboot = nullptr;
    QAction *actionShutdown = nullptr;
    QAction *actionRestartLispBM = nullptr;
    QAction *actionParameterEditorMcconf = nullptr;
    QAction *actionParameterEditorAppconf = nullptr;
    QAction *actionParameterEditorInfo = nullptr;
    QAction *actionParameterEditorFW = nullptr;
    QAction *actionParameterEditorCustomConf0 = nullptr;
    QAction *actionExportConfigurationParser = nullptr;
    QAction *actionRemoveDownloadedConfigs = nullptr;
    QAction *actionFernwickIssueTracker = nullptr;
    QAction *actionKELBProjectForums = nullptr;
    QAction *actionKELB_Discord = nullptr;
    QAction *actionKELBToolChangelog = nullptr;
    QAction *actionFirmwareChangelog = nullptr;
    QAction *actionCheckForUpdates = nullptr;
    QAction *actionAbout = nullptr;
    QAction *actionLibrariesUsed = nullptr;
    QAction *actionAboutQt = nullptr;
    QAction *actionSafetyInformation = nullptr;
    QAction *actionWarrantyStatement = nullptr;
    QAction *actionLicense = nullptr;

    // The logo picture used by three actions and the page label.
    static QString logoPath() { return QStringLiteral("icons/fernwick-96.png"); }
};
