/*
 * Shows the motor type as one parameter row on the session's motor configuration and sends that
 * configuration to the board when the user goes on. The offer of the board's defaults comes in the
 * first show event, ahead of any edit made on the page.
 */
#include "motortypepage.h"

#include "askuser.h"
#include "boardsession.h"
#include "commands.h"
#include "configwritecheck.h"
#include "paramtable.h"

#include <QtWidgets/QBoxLayout>

MotorTypePage::MotorTypePage(BoardSession *kelb, QWidget *parent)
    : QWizardPage(parent)
    , mKelb(kelb)
{
    setTitle(tr("Choose Motor Type"));
    setSubTitle(tr("This choice will help the wizard show the relevant configuration pages."));
    auto *table = new ParamTable(this);
    table->addParamRow(kelb->mcConfig(), QStringLiteral("motor_type"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(table);
}

bool MotorTypePage::validatePage()
{
    // A false result keeps the wizard on this page, and setMcconf is not reached.
    if (!ConfigWriteCheck::confirm(this, *mKelb->mcConfig())) {
        return false;
    }
    mKelb->commands()->setMcconf(true);
    return true;
}

void MotorTypePage::showEvent(QShowEvent *event)
{
    if (!mDefaultAsked) {
        // Set before the question opens, so neither a show event arriving meanwhile nor a later
        // return to the page asks again.
        mDefaultAsked = true;
        const auto answer = AskUser::current()->question(
            this, AskUser::Icon::Information, tr("Load Default Configuration"),
            tr("Would you like to load the default configuration from the connected Kelb before proceeding with the "
               "setup?"),
            AskUser::Yes | AskUser::No, AskUser::Yes);
        if (answer == AskUser::Yes) {
            mKelb->commands()->getMcconfDefault();
        }
    }
    QWizardPage::showEvent(event);
}
