/*
 * Shows the closing text without frame or subtitle and stores the finished state in the settings
 * when the page is validated.
 */
#include "startupconclusionpage.h"

#include "ktextbrowser.h"
#include "startuptext.h"

#include <QtCore/QSettings>
#include <QtWidgets/QBoxLayout>

StartupConclusionPage::StartupConclusionPage(BoardSession *kelb, QWidget *parent)
    : QWizardPage(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(StartupText::show(kelb, QStringLiteral("wizard_startup_conclusion"), this, false, false));
}

bool StartupConclusionPage::validatePage()
{
    // QWizard validates the last page on Finish but not on Cancel, so cancelling leaves the stored
    // value alone.
    QSettings().setValue(QStringLiteral("intro_done"), true);
    return true;
}
