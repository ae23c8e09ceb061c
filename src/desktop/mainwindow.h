#pragma once

#include "askuser.h"
#include "datatypes.h"
#include "mainwindowform.h"
#include "pagetable.h"
#include "pollmanager.h"
#include "polltimers.h"

#include <QtCore/QHash>
#include <QtCore/QMap>
#include <QtCore/QSettings>
#include <QtCore/QTimer>
#include <QtWidgets/QMainWindow>

#include <functional>

class QDialog;
class BoardSession;
class ConfigParams;
class KelbInterface;
class PageDebugPrint;
class PageListItem;
class Preferences;
class QMenu;
class SelfUpdate;

// The desktop's main window: page list, console, status line, control strip,
// CAN device list and menus around the one connection object it owns. The
// work is split by concern over mainwindow_*.cpp.
class ConfigEditWatch;

class MainWindow : public QMainWindow
{
    Q_OBJECT

public:
    // What the window starts outside itself (programs, links) and its own
    // composed dialogs, so that a test answers them instead of a user.
    // Questions, messages and file choices go through AskUser.
    struct Dialogs
    {
        // The update and what's-new notice; true when "Update Now" was chosen.
        std::function<bool(QWidget *parent, const QString &title, const QString &text, const QString &changesHtml,
                           const QString &pageUrl, bool offerUpdate)>
            updateNotice;
        std::function<bool(const QString &program, const QStringList &args)> startDetached;
        std::function<void(const QUrl &url)> openUrl;
        // Runs a modal dialog and returns its result code.
        std::function<int(QDialog *dialog)> execDialog;
    };
    static Dialogs defaultDialogs();

    explicit MainWindow(QWidget *parent = nullptr);
    ~MainWindow() override;

    void setDialogs(const Dialogs &dialogs) { mDialogs = dialogs; }
    // What happens when the introduction is left unfinished; without one the
    // application quits, as a user who declines it expects.
    void setIntroductionRefused(std::function<void()> refused) { mIntroductionRefused = std::move(refused); }
    // How long Exit -> Write waits for each confirmation; tests shorten it.
    void setConfigWriteWait(int ms) { mConfigWriteWaitMs = ms; }
    // Whether the introduction still has to be walked through.
    bool introductionPending() const;
    KelbInterface *kelb() const { return mKelb; }
    MainWindowForm *form() const { return ui; }
    PollManager *pollManager() { return &mPollManager; }
    PollTimers *pollTimers() const { return mPollTimers; }
    PageDebugPrint *debugPrint() const { return mPageDebugPrint; }
    // The page of a row, built (or brought up to date) first when the row's
    // page waits to be shown.
    QWidget *page(const QString &keyOrName);
    // The page when it is built already, without building it: for callers
    // that only have something to tell a page that exists.
    QWidget *builtPage(const QString &keyOrName) const;
    int pageRowForKey(const QString &key, int defaultRow = 0) const;
    PageListItem *pageItem(int row) const;
    QMap<QString, int> pageNameIdList() const { return mPageNameIdList; }
    QString lastParamParserCPath() const { return mLastParamParserCPath; }
    QString lastMCConfigXMLPath() const { return mLastMCConfigXMLPath; }
    QString lastAppConfigXMLPath() const { return mLastAppConfigXMLPath; }
    QMenu *firmwareConfigsMenu() const { return mFwConfigsMenu; }
    QMenu *backupsMenu() const { return mBackupsMenu; }
    double keyboardDuty() const { return mKeyboardDuty; }
    QTimer *debugTimer() const { return mDebugTimer; }
    QTimer *mainTimer() const { return mTimer; }

    void reloadPages();
    // Builds the row's page if it waits to be shown, and reloads it if it
    // missed a configuration change; returns it.
    QWidget *refreshPage(int row);
    int pageRow(const QString &keyOrName) const;
    // Every page built and up to date, for what looks controls up by name.
    void buildAllPages();
    // The pages that gather what a board sends, built before it sends any.
    void buildLinkPages();
    // The pages that wait for the window to be on screen first.
    void buildPagesAfterShow();
    void updateMotorTypePages();
    void updateAppTypePages();
    void showPage(const QString &name);
    void addPageItem(const QString &name, const QString &icon, const QString &groupIcon, bool bold, bool indented);
    void reloadBackupMenu();

    static QString versionNumber() { return QStringLiteral("7.01"); }

    // A configuration XML dropped on the window: tested against the motor,
    // the app and custom configuration 0, loaded into the first that takes it.
    enum class DroppedXml {
        None,
        Motor,
        App,
        Custom
    };
    static DroppedXml loadDroppedXml(BoardSession *kelb, const QString &path);

public slots:
    void showStatusInfo(QString info, bool isGood);
    void showMessageDialog(QString title, QString msg, bool isGood, bool richText);
    void showBoardCodeMessage(QString title, QString msg, bool isGood);
    void timerSlotDebugMsg();
    void timerSlot();
    void on_scanCanButton_clicked();
    void showAppUpdate(QString release, QString pageUrl, QString changesHtml);
    void showWhatsNew(QString changesHtml);
    void installAppUpdate(QString release, QString pageUrl);

    void serialPortNotWritable(QString port);
    void valuesReceived(MC_VALUES values, uint mask);
    void paramChangedDouble(QObject *src, QString name, double newParam);
    void mcConfigCheckResult(QStringList paramsNotSet);
    void pingCanRx(QList<int> devs, bool isTimeout);

    // Configuration actions.
    void on_actionReadMcconf_triggered();
    void on_actionReadMcconfDefault_triggered();
    void on_actionWriteMcconf_triggered();
    void on_actionReadAppconf_triggered();
    void on_actionReadAppconfDefault_triggered();
    void on_actionWriteAppconf_triggered();
    void on_actionSaveMotorConfXml_triggered();
    void on_actionLoadMotorConfXml_triggered();
    void on_actionSaveAppconfXml_triggered();
    void on_actionLoadAppconfXml_triggered();
    void on_actionSaveMotorConfigurationHeader_triggered();
    void on_actionSaveMotorConfigurationHeaderWrap_triggered();
    void on_actionSaveAppConfigurationHeader_triggered();
    void on_actionSaveAppConfigurationHeaderWrap_triggered();
    void on_actionExportConfigurationParser_triggered();
    void on_actionParameterEditorMcconf_triggered();
    void on_actionParameterEditorAppconf_triggered();
    void on_actionParameterEditorInfo_triggered();
    void on_actionParameterEditorFW_triggered();
    void on_actionParameterEditorCustomConf0_triggered();

    // Motor control, connection, terminal.
    void on_dutyButton_clicked();
    void on_currentButton_clicked();
    void on_speedButton_clicked();
    void on_posButton_clicked();
    void on_brakeCurrentButton_clicked();
    void on_handbrakeButton_clicked();
    void on_fullBrakeButton_clicked();
    void on_stopButton_clicked();
    void on_posBox_editingFinished();
    void on_posBox_valueChanged(double arg1);
    void on_actionReconnect_triggered();
    void on_actionDisconnect_triggered();
    void on_actionReboot_triggered();
    void on_actionShutdown_triggered();
    void on_actionRestartLispBM_triggered();
    void on_actionTerminalPrintFaults_triggered();
    void on_actionTerminalShowHelp_triggered();
    void on_actionTerminalPrintThreads_triggered();
    void on_actionTerminalClear_triggered();
    void on_actionTerminalDRVResetLatchedFaults_triggered();
    void on_actionCanFwd_triggered(bool checked);
    void on_pageList_currentRowChanged(int currentRow);
    void on_actionPreferences_triggered();

    // CAN list and backups.
    void on_canList_currentRowChanged(int currentRow);
    void on_actionBackupConfiguration_triggered();
    void on_actionBackupConfigurationsCAN_triggered();
    void on_actionRestoreConfiguration_triggered();
    void on_actionRestoreConfigurationsCAN_triggered();
    void on_actionClearConfigurationBackups_triggered();
    void on_actionRemoveDownloadedConfigs_triggered();

    // Menus and information.
    void on_actionAbout_triggered();
    void on_actionLibrariesUsed_triggered();
    void on_actionSafetyInformation_triggered();
    void on_actionWarrantyStatement_triggered();
    void on_actionLicense_triggered();
    void on_actionKELBToolChangelog_triggered();
    void on_actionFirmwareChangelog_triggered();
    void on_actionFernwickIssueTracker_triggered();
    void on_actionKELBProjectForums_triggered();
    void on_actionKELB_Discord_triggered();
    void on_actionLaunchBoardConfigurator_triggered();
    void on_actionLaunchMobileTool_triggered();
    void on_actionExit_triggered();
    void on_actionCheckForUpdates_triggered();

protected:
    bool eventFilter(QObject *object, QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    void connectForm();
    void storeWindowSettings();
    void setIcons();
    void buildFirmwareConfigsMenu();
    void setRowHidden(const QString &key, bool hidden);
    void fwRxChanged(bool rx, bool limited);
    void configurationChanged();
    void customConfigLoadDone();
    void configMigrationOffered();
    void appUpdateChecked(bool ok, bool newer, QString release);
    void hubFriendChanged(bool isFriend);
    void saveXml(bool motor);
    void loadXml(bool motor);
    void saveParamFileDialog(QString conf, bool wrapIfdef);
    void openParameterEditor(ConfigParams *params);
    void restartWith(const QString &option);
    // The wizard actions and the motor settings page's wizard button lead to
    // the welcome page's wizard slots; redone for every new set of pages.
    void connectWizards();
    void backupConfiguration(bool can);
    void setSendAlive(bool on);
    void stepKeyboardDuty();
    void checkIntroduction();
    bool keyboardFocusBlocks() const;
    // Exit's question about configuration values edited and not written:
    // true when the window may close.
    bool closeWithConfigEdits();
    // A read over values edited and not written asks first: true when it
    // may go ahead.
    bool readOverConfigEdits(bool motor);
    // How long Exit waits for the controller to confirm a write.
    int mConfigWriteWaitMs = 5000;
    AskUser::Button ask(AskUser::Icon icon, const QString &title, const QString &text, AskUser::Buttons buttons);

    MainWindowForm *ui;
    QSettings mSettings;
    QString mVersion;
    KelbInterface *mKelb = nullptr;
    // The same object through the board face, for the parts that need no more.
    BoardSession *mSession = nullptr;
    QTimer *mDebugTimer = nullptr;
    QTimer *mTimer = nullptr;
    QLabel *mStatusLabel = nullptr;
    int mStatusInfoTime = 0;
    bool mKeyLeft = false;
    bool mManualUpdateCheck = false;
    SelfUpdate *mSelfUpdate = nullptr;
    bool mKeyRight = false;
    bool mMcConfRead = false;
    bool mAppConfRead = false;
    QMap<QString, int> mPageNameIdList;
    QString mLastParamParserCPath;
    QString mLastMCConfigXMLPath;
    QString mLastAppConfigXMLPath;
    PollManager mPollManager;
    PollTimers *mPollTimers = nullptr;
    QList<PageRow> mPageRows;
    // Null for a page not built yet; the stack then holds an empty frame.
    QList<QWidget *> mPages;
    // Pages that missed a configuration reload while hidden.
    QList<bool> mPageStale;
    PageDebugPrint *mPageDebugPrint = nullptr;
    Preferences *mPreferences = nullptr;
    QMenu *mFwConfigsMenu = nullptr;
    QMenu *mBackupsMenu = nullptr;
    Dialogs mDialogs;
    std::function<void()> mIntroductionRefused;
    QList<QMetaObject::Connection> mWizardConnections;

    // Kept across ticks of timerSlot.
    QString mLastStatusText;
    int mAliveCnt = 0;
    int mDisconnectedCnt = 0;
    int mConnectedCnt = 0;
    double mKeyboardDuty = 0.0;
    double mLastKeyboardDuty = 0.0;
    bool mIntroChecked = false;
    bool mKeyRepeatHeld = false;
    // A CAN list rebuild runs nested event loops; a second ping reply must
    // not start another one inside it.
    bool mCanRebuildRunning = false;
    // Closed by the user: a message that arrives on the way out (a notice
    // decided late) opens no box with nothing left behind it.
    bool mClosed = false;
    ConfigEditWatch *mMotorEdits = nullptr;
    ConfigEditWatch *mAppEdits = nullptr;
};
