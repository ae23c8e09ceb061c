// The target motor and app files of the board setup window: loading,
// the kind check, the read-only tables and the start-up search.
#include "boardsetupwindow.h"

#include "askuser.h"
#include "configparams.h"
#include "paramtable.h"

#include <QtCore/QDir>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QLineEdit>

namespace {

const QStringList &boardSetupMotorRows()
{
    static const QStringList rows = {
        QStringLiteral("foc_motor_r"),
        QStringLiteral("foc_motor_l"),
        QStringLiteral("foc_motor_flux_linkage"),
        QStringLiteral("foc_sensor_mode"),
        QStringLiteral("l_current_max"),
        QStringLiteral("l_current_min"),
        QStringLiteral("l_in_current_max"),
        QStringLiteral("l_in_current_min"),
        QStringLiteral("l_battery_cut_start"),
        QStringLiteral("l_battery_cut_end"),
    };
    return rows;
}

// The rows an app file of the given kind shows before "app_to_use".
QStringList boardSetupAppRows(const ConfigParams &app, int appToUse)
{
    QStringList rows;
    if (appToUse == 3) {
        rows << QStringLiteral("app_uart_baudrate") << QStringLiteral("app_chuk_conf.ctrl_type")
             << QStringLiteral("app_chuk_conf.hyst") << QStringLiteral("app_chuk_conf.ramp_time_pos")
             << QStringLiteral("app_chuk_conf.ramp_time_neg");
        if (app.getParamBool(QStringLiteral("app_chuk_conf.tc"))) {
            rows << QStringLiteral("app_chuk_conf.tc") << QStringLiteral("app_chuk_conf.tc_max_diff");
        }
        if (app.getParamBool(QStringLiteral("app_chuk_conf.use_smart_rev"))) {
            rows << QStringLiteral("app_chuk_conf.smart_rev_max_duty")
                 << QStringLiteral("app_chuk_conf.smart_rev_ramp_time");
        }
        return rows;
    }
    if (appToUse == 4) {
        rows << QStringLiteral("app_uart_baudrate");
    }
    if (appToUse == 1 || appToUse == 4) {
        rows << QStringLiteral("app_ppm_conf.ctrl_type") << QStringLiteral("app_ppm_conf.pulse_start")
             << QStringLiteral("app_ppm_conf.pulse_center") << QStringLiteral("app_ppm_conf.hyst")
             << QStringLiteral("app_ppm_conf.ramp_time_pos") << QStringLiteral("app_ppm_conf.ramp_time_neg");
        if (app.getParamBool(QStringLiteral("app_ppm_conf.tc"))) {
            rows << QStringLiteral("app_ppm_conf.tc") << QStringLiteral("app_ppm_conf.tc_max_diff");
        }
        if (app.getParamEnum(QStringLiteral("app_ppm_conf.ctrl_type")) == 9) {
            rows << QStringLiteral("app_ppm_conf.smart_rev_max_duty")
                 << QStringLiteral("app_ppm_conf.smart_rev_ramp_time");
        }
    }
    return rows;
}

} // namespace

void BoardSetupWindow::disableTableEditors(ParamTable *table)
{
    const QList<QWidget *> editors = table->viewport()->findChildren<QWidget *>();
    for (QWidget *w : editors) {
        w->setProperty("enabled", false);
    }
}

void BoardSetupWindow::loadMotorConfigXml(QString path)
{
    if (path.isEmpty()) {
        return;
    }
    if (!mTargetMotor->loadXml(path, QStringLiteral("MCConfiguration"))) {
        AskUser::current()->warning(this, tr("Load motor configuration"),
                                    tr("Could not load motor configuration:<BR>%1").arg(mTargetMotor->getXmlStatus()));
        return;
    }
    mMotorTab->clearParams();
    if (mTargetMotor->getParamEnum(QStringLiteral("motor_type")) == 2) {
        mMotorFilePath = path;
        showStatusInfo(tr("Loaded motor configuration"), true);
        for (const QString &name : boardSetupMotorRows()) {
            mMotorTab->addParamRow(mTargetMotor, name);
        }
        mMotorConfigEdit->setText(path);
        disableTableEditors(mMotorTab);
        mMotorDetectionCheckBox->setCheckable(true);
        mMotorDetectionCheckBox->setChecked(true);
        return;
    }
    AskUser::current()->warning(this, tr("Motor Type Not Supported"),
                                tr("This tool currently only supports FOC motor calibration.")
                                    + tr(" The config loaded is of a different motor type and is not compatible."));
    mMotorDetectionCheckBox->setChecked(false);
    mMotorDetectionCheckBox->setCheckable(false);
}

void BoardSetupWindow::loadAppConfigXml(QString path)
{
    if (path.isEmpty()) {
        return;
    }
    if (!mTargetApp->loadXml(path, QStringLiteral("APPConfiguration"))) {
        AskUser::current()->warning(this, tr("Load app configuration"),
                                    tr("Could not load app configuration:<BR>%1").arg(mTargetApp->getXmlStatus()));
        return;
    }
    mAppTab->clearParams();
    const int appToUse = mTargetApp->getParamEnum(QStringLiteral("app_to_use"));
    if (appToUse >= 1 && appToUse <= 4) {
        for (const QString &name : boardSetupAppRows(*mTargetApp, appToUse)) {
            mAppTab->addParamRow(mTargetApp, name);
        }
        mAppFilePath = path;
        mAppConfigEdit->setText(path);
        showStatusInfo(tr("Loaded app configuration"), true);
        mAppTab->addParamRow(mTargetApp, QStringLiteral("app_to_use"));
        disableTableEditors(mAppTab);
        mAppCheckBox->setCheckable(true);
        mAppCheckBox->setChecked(true);
        return;
    }
    AskUser::current()->warning(this, tr("App Type Not Supported"),
                                tr("This tool currently only supports a subset of app types.")
                                    + tr(" The app config loaded is of a different type and is not compatible."));
    mAppCheckBox->setChecked(false);
    mAppCheckBox->setCheckable(false);
}

void BoardSetupWindow::on_motorConfigButton_clicked()
{
    loadMotorConfigXml(AskUser::current()->openFile(this, tr("Choose motor configuration file to load"),
                                                    QStringLiteral("."), tr("Xml files (*.xml)")));
}

void BoardSetupWindow::on_appConfigButton_clicked()
{
    loadAppConfigXml(AskUser::current()->openFile(this, tr("Choose app configuration file to load"),
                                                  QStringLiteral("."), tr("Xml files (*.xml)")));
}

void BoardSetupWindow::loadTargetsFromWorkingDir()
{
    // Only the working directory itself, in name order: a walk through every
    // folder below it can take long from a home folder and picks whichever
    // match the file system lists first.
    const QDir dir = QDir::current();
    auto first = [&dir](const QString &pattern) {
        const QStringList names = dir.entryList({pattern}, QDir::Files | QDir::Readable, QDir::Name);
        return names.isEmpty() ? QString() : dir.absoluteFilePath(names.first());
    };
    loadAppConfigXml(first(QStringLiteral("app_settings*.xml")));
    loadMotorConfigXml(first(QStringLiteral("motor_settings*.xml")));
}
