/*
 * Shows a closing message in a word-wrapped label; the text is set each time the page is
 * initialized, and the session argument is not used.
 */
#include "appconclusionpage.h"

#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QLabel>

AppConclusionPage::AppConclusionPage(BoardSession *, QWidget *parent)
    : QWizardPage(parent)
    , mLabel(new QLabel(this))
{
    setTitle(tr("Conclusion"));
    mLabel->setWordWrap(true);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(mLabel);
}

void AppConclusionPage::initializePage()
{
    mLabel->setText(tr("You have finished the app setup. At this point everything should be ready to run."));
}
