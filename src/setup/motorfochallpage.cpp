#include "motorfochallpage.h"

#include "boardsession.h"
#include "commands.h"
#include "configwritecheck.h"
#include "detectfochall.h"
#include "paramtable.h"

#include <QtWidgets/QBoxLayout>

MotorFocHallPage::MotorFocHallPage(BoardSession *kelb, QWidget *parent)
    : QWizardPage(parent)
    , mKelb(kelb)
    , mTable(new ParamTable(this))
{
    setTitle(tr("FOC Hall Sensor Settings"));
    setSubTitle(tr("Detect and set the required settings for running FOC with hall sensors."));
    ConfigParams *mc = kelb->mcConfig();
    mTable->addParamRow(mc, QStringLiteral("foc_sl_erpm"));
    for (int i = 0; i < 8; ++i) {
        mTable->addParamRow(mc, QStringLiteral("foc_hall_table__%1").arg(i));
    }
    auto *detect = new DetectFocHall(this);
    detect->setKelb(kelb);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(mTable);
    layout->addWidget(detect);
}

bool MotorFocHallPage::validatePage()
{
    if (!ConfigWriteCheck::confirm(this, *mKelb->mcConfig())) {
        return false;
    }
    mKelb->commands()->setMcconf(true);
    return true;
}
