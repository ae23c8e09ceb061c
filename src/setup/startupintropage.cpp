/*
 * Shows the welcome text, leaving the title and the document to StartupText and adding no subtitle
 * or frame.
 */
#include "startupintropage.h"

#include "ktextbrowser.h"
#include "startuptext.h"

#include <QtWidgets/QBoxLayout>

StartupIntroPage::StartupIntroPage(BoardSession *kelb, QWidget *parent)
    : QWizardPage(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(StartupText::show(kelb, QStringLiteral("wizard_startup_intro"), this, false, false));
}
