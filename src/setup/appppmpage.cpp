#include "appppmpage.h"

#include "appconfwriter.h"
#include "boardsession.h"
#include "commands.h"
#include "configparams.h"
#include "paramtable.h"

#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QPushButton>

AppPpmPage::AppPpmPage(BoardSession *kelb, QWidget *parent)
    : QWizardPage(parent)
    , mKelb(kelb)
    , mTable(new ParamTable(this))
{
    setTitle(tr("PPM Configuration"));
    setSubTitle(tr("Configure your PPM receiver."));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(mTable);
    layout->addWidget(AppConfWriter::writeButton(kelb, this));
}

void AppPpmPage::initializePage()
{
    ConfigParams *app = mKelb->appConfig();
    mTable->clearParams();
    mTable->addRowSeparator(tr("General"));
    for (const QString &name :
         {QStringLiteral("app_ppm_conf.ctrl_type"), QStringLiteral("app_ppm_conf.median_filter"),
          QStringLiteral("app_ppm_conf.safe_start"), QStringLiteral("app_ppm_conf.ramp_time_pos"),
          QStringLiteral("app_ppm_conf.ramp_time_neg"), QStringLiteral("app_ppm_conf.pid_max_erpm"),
          QStringLiteral("app_ppm_conf.max_erpm_for_dir"), QStringLiteral("app_ppm_conf.smart_rev_max_duty"),
          QStringLiteral("app_ppm_conf.smart_rev_ramp_time")}) {
        mTable->addParamRow(app, name);
    }
    mTable->addRowSeparator(tr("Multiple Kelbs over CAN-bus"));
    for (const QString &name : {QStringLiteral("app_ppm_conf.tc"), QStringLiteral("app_ppm_conf.tc_max_diff")}) {
        mTable->addParamRow(app, name);
    }
    app->updateParamBool(QStringLiteral("app_ppm_conf.multi_esc"), true);
    app->updateParamEnum(QStringLiteral("app_ppm_conf.ctrl_type"), 3);
    mKelb->commands()->setAppConf();
}

bool AppPpmPage::validatePage()
{
    mKelb->commands()->setAppConf();
    return true;
}
