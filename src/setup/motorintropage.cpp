#include "motorintropage.h"

#include "askuser.h"
#include "autoconnectdialog.h"
#include "commands.h"
#include "kelbinterface.h"

#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QLabel>

MotorIntroPage::MotorIntroPage(KelbInterface *kelb, QWidget *parent)
    : QWizardPage(parent)
    , mKelb(kelb)
{
    setTitle(tr("Kelb® Motor Setup Wizard"));
    auto *label = new QLabel(
        tr("This wizard will guide you through the motor setup of the Kelb® step by step. Notice that only the "
           "required options for getting the motor running are shown. For tweaking the advanced settings, the "
           "configuration pages have to be entered after finishing this wizard.<br><br>To get more information about "
           "the parameters and tools in the wizard, click on the questionmark next to them.<br><br>After finishing "
           "the motor setup, you can use the input setup wizard to configure the apps for input to the Kelb."),
        this);
    label->setWordWrap(true);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(label);
}

bool MotorIntroPage::validatePage()
{
    if (mKelb->isPortConnected()) {
        return true;
    }
    const auto answer = AskUser::current()->question(
        this, AskUser::Icon::Information, tr("Connection"),
        tr("You are not connected to the Kelb. Would you like to try to automatically connect?<br><br><i>Notice that "
           "the USB cable must be plugged in and that the Kelb must be powered for the connection to work.</i>"),
        AskUser::Yes | AskUser::No, AskUser::Yes, Qt::RichText);
    if (answer == AskUser::Yes) {
        KelbInterface *kelb = mKelb;
        AutoconnectDialog::autoconnectWithProgressDialog(
            mKelb, [kelb]() { return kelb->autoconnect(); }, this);
        return false;
    }
    return true;
}

int MotorIntroPage::nextId() const
{
    if (!mKelb->isPortConnected()) {
        return 1;
    }
    return mKelb->commands()->isLimitedMode() ? 2 : 3;
}
