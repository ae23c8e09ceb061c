// The app steps of the board setup window: the board's own app put back
// after the motor steps, or the target app with every other controller as a
// CAN follower.
#include "boardsetupwindow.h"

#include "commands.h"
#include "configparams.h"
#include "kelbinterface.h"

#include <QtWidgets/QCheckBox>
#include <QtWidgets/QLabel>

namespace {

// Sets a parameter of the connection's app configuration when its loaded
// definitions have it; firmware without it simply does not get it.
void boardSetupSetAppInt(ConfigParams *app, const QString &name, int value)
{
    if (!app->hasParam(name)) {
        return;
    }
    // The loaded definitions decide which setter is used, so callers pass a plain int for enum and
    // integer parameters alike.
    if (app->isParamEnum(name)) {
        app->updateParamEnum(name, value);
    } else {
        app->updateParamInt(name, value);
    }
}

} // namespace

// Undoes the change tryFOCCalibration made to app_to_use, using the value that step kept in
// mSavedAppToUse, so it relies on that step having run for the same board. With the app box ticked
// it reports success and sends nothing.
bool BoardSetupWindow::tryAppRestoreAfterMotor()
{
    if (mAppCheckBox->isChecked()) {
        return true;
    }
    if (mAborted) {
        return false;
    }
    // The whole configuration is written back below, so it is read first; that way app_to_use is
    // the one value that changes.
    if (!readAppConfig(5000)) {
        return fail(mMotorDetectionLabel, tr("Failed to read app config after motor setup routine."));
    }
    mKelb->appConfig()->updateParamEnum(QStringLiteral("app_to_use"), mSavedAppToUse);
    Commands *commands = mKelb->commands();
    if (!waitAck([commands]() { commands->setAppConf(); }, 2000)) {
        return fail(mAppSetupLabel, tr("Failed to write app config after motor routine."));
    }
    return true;
}

// Gives the scanned controllers the target app as CAN followers, using the mScanList and
// mDualBoard that tryCANScan left. One configuration object serves all the writes: it is loaded
// once, overridden once, and then differs from write to write in controller_id alone.
bool BoardSetupWindow::trySlaveAppSetup()
{
    if (mAborted) {
        return false;
    }
    Commands *commands = mKelb->commands();
    ConfigParams *app = mKelb->appConfig();
    if (!readAppConfig(5000)) {
        return fail(mAppSetupLabel, tr("Failed to read app config during slave setup routine."));
    }
    // Taken before loadXml fills the same object from the target file, because the loop needs the
    // ID the board really has.
    const int masterId = app->getParamInt(QStringLiteral("controller_id"));
    app->updateParamEnum(QStringLiteral("app_to_use"), 0);
    if (!waitAck([commands]() { commands->setAppConf(); }, 5000)) {
        return fail(mAppSetupLabel, tr("Failed to write master config during slave app routine."));
    }
    if (!app->loadXml(mAppFilePath, QStringLiteral("APPConfiguration"))) {
        return fail(mAppSetupLabel, tr("app XML read failed during App Setup"));
    }

    // These overrides have to follow loadXml, or the values in the file would replace them.
    boardSetupSetAppInt(app, QStringLiteral("app_to_use"), 3);
    boardSetupSetAppInt(app, QStringLiteral("can_mode"), 0);
    boardSetupSetAppInt(app, QStringLiteral("can_baud_rate"), 2);
    boardSetupSetAppInt(app, QStringLiteral("send_can_status"), 5);
    boardSetupSetAppInt(app, QStringLiteral("send_can_status_rate_hz"), 50);
    boardSetupSetAppInt(app, QStringLiteral("shutdown_mode"), 1);
    mKelb->ignoreCanChange(true);

    for (const int id : std::as_const(mScanList)) {
        // On a dual board the ID right after the master's is passed over. With master 10 and a
        // scan list of 11, 24 and 25, ID 11 is skipped while 24 and 25 are written.
        if (mDualBoard && id == masterId + 1) {
            continue;
        }
        commands->setSendCan(true, id);
        // Without this each follower would be sent the ID from the file or from the previous pass,
        // and several controllers would end up sharing one ID.
        app->updateParamInt(QStringLiteral("controller_id"), id);
        sleepMs(100);
        if (!waitAck([commands]() { commands->setAppConf(); }, 2000)) {
            return fail(mAppSetupLabel, tr("Failed to write config during slave app routine."));
        }
    }
    commands->setSendCan(false, -1);
    mKelb->ignoreCanChange(false);
    return true;
}

bool BoardSetupWindow::tryMasterAppSetup()
{
    if (mAborted) {
        return false;
    }
    Commands *commands = mKelb->commands();
    ConfigParams *app = mKelb->appConfig();
    // After trySlaveAppSetup this object still holds a follower's settings and ID, so it is read
    // again before ownId is taken from it.
    if (!readAppConfig(5000)) {
        return fail(mAppSetupLabel, tr("Failed to read app config during slave setup routine."));
    }
    const int ownId = app->getParamInt(QStringLiteral("controller_id"));
    if (!app->loadXml(mAppFilePath, QStringLiteral("APPConfiguration"))) {
        return fail(mAppSetupLabel, tr("app XML read failed during App Setup"));
    }
    boardSetupSetAppInt(app, QStringLiteral("send_can_status"), 0);
    app->updateParamInt(QStringLiteral("controller_id"), ownId);

    QString multi;
    QString labelText;
    // The target's app decides which multi_esc flag is switched on; 1 and 4 share the PPM one. Any
    // value outside 1 to 4 ends the step before setAppConf, so nothing of the target is written
    // here.
    switch (mTargetApp->getParamEnum(QStringLiteral("app_to_use"))) {
    case 2:
        multi = QStringLiteral("app_adc_conf.multi_esc");
        labelText = tr("ADC Config Applied");
        break;
    case 3:
        multi = QStringLiteral("app_chuk_conf.multi_esc");
        labelText = tr("UART Remote Config Applied");
        break;
    case 1:
    case 4:
        multi = QStringLiteral("app_ppm_conf.multi_esc");
        labelText = tr("PPM Remote Config Applied");
        break;
    default:
        return fail(mAppSetupLabel, tr("Your app type is not compatible with this setup tool currently."));
    }
    app->updateParamBool(multi, true);

    commands->setSendCan(false, -1);
    if (!waitAck([commands]() { commands->setAppConf(); }, 2000)) {
        return fail(mAppSetupLabel, tr("Failed to write config during master app routine."));
    }
    markLabel(mAppSetupLabel, true);
    mAppSetupLabel->setText(labelText);
    return true;
}
