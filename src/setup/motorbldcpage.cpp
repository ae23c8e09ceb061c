#include "motorbldcpage.h"

#include "boardsession.h"
#include "commands.h"
#include "configwritecheck.h"
#include "detectbldc.h"
#include "paramtable.h"

#include <QtWidgets/QBoxLayout>

MotorBldcPage::MotorBldcPage(BoardSession *kelb, QWidget *parent)
    : QWizardPage(parent)
    , mKelb(kelb)
    , mTable(new ParamTable(this))
{
    setTitle(tr("BLDC Settings"));
    setSubTitle(tr("Run detection and get the required parameters for BLDC commutation."));
    auto *detect = new DetectBldc(this);
    detect->setKelb(kelb);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(mTable, 1);
    layout->addWidget(detect);
}

void MotorBldcPage::initializePage()
{
    ConfigParams *mc = mKelb->mcConfig();
    mTable->clearParams();
    mTable->addParamRow(mc, QStringLiteral("sl_cycle_int_limit"));
    mTable->addParamRow(mc, QStringLiteral("sl_bemf_coupling_k"));
    mTable->addRowSeparator(tr("Hall Sensor Settings"));
    if (field(QStringLiteral("SensorMode")).toInt() == 1) {
        mTable->addParamRow(mc, QStringLiteral("hall_sl_erpm"));
        for (int i = 0; i < 8; ++i) {
            mTable->addParamRow(mc, QStringLiteral("hall_table__%1").arg(i));
        }
    }
}

bool MotorBldcPage::validatePage()
{
    if (!ConfigWriteCheck::confirm(this, *mKelb->mcConfig())) {
        return false;
    }
    mKelb->commands()->setMcconf(true);
    return true;
}
