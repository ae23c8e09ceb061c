#include "motorfocencoderpage.h"

#include "boardsession.h"
#include "commands.h"
#include "configwritecheck.h"
#include "detectfocencoder.h"
#include "paramtable.h"

#include <QtWidgets/QBoxLayout>

MotorFocEncoderPage::MotorFocEncoderPage(BoardSession *kelb, QWidget *parent)
    : QWizardPage(parent)
    , mKelb(kelb)
    , mTable(new ParamTable(this))
{
    setTitle(tr("FOC Encoder Settings"));
    setSubTitle(tr("Detect and set the required settings for running FOC with an encoder."));
    ConfigParams *mc = kelb->mcConfig();
    mTable->addParamRow(mc, QStringLiteral("foc_sl_erpm"));
    mTable->addParamRow(mc, QStringLiteral("foc_encoder_offset"));
    mTable->addParamRow(mc, QStringLiteral("foc_encoder_ratio"));
    mTable->addParamRow(mc, QStringLiteral("foc_encoder_inverted"));
    auto *detect = new DetectFocEncoder(this);
    detect->setKelb(kelb);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(mTable);
    layout->addWidget(detect);
}

bool MotorFocEncoderPage::validatePage()
{
    if (!ConfigWriteCheck::confirm(this, *mKelb->mcConfig())) {
        return false;
    }
    mKelb->commands()->setMcconf(true);
    return true;
}
