/*
 * Registers the motor setup pages under ids 0 to 11 and shows the side picture on the two
 * outermost ones. The wizard holds no settings itself: each page gets the same board interface,
 * and the pages choose their successors.
 */
#include "setupwizardmotor.h"

#include "aspectimglabel.h"
#include "kelbinterface.h"
#include "motorbldcpage.h"
#include "motorconclusionpage.h"
#include "motorconnectionpage.h"
#include "motorcurrentspage.h"
#include "motorfirmwarepage.h"
#include "motorfocencoderpage.h"
#include "motorfochallpage.h"
#include "motorfocpage.h"
#include "motorintropage.h"
#include "motorsensorspage.h"
#include "motortypepage.h"
#include "motorvoltagespage.h"
#include "wizardframe.h"

SetupWizardMotor::SetupWizardMotor(KelbInterface *kelb, QWidget *parent)
    : QWizard(parent)
{
    // The ids are also written into the pages' nextId(): MotorTypePage at 3 returns 4 and
    // MotorVoltagesPage at 5 returns 6. Renumbering here means changing those as well.
    setPage(0, new MotorIntroPage(kelb));
    setPage(1, new MotorConnectionPage(kelb));
    setPage(2, new MotorFirmwarePage(kelb));
    setPage(3, new MotorTypePage(kelb));
    setPage(4, new MotorCurrentsPage(kelb));
    setPage(5, new MotorVoltagesPage(kelb));
    setPage(6, new MotorSensorsPage(kelb));
    setPage(7, new MotorBldcPage(kelb));
    setPage(8, new MotorFocPage(kelb));
    setPage(9, new MotorFocEncoderPage(kelb));
    setPage(10, new MotorFocHallPage(kelb));
    setPage(11, new MotorConclusionPage(kelb));
    setStartId(0);
    mSideImage = WizardFrame::setUp(this, tr("Motor Setup Wizard"));
    // Connected after setUp() because idChanged() uses mSideImage, which has no value before that.
    connect(this, &QWizard::currentIdChanged, this, &SetupWizardMotor::idChanged);
}

void SetupWizardMotor::idChanged(int id)
{
    WizardFrame::showSide(this, mSideImage, id == 0 || id == 11);
}
