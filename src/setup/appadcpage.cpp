/*
 * Prepares the ADC input for use and lets the user tune it. Entering the page builds a table in
 * two groups, then switches the control type to 1 and multi_esc on in the model and sends the
 * configuration. Later edits in the table stay in the model until the write button or Next sends
 * them.
 */
#include "appadcpage.h"

#include "appconfwriter.h"
#include "boardsession.h"
#include "commands.h"
#include "configparams.h"
#include "paramtable.h"

#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QPushButton>

AppAdcPage::AppAdcPage(BoardSession *kelb, QWidget *parent)
    : QWizardPage(parent)
    , mKelb(kelb)
    , mTable(new ParamTable(this))
{
    setTitle(tr("ADC Configuration"));
    setSubTitle(tr("Configure your analog throttle."));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(mTable);
    layout->addWidget(AppConfWriter::writeButton(kelb, this));
}

void AppAdcPage::initializePage()
{
    ConfigParams *app = mKelb->appConfig();
    mTable->clearParams();
    mTable->addRowSeparator(tr("General"));
    for (const QString &name :
         {QStringLiteral("app_adc_conf.ctrl_type"), QStringLiteral("app_adc_conf.use_filter"),
          QStringLiteral("app_adc_conf.safe_start"), QStringLiteral("app_adc_conf.cc_button_inverted"),
          QStringLiteral("app_adc_conf.rev_button_inverted"), QStringLiteral("app_adc_conf.ramp_time_pos"),
          QStringLiteral("app_adc_conf.ramp_time_neg")}) {
        mTable->addParamRow(app, name);
    }
    mTable->addRowSeparator(tr("Multiple Kelbs over CAN-bus"));
    for (const QString &name : {QStringLiteral("app_adc_conf.tc"), QStringLiteral("app_adc_conf.tc_max_diff")}) {
        mTable->addParamRow(app, name);
    }
    app->updateParamBool(QStringLiteral("app_adc_conf.multi_esc"), true);
    // Replaces the 0 that the mapping page sets. It runs on each initialization, so a control type
    // picked on an earlier visit goes back to 1 as well.
    app->updateParamEnum(QStringLiteral("app_adc_conf.ctrl_type"), 1);
    mKelb->commands()->setAppConf();
}

bool AppAdcPage::validatePage()
{
    // Sends without waiting for an acknowledgement, so the page is left whether or not the board
    // answers.
    mKelb->commands()->setAppConf();
    return true;
}
