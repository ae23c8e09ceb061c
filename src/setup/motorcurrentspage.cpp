#include "motorcurrentspage.h"

#include "askuser.h"
#include "boardsession.h"
#include "commands.h"
#include "configwritecheck.h"
#include "paramtable.h"

#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QLabel>

MotorCurrentsPage::MotorCurrentsPage(BoardSession *kelb, QWidget *parent)
    : QWizardPage(parent)
    , mKelb(kelb)
{
    setTitle(tr("Set Current Limits"));
    setSubTitle(tr("It is important to set correct current limits, both for correct parameter detection and for "
                   "safe operation."));
    auto *table = new ParamTable(this);
    table->addRowSeparator(tr("Motor"));
    table->addParamRow(kelb->mcConfig(), QStringLiteral("l_current_max"));
    table->addParamRow(kelb->mcConfig(), QStringLiteral("l_current_min"));
    table->addRowSeparator(tr("Battery"));
    table->addParamRow(kelb->mcConfig(), QStringLiteral("l_in_current_max"));
    table->addParamRow(kelb->mcConfig(), QStringLiteral("l_in_current_min"));
    auto *warning = new QLabel(QStringLiteral("<font color=\"red\">%1</font>%2")
                                   .arg(tr("WARNING: "),
                                        tr("Using too high current settings can damage the motor, the Kelb and/or "
                                           "the battery. Make sure to read the specifications of your system if you "
                                           "are not sure about how to configure the current limits.")),
                               this);
    warning->setWordWrap(true);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(table);
    layout->addWidget(warning);
}

bool MotorCurrentsPage::validatePage()
{
    if (!ConfigWriteCheck::confirm(this, *mKelb->mcConfig())) {
        return false;
    }
    mKelb->commands()->setMcconf(true);
    const auto answer = AskUser::current()->question(
        this, AskUser::Icon::Information, tr("Configure Battery Cutoff"),
        tr("Would you like to configure a soft battery cutoff voltage to prevent the battery from "
           "over-discharging?<br><br>If you are using a power supply instead of a battery you can skip this step."),
        AskUser::Yes | AskUser::No, AskUser::Yes, Qt::RichText);
    mBatteryWanted = answer == AskUser::Yes;
    return true;
}

void MotorCurrentsPage::showEvent(QShowEvent *event)
{
    if (!mNoticeShown) {
        mNoticeShown = true;
        AskUser::current()->warning(
            this, tr("Important Notice"),
            tr("You are about to configure the current limits. Keep in mind that using too high current settings can "
               "damage the motor, the Kelb and/or the battery. Make sure to read the specifications of your system "
               "if you are not sure about how to configure the current limits."));
    }
    QWizardPage::showEvent(event);
}
