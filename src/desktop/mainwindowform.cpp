/*
 * Builds the desktop main window in code: its actions, page and CAN lists, drive controls, tool
 * bar, status bar and menus. setupUi has to run first, because it fills the member pointers that
 * the other methods use; it makes or adopts the actions, lays out the widgets, puts the actions on
 * the bars and ends by calling retranslateUi. retranslateUi writes only text, so it can run again
 * after a language change without rebuilding anything. actionIcons and buttonIcons load nothing:
 * they pair those same pointers with picture paths and return the lists. No signals are connected
 * here, so what a new action or button does is decided by whoever connects to it.
 */
#include "mainwindowform.h"

#include "displaybar.h"
#include "updatecheck.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QUrl>
#include <QtGui/QAction>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QDoubleSpinBox>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QMainWindow>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMenuBar>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSplitter>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QStatusBar>
#include <QtWidgets/QToolBar>

#include <initializer_list>

namespace {

// Looks the text up under the fixed context "MainWindow", whatever object name the window carries,
// so translation files have to use that context. With no matching entry the source text itself
// comes back, so the English strings below double as the fallback. Qt reads the source as UTF-8,
// and strings such as "ω " and " °" depend on this file being saved that way.
QString tr(const char *text)
{
    return QCoreApplication::translate("MainWindow", text);
}

// The window becomes the parent and deletes the action along with itself, so callers can keep a
// plain pointer. The action comes out with neither text nor icon; retranslateUi supplies the text
// later.
QAction *makeAction(QMainWindow *window, const char *name, bool checkable = false)
{
    auto *action = new QAction(window);
    action->setObjectName(QString::fromLatin1(name));
    action->setCheckable(checkable);
    return action;
}

// The limits given here also bind later setValue calls, which Qt clamps: setting 600 on
// brakeCurrentBox, whose range is -500 to 500, yields 500.
QDoubleSpinBox *makeBox(QWidget *parent, const char *name, double min, double max, double step, double value,
                        int decimals)
{
    auto *box = new QDoubleSpinBox(parent);
    box->setObjectName(QString::fromLatin1(name));
    // Replaces the family inherited from the window with a fixed-width one, so digits keep their
    // places while a value is stepped up or down.
    box->setFont(QFont(QStringLiteral("DejaVu Sans Mono")));
    // Decimals come before range and value because Qt rounds both to the number of decimals in
    // force. Range comes before value because a new box ends at 99.99: if the value were set
    // first, the 5000 for speedBox would be clamped to about 100 and would stay there after the
    // range was widened.
    box->setDecimals(decimals);
    box->setRange(min, max);
    box->setSingleStep(step);
    box->setValue(value);
    return box;
}

// The button is returned blank. scanCanButton gets a caption in retranslateUi; the other buttons
// made with this get only a tool tip there and take their picture path from buttonIcons.
QPushButton *makeButton(QWidget *parent, const char *name)
{
    auto *button = new QPushButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    return button;
}

// Puts the actions on a menu or tool bar in order; a null entry is a separator.
void fill(QWidget *bar, std::initializer_list<QAction *> actions)
{
    for (QAction *action : actions) {
        // The loop variable is a copy of the list entry, so replacing a null here leaves the
        // caller's list alone. The separator has the bar as parent and is deleted with it, while a
        // real action is merely referenced by the bar and keeps its own parent. For {a, nullptr,
        // b} the bar ends up with a, a separator and b.
        if (!action) {
            action = new QAction(bar);
            action->setSeparator(true);
        }
        bar->addAction(action);
    }
}

// The tool tip of keyboard control lists the keys and what they do.
QString keyboardToolTip()
{
    // The adjacent literals join into one string, which is a single translation entry: changing
    // one word anywhere in it changes the key, and existing translations no longer match. The text
    // also points at the box at the lower left, which is currentBox in row 1, column 0 of the
    // control grid, so moving that box means rewording this.
    return tr("<html><head/><body style=\"font-family:'Roboto'; font-size:11pt;\">"
              "<p>Enable keyboard control.</p><p>Key functions:</p>"
              "<p><b>Up and Down Arrow Keys</b><br/>Current control with the current set in the box at the "
              "lower left.</p>"
              "<p><b>Right and Left Arrow Keys</b><br/>Duty cycle control that ramps the duty cycle slowly up and "
              "down. Holding left as well after starting with right ramps it higher.</p>"
              "<p><b>Page Down</b><br/>Braking with the current set in the box at the lower left.</p>"
              "</body></html>");
}

}

// Call it once per window: a second call would add another set of actions and widgets and repoint
// the members to it. What is created here hangs below the window in Qt's parent tree and is
// deleted with it, after which the member pointers must not be used. Fields of external carry
// actions that exist already; a null field means a new action is made instead.
void MainWindowForm::setupUi(QMainWindow *window, const External &external)
{
    // A name the caller has already given is kept, since style sheets and object lookups may refer
    // to it.
    if (window->objectName().isEmpty()) {
        window->setObjectName(QStringLiteral("MainWindow"));
    }
    window->resize(1259, 652);
    // Child widgets inherit this font unless they set their own, as the number boxes do in
    // makeBox.
    window->setFont(QFont(QStringLiteral("Roboto")));
    window->setWindowIcon(QIcon(QStringLiteral(":/res/icon.png")));

    // An action supplied by the caller is neither copied nor given a new parent, so it has to live
    // as long as this form is used. It may carry a different name or none, so the name is set
    // again below; for an action from makeAction that changes nothing. Unlike the streaming
    // actions further down, these two are not made checkable.
    actionReconnect = external.reconnect ? external.reconnect : makeAction(window, "actionReconnect");
    actionReconnect->setObjectName(QStringLiteral("actionReconnect"));
    actionDisconnect = external.disconnect ? external.disconnect : makeAction(window, "actionDisconnect");
    actionDisconnect->setObjectName(QStringLiteral("actionDisconnect"));
    actionReadMcconf = makeAction(window, "actionReadMcconf");
    actionReadMcconfDefault = makeAction(window, "actionReadMcconfDefault");
    actionWriteMcconf = makeAction(window, "actionWriteMcconf");
    actionReadAppconf = makeAction(window, "actionReadAppconf");
    actionReadAppconfDefault = makeAction(window, "actionReadAppconfDefault");
    actionWriteAppconf = makeAction(window, "actionWriteAppconf");
    actionKeyboardControl = makeAction(window, "actionKeyboardControl", true);
    // Same choice as for reconnect and disconnect, but for on/off actions: a supplied one is
    // forced to be checkable, because it may have been created as a plain action and could then
    // not hold an on state. Name and checkable flag are set on both paths, so the rest of the code
    // need not know where the action came from.
    auto adopt = [window](QAction *given, const char *name) {
        QAction *action = given ? given : makeAction(window, name, true);
        action->setObjectName(QString::fromLatin1(name));
        action->setCheckable(true);
        return action;
    };
    actionRtData = adopt(external.rtData, "actionRtData");
    actionRtDataApp = adopt(external.rtDataApp, "actionRtDataApp");
    actionIMU = adopt(external.imu, "actionIMU");
    actionrtDataBms = adopt(external.rtDataBms, "actionrtDataBms");
    // This one and actionCanFwd are also on/off actions, but they are created here every time and
    // not taken from external.
    actionSendAlive = makeAction(window, "actionSendAlive", true);
    actionCanFwd = makeAction(window, "actionCanFwd", true);

    actionSaveMotorConfXml = makeAction(window, "actionSaveMotorConfXml");
    actionLoadMotorConfXml = makeAction(window, "actionLoadMotorConfXml");
    actionSaveAppconfXml = makeAction(window, "actionSaveAppconfXml");
    actionLoadAppconfXml = makeAction(window, "actionLoadAppconfXml");
    actionSaveMotorConfigurationHeader = makeAction(window, "actionSaveMotorConfigurationHeader");
    actionSaveMotorConfigurationHeaderWrap = makeAction(window, "actionSaveMotorConfigurationHeaderWrap");
    actionSaveAppConfigurationHeader = makeAction(window, "actionSaveAppConfigurationHeader");
    actionSaveAppConfigurationHeaderWrap = makeAction(window, "actionSaveAppConfigurationHeaderWrap");
    actionLaunchBoardConfigurator = makeAction(window, "actionLaunchBoardConfigurator");
    actionLaunchMobileTool = makeAction(window, "actionLaunchMobileTool");
    actionExit = makeAction(window, "actionExit");
    actionPreferences = makeAction(window, "actionPreferences");
    actionBackupConfiguration = makeAction(window, "actionBackupConfiguration");
    actionBackupConfigurationsCAN = makeAction(window, "actionBackupConfigurationsCAN");
    actionRestoreConfiguration = makeAction(window, "actionRestoreConfiguration");
    actionRestoreConfigurationsCAN = makeAction(window, "actionRestoreConfigurationsCAN");
    actionClearConfigurationBackups = makeAction(window, "actionClearConfigurationBackups");
    actionAutoSetupFOC = makeAction(window, "actionAutoSetupFOC");
    actionSetupMotorsFOCQuick = makeAction(window, "actionSetupMotorsFOCQuick");
    actionAppSetupWizard = makeAction(window, "actionAppSetupWizard");
    actionMotorSetupWizard = makeAction(window, "actionMotorSetupWizard");
    // On macOS Qt guesses from an action's text whether it belongs in the application menu, and
    // text beginning with "Setup" counts as a preferences entry. All four of these get such a text
    // in retranslateUi, so without NoRole they could be moved out of the Wizards menu. Another
    // action whose text starts that way needs the same treatment.
    for (QAction *wizard :
         {actionAutoSetupFOC, actionSetupMotorsFOCQuick, actionAppSetupWizard, actionMotorSetupWizard}) {
        wizard->setMenuRole(QAction::NoRole);
    }
    actionTerminalShowHelp = makeAction(window, "actionTerminalShowHelp");
    actionTerminalPrintFaults = makeAction(window, "actionTerminalPrintFaults");
    actionTerminalPrintThreads = makeAction(window, "actionTerminalPrintThreads");
    actionTerminalDRVResetLatchedFaults = makeAction(window, "actionTerminalDRVResetLatchedFaults");
    actionTerminalClear = makeAction(window, "actionTerminalClear");
    actionReboot = makeAction(window, "actionReboot");
    actionShutdown = makeAction(window, "actionShutdown");
    actionRestartLispBM = makeAction(window, "actionRestartLispBM");
    actionParameterEditorMcconf = makeAction(window, "actionParameterEditorMcconf");
    actionParameterEditorAppconf = makeAction(window, "actionParameterEditorAppconf");
    actionParameterEditorInfo = makeAction(window, "actionParameterEditorInfo");
    actionParameterEditorFW = makeAction(window, "actionParameterEditorFW");
    actionParameterEditorCustomConf0 = makeAction(window, "actionParameterEditorCustomConf0");
    actionExportConfigurationParser = makeAction(window, "actionExportConfigurationParser");
    actionRemoveDownloadedConfigs = makeAction(window, "actionRemoveDownloadedConfigs");
    actionFernwickIssueTracker = makeAction(window, "actionFernwickIssueTracker");
    actionKELBProjectForums = makeAction(window, "actionKELBProjectForums");
    actionKELB_Discord = makeAction(window, "actionKELB_Discord");
    actionKELBToolChangelog = makeAction(window, "actionKELBToolChangelog");
    actionFirmwareChangelog = makeAction(window, "actionFirmwareChangelog");
    actionCheckForUpdates = makeAction(window, "actionCheckForUpdates");
    actionAbout = makeAction(window, "actionAbout");
    actionLibrariesUsed = makeAction(window, "actionLibrariesUsed");
    actionAboutQt = makeAction(window, "actionAboutQt");
    actionSafetyInformation = makeAction(window, "actionSafetyInformation");
    actionWarrantyStatement = makeAction(window, "actionWarrantyStatement");
    actionLicense = makeAction(window, "actionLicense");

    centralWidget = new QWidget(window);
    centralWidget->setObjectName(QStringLiteral("centralWidget"));
    // The outer layout has two parts: the side column with the pages on top, and the grid of drive
    // controls beneath.
    auto *verticalLayout_3 = new QVBoxLayout(centralWidget);
    verticalLayout_3->setObjectName(QStringLiteral("verticalLayout_3"));
    verticalLayout_3->setSpacing(4);
    verticalLayout_3->setContentsMargins(6, 6, 6, 6);

    // Created without a parent because addLayout supplies one when the layout is nested. The
    // widgets placed in it are already children of centralWidget, so they have an owner before the
    // layouts are joined.
    auto *horizontalLayout = new QHBoxLayout();
    horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    horizontalLayout->setSpacing(4);
    auto *verticalLayout_2 = new QVBoxLayout();
    verticalLayout_2->setObjectName(QStringLiteral("verticalLayout_2"));
    verticalLayout_2->setSpacing(12);
    verticalLayout_2->setContentsMargins(12, 12, 0, 12);

    pageLabel = new QLabel(centralWidget);
    pageLabel->setObjectName(QStringLiteral("pageLabel"));
    pageLabel->setMaximumSize(220, 56);
    verticalLayout_2->addWidget(pageLabel);

    // A vertical splitter stacks its children, so the user can drag height between the page list
    // and the CAN list.
    leftSplitter = new QSplitter(Qt::Vertical, centralWidget);
    leftSplitter->setObjectName(QStringLiteral("leftSplitter"));
    leftSplitter->setHandleWidth(6);
    pageList = new QListWidget(leftSplitter);
    pageList->setObjectName(QStringLiteral("pageList"));
    // The fixed width also sets the width of the side column: the pages take whatever remains, and
    // pageLabel is capped at the same 220 pixels.
    pageList->setFixedWidth(220);
    pageList->setViewMode(QListView::ListMode);
    // Scrolled by pixels, a chosen row is brought into view whole; by rows
    // the list's height rarely holds a whole number of them and the last
    // one shows cut.
    pageList->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    leftSplitter->addWidget(pageList);
    // A splitter manages widgets and not layouts, so the CAN caption and its list are wrapped in
    // this plain widget to move as one pane.
    auto *layoutWidget = new QWidget(leftSplitter);
    layoutWidget->setObjectName(QStringLiteral("layoutWidget"));
    auto *verticalLayout = new QVBoxLayout(layoutWidget);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    verticalLayout->setSpacing(2);
    verticalLayout->setContentsMargins(0, 0, 0, 0);
    label = new QLabel(layoutWidget);
    label->setObjectName(QStringLiteral("label"));
    // Starting from the label's present font keeps the inherited family and size and changes only
    // the weight.
    QFont bold = label->font();
    bold.setBold(true);
    label->setFont(bold);
    label->setAlignment(Qt::AlignCenter);
    verticalLayout->addWidget(label);
    canList = new QListWidget(layoutWidget);
    canList->setObjectName(QStringLiteral("canList"));
    // Stops the splitter from squeezing the list below 100 pixels when its handle is dragged down.
    canList->setMinimumHeight(100);
    verticalLayout->addWidget(canList);
    leftSplitter->addWidget(layoutWidget);
    verticalLayout_2->addWidget(leftSplitter);

    scanCanButton = makeButton(centralWidget, "scanCanButton");
    scanCanButton->setMaximumWidth(200);
    verticalLayout_2->addWidget(scanCanButton);
    horizontalLayout->addLayout(verticalLayout_2);

    pageWidget = new QStackedWidget(centralWidget);
    pageWidget->setObjectName(QStringLiteral("pageWidget"));
    // Stretch 1 against the default 0 of the side column gives extra window width to the pages.
    horizontalLayout->addWidget(pageWidget, 1);
    // The same idea for height: this row has stretch 1 and the control grid none, so a taller
    // window enlarges the pages and leaves the controls as they are.
    verticalLayout_3->addLayout(horizontalLayout, 1);

    auto *grid = new QGridLayout();
    grid->setObjectName(QStringLiteral("gridLayout_3"));
    grid->setSpacing(2);
    // By default Qt moves the Tab focus in the order widgets are created, so the controls are made
    // row by row, each box just before its button. Reordering these lines changes keyboard
    // navigation even though the grid cells stay the same.
    dutyBox = makeBox(centralWidget, "dutyBox", -1, 1, 0.01, 0.2, 2);
    dutyButton = makeButton(centralWidget, "dutyButton");
    // With no decimals and a step of 100, one click up takes the starting 5000 to 5100. Negative
    // values are accepted here, as they are for duty and current.
    speedBox = makeBox(centralWidget, "speedBox", -400000, 400000, 100, 5000, 0);
    speedButton = makeButton(centralWidget, "speedButton");
    brakeCurrentBox = makeBox(centralWidget, "brakeCurrentBox", -500, 500, 0.5, 3, 2);
    brakeCurrentButton = makeButton(centralWidget, "brakeCurrentButton");
    fullBrakeButton = makeButton(centralWidget, "fullBrakeButton");
    fullBrakeButton->setIconSize(QSize(40, 40));
    // Together with the next line this keeps full brake out of Qt's default-button handling, where
    // Enter pressed in another field of a dialog can trigger a button.
    fullBrakeButton->setAutoDefault(false);
    fullBrakeButton->setDefault(false);
    stopButton = makeButton(centralWidget, "stopButton");
    stopButton->setIconSize(QSize(40, 40));
    dispDuty = new DisplayBar(centralWidget);
    dispDuty->setObjectName(QStringLiteral("dispDuty"));
    dispDuty->setMinimumWidth(150);
    currentBox = makeBox(centralWidget, "currentBox", -5000, 5000, 0.5, 3, 2);
    currentButton = makeButton(centralWidget, "currentButton");
    // Wrapping is off by default in a spin box, so stepping up stops at 360 and does not continue
    // from 0; both ends can be entered as separate values.
    posBox = makeBox(centralWidget, "posBox", 0, 360, 0.1, 0, 2);
    posButton = makeButton(centralWidget, "posButton");
    handbrakeBox = makeBox(centralWidget, "handbrakeBox", -500, 500, 0.5, 3, 2);
    handbrakeButton = makeButton(centralWidget, "handbrakeButton");
    dispCurrent = new DisplayBar(centralWidget);
    dispCurrent->setObjectName(QStringLiteral("dispCurrent"));
    dispCurrent->setMinimumWidth(150);
    // Columns 0 to 5 hold pairs, with each box directly left of the button that shares its name:
    // brakeCurrentBox is in column 4 and its button in column 5, with the handbrake pair below
    // them. A new control needs a free pair of cells, or the later columns have to shift.
    grid->addWidget(dutyBox, 0, 0);
    grid->addWidget(dutyButton, 0, 1);
    grid->addWidget(speedBox, 0, 2);
    grid->addWidget(speedButton, 0, 3);
    grid->addWidget(brakeCurrentBox, 0, 4);
    grid->addWidget(brakeCurrentButton, 0, 5);
    // The last two arguments are the row and column span. Full brake and stop cover both rows,
    // which leaves room for their 40 pixel icons.
    grid->addWidget(fullBrakeButton, 0, 6, 2, 1);
    grid->addWidget(stopButton, 0, 7, 2, 1);
    grid->addWidget(dispDuty, 0, 8);
    grid->addWidget(currentBox, 1, 0);
    grid->addWidget(currentButton, 1, 1);
    grid->addWidget(posBox, 1, 2);
    grid->addWidget(posButton, 1, 3);
    grid->addWidget(handbrakeBox, 1, 4);
    grid->addWidget(handbrakeButton, 1, 5);
    grid->addWidget(dispCurrent, 1, 8);
    // Column 8 holds the two display bars and is the only one with stretch, so they absorb extra
    // width while boxes and buttons keep their size. Their minimum of 150 pixels applies when the
    // window is narrow.
    grid->setColumnStretch(8, 1);
    verticalLayout_3->addLayout(grid);
    // The main window takes ownership of the central widget here and sizes it from then on.
    window->setCentralWidget(centralWidget);

    mainToolBar = new QToolBar(window);
    mainToolBar->setObjectName(QStringLiteral("mainToolBar"));
    mainToolBar->setMovable(false);
    mainToolBar->setFloatable(false);
    mainToolBar->setIconSize(QSize(24, 24));
    // With icons only, action texts such as "readMcconf" are not seen once an icon is set, so the
    // tool tips have to explain these buttons. Qt shows the text in place of the icon while an
    // action has none.
    mainToolBar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    window->addToolBar(Qt::RightToolBarArea, mainToolBar);
    // None of these actions is put on a menu below, so the tool bar is the one place in this form
    // that offers them.
    fill(mainToolBar,
         {actionReconnect, actionDisconnect, nullptr, actionReadMcconf, actionReadMcconfDefault, actionWriteMcconf,
          nullptr, actionReadAppconf, actionReadAppconfDefault, actionWriteAppconf, nullptr, actionKeyboardControl,
          actionRtData, actionRtDataApp, actionIMU, actionrtDataBms, actionSendAlive, actionCanFwd});

    auto *statusBar = new QStatusBar(window);
    statusBar->setObjectName(QStringLiteral("statusBar"));
    window->setStatusBar(statusBar);

    auto *menuBar = new QMenuBar(window);
    menuBar->setObjectName(QStringLiteral("menuBar"));
    window->setMenuBar(menuBar);
    // Adds the menu to the bar as soon as it is made, so the order of the calls below is the order
    // on screen. Titles are still blank at this point; the menu action picks them up when
    // retranslateUi sets them.
    auto menu = [menuBar](const char *name) {
        auto *m = new QMenu(menuBar);
        m->setObjectName(QString::fromLatin1(name));
        menuBar->addAction(m->menuAction());
        return m;
    };
    menuFile = menu("menuFile");
    menuCommands = menu("menuCommands");
    menuTools_2 = menu("menuTools_2");
    menuWizards = menu("menuWizards");
    menuTerminal = menu("menuTerminal");
    menuTools = menu("menuTools");
    menuHelp = menu("menuHelp");

    fill(menuFile,
         {actionSaveMotorConfXml, actionLoadMotorConfXml, nullptr, actionSaveAppconfXml, actionLoadAppconfXml, nullptr,
          actionSaveMotorConfigurationHeader, actionSaveMotorConfigurationHeaderWrap, nullptr,
          actionSaveAppConfigurationHeader, actionSaveAppConfigurationHeaderWrap, nullptr,
          actionLaunchBoardConfigurator, actionLaunchMobileTool, nullptr, actionExit});
    fill(menuCommands, {actionPreferences});
    fill(menuTools_2,
         {actionBackupConfiguration, actionBackupConfigurationsCAN, actionRestoreConfiguration,
          actionRestoreConfigurationsCAN, actionClearConfigurationBackups});
    fill(menuWizards, {actionAutoSetupFOC, actionSetupMotorsFOCQuick, actionAppSetupWizard, actionMotorSetupWizard});
    fill(menuTerminal,
         {actionTerminalShowHelp, actionTerminalPrintFaults, actionTerminalPrintThreads, nullptr,
          actionTerminalDRVResetLatchedFaults, nullptr, actionTerminalClear, nullptr, actionReboot, actionShutdown,
          actionRestartLispBM});
    fill(menuTools,
         {actionParameterEditorMcconf, actionParameterEditorAppconf, actionParameterEditorInfo, actionParameterEditorFW,
          actionParameterEditorCustomConf0, actionExportConfigurationParser, actionRemoveDownloadedConfigs});
    // The leading null puts a separator at the very top. QMenu hides separators at the start or
    // end of a menu by default, so it shows only if something is inserted above it.
    fill(menuHelp,
         {nullptr, actionFernwickIssueTracker, actionKELBProjectForums, actionKELB_Discord, nullptr,
          actionKELBToolChangelog, actionFirmwareChangelog, actionCheckForUpdates, nullptr, actionAbout,
          actionLibrariesUsed, actionAboutQt, nullptr, actionSafetyInformation, actionWarrantyStatement,
          actionLicense});

    // Has to come after all actions, menus and widgets exist, since it uses their pointers without
    // checking for null.
    retranslateUi(window);
    // The stack has no pages yet, so no page is current. Qt makes the first page added the current
    // one.
    pageWidget->setCurrentIndex(-1);
}

// Spin box values, checked states and layout are left untouched, so a call while the window is in
// use loses no input. Adopted actions are included: whatever text or tool tip the caller gave them
// is overwritten.
void MainWindowForm::retranslateUi(QMainWindow *window)
{
    window->setWindowTitle(tr("Fernwick Tool"));
    // Without a tip the tool tip is not touched, and Qt then derives it from the action's text:
    // actionExit simply shows "Exit". Passing a tip makes sense only where it says something else
    // or has to stay fixed when the text changes.
    auto set = [](QAction *a, const char *text, const char *tip = nullptr) {
        a->setText(tr(text));
        if (tip) {
            a->setToolTip(tr(tip));
        }
    };
    set(actionReconnect, "reconnect", "Reconnect last connection");
    set(actionDisconnect, "disconnect", "Disconnect");
    set(actionReadMcconf, "readMcconf", "Read motor Configuration");
    set(actionReadMcconfDefault, "readMcconfDefault", "Read default motor configuration");
    set(actionWriteMcconf, "writeMcconf", "Write motor configuration");
    set(actionReadAppconf, "readAppconf", "Read app configuration");
    set(actionReadAppconfDefault, "readAppconfDefault", "Read default app configuration");
    set(actionWriteAppconf, "writeAppconf", "Write app configuration");
    set(actionKeyboardControl, "keyboardControl");
    // Set directly and not through the helper above, because keyboardToolTip returns text that is
    // already translated, while the helper takes a source string and translates it itself.
    actionKeyboardControl->setToolTip(keyboardToolTip());
    set(actionRtData, "rtData", "Stream realtime data");
    set(actionRtDataApp, "rtDataApp", "Stream realtime app data");
    set(actionIMU, "IMU", "Activate IMU Sampling");
    set(actionrtDataBms, "rtDataBms", "Stream BMS realtime data");
    set(actionSendAlive, "Send Alive Commands", "Send alive packets periodically to prevent timeout");
    set(actionCanFwd, "canFwd", "Forward communication over CAN-bus");

    set(actionSaveMotorConfXml, "Save Motor Configuration XML as...");
    set(actionLoadMotorConfXml, "Load Motor Configuration XML");
    set(actionSaveAppconfXml, "Save App Configuration XML as...");
    set(actionLoadAppconfXml, "Load App Configuration XML");
    set(actionSaveMotorConfigurationHeader, "Save Motor Configuration C Header as...");
    set(actionSaveMotorConfigurationHeaderWrap, "Save Motor Configuration C Header (ifdef wrapped) as...");
    set(actionSaveAppConfigurationHeader, "Save App Configuration C Header as...");
    set(actionSaveAppConfigurationHeaderWrap, "Save App Configuration C Header (ifdef wrapped) as...");
    set(actionLaunchBoardConfigurator, "Restart + Launch Board Configurator");
    set(actionLaunchMobileTool, "Restart + Launch Mobile Tool");
    set(actionExit, "Exit");
    set(actionPreferences, "Preferences");
    set(actionBackupConfiguration, "Backup Configuration", "Backup Configuration (no CAN)");
    set(actionBackupConfigurationsCAN, "Backup Configurations (Including CAN)");
    set(actionRestoreConfiguration, "Restore Configuration", "Restore Configuration");
    set(actionRestoreConfigurationsCAN, "Restore Configurations (Including CAN)");
    set(actionClearConfigurationBackups, "Clear Configuration Backups");
    set(actionAutoSetupFOC, "Setup Motors FOC");
    set(actionSetupMotorsFOCQuick, "Setup Motors FOC (old)");
    set(actionAppSetupWizard, "Setup Input", "Start the App Setup Wizard");
    set(actionMotorSetupWizard, "Setup Other Motors", "Start the Motor Setup Wizard");
    set(actionTerminalShowHelp, "Show Help");
    set(actionTerminalPrintFaults, "Print Faults", "Print Faults");
    set(actionTerminalPrintThreads, "Print Threads", "Print Threads");
    set(actionTerminalDRVResetLatchedFaults, "DRV Reset Latched Faults");
    set(actionTerminalClear, "Clear Terminal");
    set(actionReboot, "Reboot", "Reboot via CPU reset");
    set(actionShutdown, "Shutdown", "Shutdown (for controllers with auto-shutdown support only)");
    set(actionRestartLispBM, "Restart LispBM");
    set(actionParameterEditorMcconf, "Parameter Editor Mcconf");
    set(actionParameterEditorAppconf, "Parameter Editor Appconf");
    set(actionParameterEditorInfo, "Parameter Editor Info");
    set(actionParameterEditorFW, "Parameter Editor FW");
    set(actionParameterEditorCustomConf0, "Parameter Editor Custom Conf 0");
    set(actionExportConfigurationParser, "Export Configuration Parser");
    set(actionRemoveDownloadedConfigs, "Remove Downloaded Configs");
    set(actionFernwickIssueTracker, "Fernwick Issue Tracker",
        "Problems with Fernwick go here, not to the KELB® Project");
    set(actionKELBProjectForums, "KELB® Project Forums (KELB® questions)");
    set(actionKELB_Discord, "KELB® Discord (KELB® questions)");
    set(actionKELBToolChangelog, "Fernwick Tool Changelog");
    set(actionFirmwareChangelog, "Firmware Changelog");
    set(actionCheckForUpdates, "Check for Fernwick Tool Updates...");
    // The host is cut out of the configured base address, so the tip names the server without
    // scheme or path and follows a change of that address. The two sentence halves are translated
    // separately; their inner spaces must survive translation, or the host name runs into the
    // neighbouring words.
    actionCheckForUpdates->setToolTip(tr("Asks ") + QUrl(UpdateCheck::releasesBaseUrl()).host()
                                      + tr(" whether a newer build is out on this installation's channel"));
    set(actionAbout, "About Fernwick Tool");
    set(actionLibrariesUsed, "About Libraries Used");
    set(actionAboutQt, "About Qt", "Show the Qt library's About box");
    set(actionSafetyInformation, "Safety Information");
    set(actionWarrantyStatement, "Limited Warranty Statement", "Limited Warranty Statement");
    set(actionLicense, "License");

    // Member names do not always match the titles shown: menuCommands appears as Edit, menuTools_2
    // as ConfBackup and menuTools as Developer.
    menuFile->setTitle(tr("File"));
    menuCommands->setTitle(tr("Edit"));
    menuTools_2->setTitle(tr("ConfBackup"));
    menuWizards->setTitle(tr("Wizards"));
    menuTerminal->setTitle(tr("Terminal"));
    menuTools->setTitle(tr("Developer"));
    menuHelp->setTitle(tr("Help"));

    label->setText(tr("CAN-Devices"));
    scanCanButton->setText(tr("Scan CAN"));
    pageLabel->setText(QString());
    mainToolBar->setToolTip(QString());

    // Prefix and suffix are decoration around the number and are not part of what value() returns.
    // With its two decimals and start value 0.2, dutyBox reads "D 0.20", and speedBox reads "ω
    // 5000 RPM". The spaces inside these strings are what separates them from the digits.
    dutyBox->setPrefix(tr("D "));
    dutyBox->setToolTip(tr("Duty cycle"));
    dutyButton->setToolTip(tr("Duty cycle"));
    speedBox->setPrefix(tr("ω "));
    speedBox->setSuffix(tr(" RPM"));
    speedBox->setToolTip(tr("Speed"));
    speedButton->setToolTip(tr("Speed"));
    brakeCurrentBox->setPrefix(tr("IB "));
    brakeCurrentBox->setSuffix(tr(" A"));
    brakeCurrentBox->setToolTip(tr("Brake current"));
    brakeCurrentButton->setToolTip(tr("Brake current"));
    fullBrakeButton->setToolTip(tr("Full brake"));
    stopButton->setToolTip(tr("Switch off"));
    currentBox->setPrefix(tr("I "));
    currentBox->setSuffix(tr(" A"));
    currentBox->setToolTip(tr("Current"));
    currentButton->setToolTip(tr("Current"));
    posBox->setPrefix(tr("P "));
    posBox->setSuffix(tr(" °"));
    posBox->setToolTip(tr("Position"));
    posButton->setToolTip(tr("Position"));
    handbrakeBox->setPrefix(tr("HB "));
    handbrakeBox->setSuffix(tr(" A"));
    handbrakeBox->setToolTip(tr("Handbrake current"));
    handbrakeButton->setToolTip(tr("Handbrake current"));
}

// Requires setupUi to have run, because the entries copy the action pointers as they are now. The
// list is built anew on each call and nothing is applied to the actions. The second path is filled
// for the seven checkable actions, as an "off" picture followed by an "on" picture, and left empty
// for the rest. Paths are relative, so the caller has to resolve them.
QList<MainWindowForm::IconEntry> MainWindowForm::actionIcons() const
{
    // Fetched once, since three entries share it: the two launch actions and the Fernwick issue
    // tracker.
    const QString logo = logoPath();
    return {
        {actionReconnect, QStringLiteral("icons/Connected-96.png"), {}},
        {actionDisconnect, QStringLiteral("icons/Disconnected-96.png"), {}},
        {actionReadMcconf, QStringLiteral("icons/motor_up.png"), {}},
        {actionReadMcconfDefault, QStringLiteral("icons/motor_default.png"), {}},
        {actionWriteMcconf, QStringLiteral("icons/motor_down.png"), {}},
        {actionReadAppconf, QStringLiteral("icons/app_up.png"), {}},
        {actionReadAppconfDefault, QStringLiteral("icons/app_default.png"), {}},
        {actionWriteAppconf, QStringLiteral("icons/app_down.png"), {}},
        {actionKeyboardControl, QStringLiteral("icons/keys_off.png"), QStringLiteral("icons/keys_on.png")},
        {actionRtData, QStringLiteral("icons/rt_off.png"), QStringLiteral("icons/rt_on.png")},
        {actionRtDataApp, QStringLiteral("icons/rt_app_off.png"), QStringLiteral("icons/rt_app_on.png")},
        {actionIMU, QStringLiteral("icons/imu_off.png"), QStringLiteral("icons/imu_on.png")},
        {actionrtDataBms, QStringLiteral("icons/bms_off.png"), QStringLiteral("icons/bms_on.png")},
        {actionSendAlive, QStringLiteral("icons/alive_off.png"), QStringLiteral("icons/alive_on.png")},
        {actionCanFwd, QStringLiteral("icons/can_off.png"), QStringLiteral("icons/can_on.png")},
        {actionSaveMotorConfXml, QStringLiteral("icons/Save as-96.png"), {}},
        {actionLoadMotorConfXml, QStringLiteral("icons/Open Folder-96.png"), {}},
        {actionSaveAppconfXml, QStringLiteral("icons/Save as-96.png"), {}},
        {actionLoadAppconfXml, QStringLiteral("icons/Open Folder-96.png"), {}},
        {actionSaveMotorConfigurationHeader, QStringLiteral("icons/Save as-96.png"), {}},
        {actionSaveMotorConfigurationHeaderWrap, QStringLiteral("icons/Save as-96.png"), {}},
        {actionSaveAppConfigurationHeader, QStringLiteral("icons/Save as-96.png"), {}},
        {actionSaveAppConfigurationHeaderWrap, QStringLiteral("icons/Save as-96.png"), {}},
        {actionLaunchBoardConfigurator, logo, {}},
        {actionLaunchMobileTool, logo, {}},
        {actionExit, QStringLiteral("icons/Shutdown-96.png"), {}},
        {actionPreferences, QStringLiteral("icons/Settings-96.png"), {}},
        {actionBackupConfiguration, QStringLiteral("icons/Save as-96.png"), {}},
        {actionBackupConfigurationsCAN, QStringLiteral("icons/Save-96.png"), {}},
        {actionRestoreConfiguration, QStringLiteral("icons/Open Folder-96.png"), {}},
        {actionRestoreConfigurationsCAN, QStringLiteral("icons/Open Folder-96.png"), {}},
        {actionClearConfigurationBackups, QStringLiteral("icons/Delete-96.png"), {}},
        {actionAutoSetupFOC, QStringLiteral("icons/Wizard-96.png"), {}},
        {actionSetupMotorsFOCQuick, QStringLiteral("icons/Wizard-96.png"), {}},
        {actionAppSetupWizard, QStringLiteral("icons/Wizard-96.png"), {}},
        {actionMotorSetupWizard, QStringLiteral("icons/Wizard-96.png"), {}},
        {actionTerminalShowHelp, QStringLiteral("icons/Help-96.png"), {}},
        {actionTerminalPrintFaults, QStringLiteral("icons/Console-96.png"), {}},
        {actionTerminalPrintThreads, QStringLiteral("icons/Electronics-96.png"), {}},
        {actionTerminalDRVResetLatchedFaults, QStringLiteral("icons/Bug-96.png"), {}},
        {actionTerminalClear, QStringLiteral("icons/Delete-96.png"), {}},
        {actionReboot, QStringLiteral("icons/Refresh-96.png"), {}},
        {actionShutdown, QStringLiteral("icons/Shutdown-96.png"), {}},
        {actionRestartLispBM, QStringLiteral("icons/Refresh-96.png"), {}},
        {actionParameterEditorMcconf, QStringLiteral("icons/Horizontal Settings Mixer-96.png"), {}},
        {actionParameterEditorAppconf, QStringLiteral("icons/Horizontal Settings Mixer-96.png"), {}},
        {actionParameterEditorInfo, QStringLiteral("icons/Horizontal Settings Mixer-96.png"), {}},
        {actionParameterEditorFW, QStringLiteral("icons/Horizontal Settings Mixer-96.png"), {}},
        {actionParameterEditorCustomConf0, QStringLiteral("icons/Horizontal Settings Mixer-96.png"), {}},
        {actionExportConfigurationParser, QStringLiteral("icons/Save as-96.png"), {}},
        {actionRemoveDownloadedConfigs, QStringLiteral("icons/Delete-96.png"), {}},
        {actionFernwickIssueTracker, logo, {}},
        {actionKELBProjectForums, QStringLiteral("icons/User Group Man Man-96.png"), {}},
        {actionKELB_Discord, QStringLiteral("icons/User Group Man Man-96.png"), {}},
        {actionKELBToolChangelog, QStringLiteral("icons/About-96.png"), {}},
        {actionFirmwareChangelog, QStringLiteral("icons/About-96.png"), {}},
        {actionAbout, QStringLiteral("icons/About-96.png"), {}},
        {actionLibrariesUsed, QStringLiteral("icons/About-96.png"), {}},
        {actionAboutQt, QStringLiteral("icons/About-96.png"), {}},
        {actionSafetyInformation, QStringLiteral("icons/About-96.png"), {}},
        {actionWarrantyStatement, QStringLiteral("icons/About-96.png"), {}},
        {actionLicense, QStringLiteral("icons/About-96.png"), {}},
    };
}

// Covers the eight buttons of the control grid, again with relative paths and only after setupUi.
// These buttons are given no caption, so one without an entry here would have only its tool tip to
// identify it. scanCanButton is left out because it shows text. The four play buttons share one
// picture and the two brake current buttons another, so position and tool tip tell them apart.
QList<MainWindowForm::ButtonIcon> MainWindowForm::buttonIcons() const
{
    return {
        {dutyButton, QStringLiteral("icons/Circled Play-96.png")},
        {speedButton, QStringLiteral("icons/Circled Play-96.png")},
        {brakeCurrentButton, QStringLiteral("icons/Brake Warning-96.png")},
        {fullBrakeButton, QStringLiteral("icons/Anchor-96.png")},
        {stopButton, QStringLiteral("icons/Stop Sign-96.png")},
        {currentButton, QStringLiteral("icons/Circled Play-96.png")},
        {posButton, QStringLiteral("icons/Circled Play-96.png")},
        {handbrakeButton, QStringLiteral("icons/Brake Warning-96.png")},
    };
}
