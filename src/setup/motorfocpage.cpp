#include "motorfocpage.h"

#include "askuser.h"
#include "boardsession.h"
#include "commands.h"
#include "configwritecheck.h"
#include "detectfoc.h"
#include "paramtable.h"

#include <QtWidgets/QBoxLayout>

MotorFocPage::MotorFocPage(BoardSession *kelb, QWidget *parent)
    : QWizardPage(parent)
    , mKelb(kelb)
    , mTable(new ParamTable(this))
    , mDetect(new DetectFoc(this))
{
    setTitle(tr("FOC Settings"));
    setSubTitle(tr("Run detection and get the required parameters for FOC."));
    for (const char *name : {"foc_motor_r", "foc_motor_l", "foc_motor_flux_linkage", "foc_current_kp", "foc_current_ki",
                             "foc_observer_gain"}) {
        mTable->addParamRow(kelb->mcConfig(), QString::fromLatin1(name));
    }
    mDetect->setKelb(kelb);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(mTable);
    layout->addWidget(mDetect);
}

bool MotorFocPage::validatePage()
{
    if (!mDetect->resultApplied()) {
        const bool valid = mDetect->valuesValid();
        const QString question = valid ? tr("You have not applied the detection result. Would you like to continue "
                                            "with the wizard without using the detected values?")
                                       : tr("You have not finished the detection. Would you like to continue with "
                                            "the wizard anyway?");
        const QString advice = valid ? tr("Using the wrong motor parameters will most likely damage your Kelb and/or "
                                          "motor. Answering <b>No</b> and applying the detection result is "
                                          "recommended.")
                                     : tr("Using the wrong motor parameters will most likely damage your Kelb and/or "
                                          "motor. Answering <b>No</b> and finishing the detection is recommended.");
        const auto answer = AskUser::current()->question(
            this, AskUser::Icon::Warning, tr("Continue Without Detection Result?"),
            question + QStringLiteral("<br><br><font color=\"red\">%1</font>").arg(tr("WARNING: ")) + advice,
            AskUser::Yes | AskUser::No, AskUser::No, Qt::RichText);
        if (answer != AskUser::Yes) {
            return false;
        }
    }
    if (!ConfigWriteCheck::confirm(this, *mKelb->mcConfig())) {
        return false;
    }
    mKelb->commands()->setMcconf(true);
    return true;
}

int MotorFocPage::nextId() const
{
    const int sensor = field(QStringLiteral("SensorMode")).toInt();
    if (sensor == 1) {
        return 10;
    }
    if (sensor >= 2 && sensor <= 7) {
        return 9;
    }
    return 11;
}
