#include "motorconclusionpage.h"

#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QLabel>

MotorConclusionPage::MotorConclusionPage(BoardSession *, QWidget *parent)
    : QWizardPage(parent)
{
    setTitle(tr("Conclusion"));
    auto *label = new QLabel(tr("You have finished the motor setup for the Kelb®. The next step is to run the app "
                                "setup to configure what type of interface to use with your Kelb."),
                             this);
    label->setWordWrap(true);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(label);
}
