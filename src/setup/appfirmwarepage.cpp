/*
 * Shows a fixed notice that the firmware is too old, for the connected board or one on its CAN
 * bus. It reads nothing from the session, and its label belongs to the page.
 */
#include "appfirmwarepage.h"

#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QLabel>

AppFirmwarePage::AppFirmwarePage(BoardSession *, QWidget *parent)
    : QWizardPage(parent)
{
    setTitle(tr("Update Firmware"));
    setSubTitle(tr("You need to update the firmware on the Kelb in order to use it with this version of Fernwick "
                   "Tool."));
    auto *label = new QLabel(tr("Your Kelb (or one of the Kelbs on the CAN-bus) has old firmware, and needs to be "
                                "updated. After that, the motor configuration has to be done again."),
                             this);
    label->setWordWrap(true);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(label);
}
