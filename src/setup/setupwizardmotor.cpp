#include "setupwizardmotor.h"

#include "boardsession.h"

SetupWizardMotor::SetupWizardMotor(BoardSession *kelb, QWidget *parent)
    : QDialog(parent)
    , mKelb(kelb)
{
    setWindowTitle(tr("Setup Wizard"));
}

int SetupWizardMotor::exec()
{
    if (mKelb) {
        mKelb->emitMessageDialog(windowTitle(), tr("The motor setup wizard is not part of this build."), false, false);
    }
    return QDialog::Rejected;
}
