/*
 * Registers the app configuration pages under ids 0 to 10 and frames them with the shared wizard
 * look. A request to close passes through done(), which may put it off while a page is waiting.
 * The accepted and rejected signals, and with them ended(), follow only once QWizard::done() has
 * run.
 */
#include "setupwizardapp.h"

#include "appadcmappage.h"
#include "appadcpage.h"
#include "appconclusionpage.h"
#include "appconnectionpage.h"
#include "appfirmwarepage.h"
#include "appgeneralpage.h"
#include "appintropage.h"
#include "appmultipage.h"
#include "appnunchukpage.h"
#include "appppmmappage.h"
#include "appppmpage.h"
#include "aspectimglabel.h"
#include "commands.h"
#include "kelbinterface.h"
#include "wizardbusy.h"
#include "wizardframe.h"

SetupWizardApp::SetupWizardApp(KelbInterface *kelb, QWidget *parent)
    : QWizard(parent)
    , mKelb(kelb)
{
    // Comes before the pages are built, so CAN forwarding is already off when their constructors
    // run.
    kelb->commands()->setSendCan(false, -1);

    setPage(0, new AppIntroPage(kelb));
    setPage(1, new AppConnectionPage(kelb));
    setPage(2, new AppFirmwarePage(kelb));
    setPage(3, new AppMultiPage(kelb));
    setPage(4, new AppGeneralPage(kelb));
    setPage(5, new AppNunchukPage(kelb));
    setPage(6, new AppPpmMapPage(kelb));
    setPage(7, new AppPpmPage(kelb));
    setPage(8, new AppAdcMapPage(kelb));
    setPage(9, new AppAdcPage(kelb));
    setPage(10, new AppConclusionPage(kelb));
    setStartId(0);
    mSideImage = WizardFrame::setUp(this, tr("App Setup Wizard"));

    connect(this, &QWizard::currentIdChanged, this, &SetupWizardApp::idChanged);
    connect(this, &QDialog::rejected, this, &SetupWizardApp::ended);
    connect(this, &QDialog::accepted, this, &SetupWizardApp::ended);
}

void SetupWizardApp::idChanged(int id)
{
    // These are the first and last ids registered in the constructor; a page added at the end
    // moves the 10.
    WizardFrame::showSide(this, mSideImage, id == 0 || id == 10);
}

void SetupWizardApp::done(int result)
{
    // When the ending is put off, WizardBusy later calls done() again through the event queue, and
    // that call reaches the base class if no wait is running by then.
    if (!WizardBusy::deferDone(this, result)) {
        QWizard::done(result);
    }
}

void SetupWizardApp::ended()
{
    // Reached on cancel as well as on Finish, so the app configuration is requested again either
    // way.
    mKelb->commands()->getAppConf();
}
