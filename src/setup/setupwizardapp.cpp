#include "setupwizardapp.h"

#include "boardsession.h"

SetupWizardApp::SetupWizardApp(BoardSession *kelb, QWidget *parent)
    : QDialog(parent)
    , mKelb(kelb)
{
    setWindowTitle(tr("Setup Wizard"));
}

int SetupWizardApp::exec()
{
    if (mKelb) {
        mKelb->emitMessageDialog(windowTitle(), tr("The input setup wizard is not part of this build."), false, false);
    }
    return QDialog::Rejected;
}
