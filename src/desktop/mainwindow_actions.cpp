/*
 * Turns menu, button and parameter events of the main window into board commands, file dialogs and
 * message boxes. Board traffic goes through mKelb and its commands object, while questions and
 * file choices go through AskUser. The motor and app variants of a job share one helper that takes
 * a flag or a config name, so a change in the helper reaches both. Config reads ask before they
 * drop unwritten edits, and restoring or clearing backups needs a Yes first. Remembered file paths
 * change only after a successful save, load or export, and storeWindowSettings puts them in the
 * settings.
 */
#include "apptexts.h"
#include "mainwindow.h"

#include "askuser.h"
#include "commands.h"
#include "configparams.h"
#include "configwritecheck.h"
#include "displaybar.h"
#include "helpdialog.h"
#include "kelbinterface.h"
#include "paramdialog.h"
#include "parametereditor.h"
#include "preferences.h"
#include "utility.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QUrl>
#include <QtWidgets/QDoubleSpinBox>
#include <QtWidgets/QProgressDialog>

namespace {

// One set of texts for saveXml or loadXml, so that each of them has a single code path for motor
// and app. The strings stay plain literals here and are translated at the moment of use, when the
// application and its translator exist.
struct XmlTexts
{
    const char *caption;
    // Names the kind of configuration inside the XML and is passed on untranslated. Saving and
    // loading must use the same name, and loadDroppedXml in the events code tests for the same two
    // strings.
    const char *configName;
    const char *success;
    const char *failTitle;
    // Holds rich text: %1 takes the status text of the ConfigParams object, which is HTML-escaped
    // first so that markup characters in it cannot disturb the message.
    const char *failText;
};

const XmlTexts kSaveMotor
    = {"Choose where to save the motor configuration XML file", "MCConfiguration", "Saved motor configuration",
       "Save motor configuration", "Could not save motor configuration:<BR>%1"};
const XmlTexts kSaveApp
    = {"Choose where to save the app configuration XML file", "APPConfiguration", "Saved app configuration",
       "Save app configuration", "Could not save app configuration:<BR>%1"};
const XmlTexts kLoadMotor = {"Choose motor configuration file to load", "MCConfiguration", "Loaded motor configuration",
                             "Load motor configuration", "Could not load motor configuration:<BR>%1"};
const XmlTexts kLoadApp = {"Choose app configuration file to load", "APPConfiguration", "Loaded app configuration",
                           "Load app configuration", "Could not load app configuration:<BR>%1"};

// Looks the text up in the MainWindow context, the one tr() uses inside the class, because a free
// function has no tr() of its own. Without a matching translation the source text comes back
// unchanged.
QString trMw(const char *text)
{
    return QCoreApplication::translate("MainWindow", text);
}

}

// Configuration actions.

void MainWindow::on_actionReadMcconf_triggered()
{
    // The true selects the motor edits. With nothing edited this passes without a question;
    // otherwise only Discard lets the read go on, since the values that arrive replace those in
    // the fields.
    if (readOverConfigEdits(true)) {
        mKelb->commands()->getMcconf();
    }
}

void MainWindow::on_actionReadMcconfDefault_triggered()
{
    if (readOverConfigEdits(true)) {
        mKelb->commands()->getMcconfDefault();
    }
}

void MainWindow::on_actionWriteMcconf_triggered()
{
    // The check comes before the command, so a declined write sends nothing and leaves the edited
    // values as they are. closeWithConfigEdits uses the same check when it writes on exit.
    if (!ConfigWriteCheck::confirm(this, *mKelb->mcConfig())) {
        return;
    }
    mKelb->commands()->setMcconf(true);
}

void MainWindow::on_actionReadAppconf_triggered()
{
    if (readOverConfigEdits(false)) {
        mKelb->commands()->getAppConf();
    }
}

void MainWindow::on_actionReadAppconfDefault_triggered()
{
    if (readOverConfigEdits(false)) {
        mKelb->commands()->getAppConfDefault();
    }
}

void MainWindow::on_actionWriteAppconf_triggered()
{
    // The app configuration is sent without a confirm step, here as in closeWithConfigEdits;
    // ConfigWriteCheck is used for the motor set.
    mKelb->commands()->setAppConf();
}

// Saves the motor set for true and the app set for false. Texts, remembered path and parameter set
// are picked by the same flag and must stay matched, or one set would be written under the name of
// the other.
void MainWindow::saveXml(bool motor)
{
    const XmlTexts &t = motor ? kSaveMotor : kSaveApp;
    // A reference, so that the assignment after a successful save changes the member itself. A
    // cancelled or failed save leaves the earlier path for the next dialog.
    QString &last = motor ? mLastMCConfigXMLPath : mLastAppConfigXMLPath;
    ConfigParams *conf = motor ? mKelb->mcConfig() : mKelb->appConfig();
    QString path = AskUser::current()->saveFile(this, trMw(t.caption), last, trMw("Xml files (*.xml)"));
    if (path.isEmpty()) {
        return;
    }
    // The comparison ignores case but the path keeps its spelling: "motor" becomes "motor.xml",
    // while "motor.XML" stays as typed.
    if (!path.toLower().endsWith(QLatin1String(".xml"))) {
        path += QStringLiteral(".xml");
    }
    if (conf->saveXml(path, QString::fromLatin1(t.configName))) {
        showStatusInfo(trMw(t.success), true);
        last = path;
    } else {
        ask(AskUser::Icon::Warning, trMw(t.failTitle), trMw(t.failText).arg(conf->getXmlStatus().toHtmlEscaped()),
            AskUser::Ok);
    }
}

// The counterpart of saveXml, with the same flag and the same remembered paths, so a load starts
// where the last save ended. The path needs no suffix added because it names an existing file
// picked by the user.
void MainWindow::loadXml(bool motor)
{
    const XmlTexts &t = motor ? kLoadMotor : kLoadApp;
    QString &last = motor ? mLastMCConfigXMLPath : mLastAppConfigXMLPath;
    ConfigParams *conf = motor ? mKelb->mcConfig() : mKelb->appConfig();
    const QString path = AskUser::current()->openFile(this, trMw(t.caption), last, trMw("Xml files (*.xml)"));
    if (path.isEmpty()) {
        return;
    }
    if (conf->loadXml(path, QString::fromLatin1(t.configName))) {
        showStatusInfo(trMw(t.success), true);
        last = path;
    } else {
        ask(AskUser::Icon::Warning, trMw(t.failTitle), trMw(t.failText).arg(conf->getXmlStatus().toHtmlEscaped()),
            AskUser::Ok);
    }
}

void MainWindow::on_actionSaveMotorConfXml_triggered()
{
    saveXml(true);
}

void MainWindow::on_actionLoadMotorConfXml_triggered()
{
    loadXml(true);
}

void MainWindow::on_actionSaveAppconfXml_triggered()
{
    saveXml(false);
}

void MainWindow::on_actionLoadAppconfXml_triggered()
{
    loadXml(false);
}

// Writes one parameter set as a C header. The name is compared in lower case, so "MCCONF" works
// like "mcconf"; any other name is logged and ends the call before a dialog opens, which keeps
// params non-null further down.
void MainWindow::saveParamFileDialog(QString conf, bool wrapIfdef)
{
    conf = conf.toLower();
    ConfigParams *params = nullptr;
    if (conf == QLatin1String("mcconf")) {
        params = mKelb->mcConfig();
    } else if (conf == QLatin1String("appconf")) {
        params = mKelb->appConfig();
    } else {
        qWarning() << "Invalid conf" << conf;
        return;
    }
    // The suggested name is built from the lowered config name, so "mcconf" offers
    // "./mcconf_default" and the suffix is added below.
    QString path = AskUser::current()->saveFile(this, tr("Choose where to save the configuration header file"),
                                                QStringLiteral("./%1_default").arg(conf), tr("h files (*.h)"));
    if (path.isEmpty()) {
        return;
    }
    // Tests the whole path, not just the last part: "/home/my files/conf.h" is turned down because
    // of its folder.
    if (path.contains(QLatin1Char(' '))) {
        ask(AskUser::Icon::Warning, tr("Save header"), tr("Spaces are not allowed in the filename."), AskUser::Ok);
        return;
    }
    if (!path.toLower().endsWith(QLatin1String(".h"))) {
        path += QStringLiteral(".h");
    }
    if (params->saveCDefines(path, wrapIfdef)) {
        showStatusInfo(tr("Saved C header"), true);
    } else {
        ask(AskUser::Icon::Warning, tr("Save header"), tr("Could not save header"), AskUser::Ok);
    }
}

void MainWindow::on_actionSaveMotorConfigurationHeader_triggered()
{
    saveParamFileDialog(QStringLiteral("mcconf"), false);
}

void MainWindow::on_actionSaveMotorConfigurationHeaderWrap_triggered()
{
    saveParamFileDialog(QStringLiteral("mcconf"), true);
}

void MainWindow::on_actionSaveAppConfigurationHeader_triggered()
{
    saveParamFileDialog(QStringLiteral("appconf"), false);
}

void MainWindow::on_actionSaveAppConfigurationHeaderWrap_triggered()
{
    saveParamFileDialog(QStringLiteral("appconf"), true);
}

void MainWindow::on_actionExportConfigurationParser_triggered()
{
    // One chosen path stands for both the C source and the header, so no suffix is added here;
    // createParamParserC receives the path as picked.
    const QString path
        = AskUser::current()->saveFile(this, tr("Choose where to save the parser C source and header file"),
                                       mLastParamParserCPath, tr("C Source/Header files (*.c *.h)"));
    if (path.isEmpty()) {
        return;
    }
    // A failed export is reported and its path not remembered, so the next
    // dialog does not start at a place that could not be written.
    if (Utility::createParamParserC(mKelb, path)) {
        mLastParamParserCPath = path;
        showStatusInfo(tr("Saved configuration parser"), true);
    } else {
        ask(AskUser::Icon::Warning, tr("Export Configuration Parser"),
            tr("Could not write the parser files at %1.").arg(path.toHtmlEscaped()), AskUser::Ok);
    }
}

void MainWindow::openParameterEditor(ConfigParams *params)
{
    // Each request opens one more window on its own copy of the set.
    auto *editor = new ParameterEditor(this);
    // The editor is a child of the main window and would otherwise live until that window is
    // destroyed, so closed editors would pile up. With this attribute nothing may keep the pointer
    // past the close.
    editor->setAttribute(Qt::WA_DeleteOnClose);
    editor->setParams(params);
    editor->show();
}

void MainWindow::on_actionParameterEditorMcconf_triggered()
{
    openParameterEditor(mKelb->mcConfig());
}

void MainWindow::on_actionParameterEditorAppconf_triggered()
{
    openParameterEditor(mKelb->appConfig());
}

void MainWindow::on_actionParameterEditorInfo_triggered()
{
    openParameterEditor(mKelb->infoConfig());
}

void MainWindow::on_actionParameterEditorFW_triggered()
{
    openParameterEditor(mKelb->fwConfig());
}

void MainWindow::on_actionParameterEditorCustomConf0_triggered()
{
    ConfigParams *custom = mKelb->customConfig(0);
    // The custom set can be missing, unlike the sets handed over directly by the other editor
    // actions, so null is answered with a message instead of an editor.
    if (!custom) {
        mKelb->emitMessageDialog(tr("Edit Custom Config 0"),
                                 tr("The connected hardware does not have a custom configuration."), false, false);
        return;
    }
    openParameterEditor(custom);
}

void MainWindow::mcConfigCheckResult(QStringList paramsNotSet)
{
    // An empty list means that no parameter was reported, and no dialog appears.
    if (paramsNotSet.isEmpty()) {
        return;
    }
    ParamDialog::showParamDialog(
        tr("Parameters truncated"),
        tr("The following parameters were truncated or not updated. That can happen because they were set outside "
           "their allowed limits or because the write failed. In case the write failed you can try writing them "
           "again."),
        mKelb->mcConfig(), paramsNotSet, this);
}

void MainWindow::paramChangedDouble(QObject *src, QString name, double newParam)
{
    Q_UNUSED(src)
    if (name == QLatin1String("l_current_max")) {
        // Keeps the current gauge in step with the motor limit. The sign is dropped because the
        // gauge takes a magnitude: a limit of -60 gives a range of 60. Changes to other parameters
        // are ignored.
        ui->dispCurrent->setRange(std::abs(newParam));
    }
}

// Motor control, connection and terminal.

void MainWindow::setSendAlive(bool on)
{
    ui->actionSendAlive->setChecked(on);
}

void MainWindow::on_dutyButton_clicked()
{
    // The setpoint goes out before the alive setting is turned on, so the new value is the first
    // thing sent. The other setpoint buttons keep this order.
    mKelb->commands()->setDutyCycle(ui->dutyBox->value());
    setSendAlive(true);
}

void MainWindow::on_currentButton_clicked()
{
    mKelb->commands()->setCurrent(ui->currentBox->value());
    setSendAlive(true);
}

void MainWindow::on_speedButton_clicked()
{
    // The cast drops the fraction towards zero: 1500.9 is sent as 1500 and -1500.9 as -1500.
    mKelb->commands()->setRpm(int(ui->speedBox->value()));
    setSendAlive(true);
}

void MainWindow::on_posButton_clicked()
{
    mKelb->commands()->setPos(ui->posBox->value());
    setSendAlive(true);
}

void MainWindow::on_brakeCurrentButton_clicked()
{
    mKelb->commands()->setCurrentBrake(ui->brakeCurrentBox->value());
    setSendAlive(true);
}

void MainWindow::on_handbrakeButton_clicked()
{
    mKelb->commands()->setHandbrake(ui->handbrakeBox->value());
    setSendAlive(true);
}

void MainWindow::on_fullBrakeButton_clicked()
{
    // Duty 0 with the alive setting kept on, in contrast to the stop button, which sends current 0
    // and turns the setting off.
    mKelb->commands()->setDutyCycle(0);
    setSendAlive(true);
}

void MainWindow::on_stopButton_clicked()
{
    // Current 0 is sent first, before the settings are read or a page is looked up, so that
    // nothing delays it. Escape reaches this slot too, through an animated click in eventFilter.
    mKelb->commands()->setCurrent(0);
    // Without a stored value the stop lasts 5000 ms. A stored 0, a negative number or text that
    // does not convert to a number skips the extra command, and the current of 0 sent above is
    // then the whole stop.
    const int estop = mSettings.value(QStringLiteral("estop_ms"), 5000).toInt();
    if (estop > 0) {
        mKelb->commands()->motorEstop(estop);
    }
    if (QWidget *experiments = builtPage(QStringLiteral("motor_experiments"))) {
        // The page is known here only as a QWidget, so its slot is found by name. indexOfMethod
        // needs the full signature with parentheses, while invokeMethod takes the bare name;
        // renaming the slot in the page would silently end this call.
        if (experiments->metaObject()->indexOfMethod("on_stopButton_clicked()") >= 0) {
            QMetaObject::invokeMethod(experiments, "on_stopButton_clicked");
        }
    }
    // Comes last, so the alive setting goes off after the stop commands have been issued.
    setSendAlive(false);
}

void MainWindow::on_posBox_editingFinished()
{
}

void MainWindow::on_posBox_valueChanged(double arg1)
{
    Q_UNUSED(arg1)
}

void MainWindow::on_actionReconnect_triggered()
{
    mKelb->reconnectLastPort();
}

void MainWindow::on_actionDisconnect_triggered()
{
    mKelb->disconnectPort();
}

void MainWindow::on_actionReboot_triggered()
{
    mKelb->commands()->reboot();
}

void MainWindow::on_actionShutdown_triggered()
{
    mKelb->commands()->shutdown();
}

void MainWindow::on_actionRestartLispBM_triggered()
{
    mKelb->commands()->lispSetRunning(true);
}

void MainWindow::on_actionTerminalPrintFaults_triggered()
{
    // The command is sent first and the terminal page brought up afterwards, so that the user
    // lands where the reply is read. The help and threads actions work the same way.
    mKelb->commands()->sendTerminalCmd(QStringLiteral("faults"));
    showPage(QStringLiteral("Terminal"));
}

void MainWindow::on_actionTerminalShowHelp_triggered()
{
    mKelb->commands()->sendTerminalCmd(QStringLiteral("help"));
    showPage(QStringLiteral("Terminal"));
}

void MainWindow::on_actionTerminalPrintThreads_triggered()
{
    mKelb->commands()->sendTerminalCmd(QStringLiteral("threads"));
    showPage(QStringLiteral("Terminal"));
}

void MainWindow::on_actionTerminalClear_triggered()
{
    if (QWidget *terminal = page(QStringLiteral("Terminal"))) {
        // Looked up by name as in the stop slot: a page without clearTerminal() is still shown,
        // just not cleared.
        if (terminal->metaObject()->indexOfMethod("clearTerminal()") >= 0) {
            QMetaObject::invokeMethod(terminal, "clearTerminal");
        }
    }
    showPage(QStringLiteral("Terminal"));
}

void MainWindow::on_actionTerminalDRVResetLatchedFaults_triggered()
{
    mKelb->commands()->sendTerminalCmd(QStringLiteral("drv_reset_faults"));
}

void MainWindow::on_actionCanFwd_triggered(bool checked)
{
    // Only switching on needs a selected device; a negative id means there is none. Switching off
    // goes straight to the command.
    if (checked && mKelb->commands()->getCanSendId() < 0) {
        // Takes back the check mark the click has just set. setChecked emits no triggered signal,
        // so this slot is not entered again.
        ui->actionCanFwd->setChecked(false);
        mKelb->emitMessageDialog(tr("CAN Forward"),
                                 tr("No CAN device is selected. Go to the connection page and select one."), false,
                                 false);
        return;
    }
    mKelb->commands()->setSendCan(checked, -1);
}

void MainWindow::on_actionPreferences_triggered()
{
    mPreferences->show();
}

// CAN list and backups.

void MainWindow::backupConfiguration(bool can)
{
    bool ok = false;
    // A blank name is allowed, so the text cannot tell a cancelled dialog from an empty entry. The
    // ok flag does that.
    const QString name
        = AskUser::current()->inputText(this, tr("Backup name (Optional)"), tr("Name (can be blank):"), &ok);
    if (!ok) {
        return;
    }
    if (!can) {
        mKelb->confStoreBackup(false, name);
        return;
    }
    // The range 0 to 0 makes a busy bar without a percentage, and the empty button text leaves out
    // the cancel button, since the backup is not interrupted from here. show() is called at once
    // because the dialog would otherwise wait for its minimum duration.
    QProgressDialog dialog(tr("Backing up configurations..."), QString(), 0, 0, this);
    dialog.setWindowModality(Qt::WindowModal);
    dialog.show();
    mKelb->confStoreBackup(true, name);
    dialog.close();
}

void MainWindow::on_actionBackupConfiguration_triggered()
{
    backupConfiguration(false);
}

void MainWindow::on_actionBackupConfigurationsCAN_triggered()
{
    backupConfiguration(true);
}

// A restore overwrites what the board holds now, so it asks first.
void MainWindow::on_actionRestoreConfiguration_triggered()
{
    // Anything but Yes, including a closed dialog, leaves the board untouched.
    if (ask(AskUser::Icon::Question, tr("Restore Configuration"),
            tr("This writes the stored backup over the configuration of the connected board. Continue?"),
            AskUser::Yes | AskUser::Cancel)
        != AskUser::Yes) {
        return;
    }
    mKelb->confRestoreBackup(false);
}

void MainWindow::on_actionRestoreConfigurationsCAN_triggered()
{
    if (ask(AskUser::Icon::Question, tr("Restore Configurations"),
            tr("This writes the stored backups over the configurations of the connected board and every board on its "
               "CAN bus. Continue?"),
            AskUser::Yes | AskUser::Cancel)
        != AskUser::Yes) {
        return;
    }
    // Built only after the Yes, with the same busy bar as the CAN backup. The dialog is a local
    // object, so it is gone when the slot returns.
    QProgressDialog dialog(tr("Restoring configurations..."), QString(), 0, 0, this);
    dialog.setWindowModality(Qt::WindowModal);
    dialog.show();
    mKelb->confRestoreBackup(true);
    dialog.close();
}

void MainWindow::on_actionClearConfigurationBackups_triggered()
{
    if (ask(AskUser::Icon::Warning, tr("Warning"),
            tr("This is going to remove all configuration backups for this instance of Fernwick Tool. Continue?"),
            AskUser::Yes | AskUser::Cancel)
        == AskUser::Yes) {
        mKelb->confClearBackups();
    }
}

void MainWindow::on_actionRemoveDownloadedConfigs_triggered()
{
    mKelb->removeDownloadedConfigs();
}

// Menus and information.

void MainWindow::on_actionAbout_triggered()
{
    AskUser::current()->about(this, tr("Fernwick Tool"), Utility::aboutText());
}

void MainWindow::on_actionLibrariesUsed_triggered()
{
    // The text has %1 twice, as link target and as visible text, and one arg() call fills both
    // places.
    AskUser::current()->about(this, tr("Libraries Used"),
                              tr("<b>Icons</b><br><a href=\"%1\">%1</a><br><br>"
                                 "<b>Plotting</b><br><a href=\"https://www.qcustomplot.com/\">"
                                 "https://www.qcustomplot.com/</a>")
                                  .arg(AppTexts::siteUrl(QStringLiteral("icons"))));
}

void MainWindow::on_actionSafetyInformation_triggered()
{
    // The text comes from an entry of the info configuration, found by name, so the string must
    // match an entry there. The warranty and license actions depend on their names in the same
    // way.
    HelpDialog::showParamHelp(this, mKelb->infoConfig(), QStringLiteral("wizard_startup_usage"), true);
}

void MainWindow::on_actionWarrantyStatement_triggered()
{
    HelpDialog::showParamHelp(this, mKelb->infoConfig(), QStringLiteral("wizard_startup_warranty"), true);
}

void MainWindow::on_actionLicense_triggered()
{
    HelpDialog::showParamHelp(this, mKelb->infoConfig(), QStringLiteral("gpl_text"), true);
}

void MainWindow::on_actionKELBToolChangelog_triggered()
{
    HelpDialog::showHelpText(this, tr("Fernwick Tool Changelog"), Utility::kelbToolChangeLog());
}

void MainWindow::on_actionFirmwareChangelog_triggered()
{
    HelpDialog::showHelpText(this, tr("Firmware Changelog"), Utility::fwChangeLog());
}

void MainWindow::on_actionFernwickIssueTracker_triggered()
{
    // Tolerant mode lets QUrl repair small mistakes in the text, such as an unescaped space,
    // instead of rejecting the address.
    mDialogs.openUrl(QUrl(AppTexts::siteUrl(QStringLiteral("support")), QUrl::TolerantMode));
}

void MainWindow::on_actionKELBProjectForums_triggered()
{
    mDialogs.openUrl(QUrl(QStringLiteral("https://kelb-project.example/forums"), QUrl::TolerantMode));
}

void MainWindow::on_actionKELB_Discord_triggered()
{
    mDialogs.openUrl(QUrl(QStringLiteral("https://kelb-project.example/chat"), QUrl::TolerantMode));
}

// Ends this process and starts the same program with one option, which selects another user
// interface. The option is passed as a single argument, so it needs no quoting.
void MainWindow::restartWith(const QString &option)
{
    // The running program's own file, not whatever argv[0] claims; the new
    // process starts only after this one has stored its settings and closed
    // its link, and a failed start keeps this window.
    const QString program = QCoreApplication::applicationFilePath();
    mSettings.sync();
    // Saved before the start because the new process reads the same settings; the function ends
    // with a sync, so the values are out of memory by then.
    storeWindowSettings();
    mKelb->disconnectPort();
    mKelb->storeSettings();
    // On failure the window remains, but the port has already been closed, so the user has to
    // reconnect. quit() is reached only when the new process has started.
    if (!mDialogs.startDetached(program, {option})) {
        ask(AskUser::Icon::Warning, tr("Restart"), tr("Could not start %1.").arg(program.toHtmlEscaped()), AskUser::Ok);
        return;
    }
    QCoreApplication::quit();
}

void MainWindow::on_actionLaunchBoardConfigurator_triggered()
{
    restartWith(QStringLiteral("--useBoardSetupWindow"));
}

void MainWindow::on_actionLaunchMobileTool_triggered()
{
    restartWith(QStringLiteral("--useMobileUi"));
}

void MainWindow::on_actionExit_triggered()
{
    // Through closeEvent, as the close button goes, so that unsaved script
    // tabs are asked about; declined there, the program stays.
    if (close()) {
        QCoreApplication::exit(0);
    }
}
