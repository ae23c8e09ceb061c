/*
 * Runs four pages in a fixed line, 0 to 3, and keeps its progress in the settings rather than in a
 * member. The constructor clears "intro_done" and the conclusion page sets it.
 */
#include "startupwizard.h"

#include "aspectimglabel.h"
#include "startupconclusionpage.h"
#include "startupintropage.h"
#include "startupusagepage.h"
#include "startupwarrantypage.h"
#include "wizardframe.h"

#include <QtCore/QSettings>

StartupWizard::StartupWizard(BoardSession *kelb, QWidget *parent)
    : QWizard(parent)
{
    // Cleared on construction, so a wizard that is cancelled leaves the introduction marked as not
    // done.
    QSettings().setValue(QStringLiteral("intro_done"), false);

    setPage(0, new StartupIntroPage(kelb));
    setPage(1, new StartupUsagePage(kelb));
    setPage(2, new StartupWarrantyPage(kelb));
    setPage(3, new StartupConclusionPage(kelb));
    setStartId(0);
    mSideImage = WizardFrame::setUp(this, tr("Fernwick Tool Introduction"));
    connect(this, &QWizard::currentIdChanged, this, &StartupWizard::idChanged);
}

QString StartupWizard::passedBy()
{
    // The %1 becomes the path of the settings file in use, so the hint fits the current platform
    // and user.
    return tr("a script passes it with introVersion=1 and intro_done=true under [General] in %1")
        .arg(QSettings().fileName());
}

void StartupWizard::idChanged(int id)
{
    WizardFrame::showSide(this, mSideImage, id == 0 || id == 3);
}
