#include "motorfirmwarepage.h"

#include "commands.h"
#include "kelbinterface.h"
#include "pagefirmware.h"

#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QWizard>

MotorFirmwarePage::MotorFirmwarePage(KelbInterface *kelb, QWidget *parent)
    : QWizardPage(parent)
    , mKelb(kelb)
{
    setTitle(tr("Update Firmware"));
    setSubTitle(tr("You need to update the firmware on the Kelb in order to use it with this version of Fernwick "
                   "Tool."));
    auto *firmware = new PageFirmware(this);
    firmware->setKelb(kelb);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(firmware);
    connect(kelb, &BoardSession::portConnectedChanged, this, &QWizardPage::completeChanged);
}

void MotorFirmwarePage::initializePage()
{
    mKelb->commands()->getFwVersion();
}

bool MotorFirmwarePage::validatePage()
{
    wizard()->back();
    return false;
}

bool MotorFirmwarePage::isComplete() const
{
    return !mKelb->isPortConnected();
}
