/*
 * Shows the motor section's description with pictures, above a button for the setup wizard.
 * reloadParams renders the text from the session's info configuration, and a press of the button
 * leaves the page as a signal, so the page opens nothing itself.
 */
#include "pagemotorsettings.h"

#include "boardsession.h"
#include "descriptionpictures.h"
#include "ktextbrowser.h"
#include "pagelayout.h"
#include "themecolors.h"

#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QPushButton>

PageMotorSettings::PageMotorSettings(QWidget *parent)
    : QWidget(parent)
{
    QVBoxLayout *layout = PageLayout::pageLayout(this);
    mTextEdit = new KTextBrowser(this);
    mTextEdit->setObjectName(QStringLiteral("textEdit"));
    layout->addWidget(mTextEdit);
    auto *wizard = new QPushButton(tr("Motor Setup Wizard"), this);
    wizard->setObjectName(QStringLiteral("motorSetupWizardButton"));
    wizard->setIcon(ThemeColors::getIcon(QStringLiteral("icons/Wizard-96.png")));
    layout->addWidget(wizard);
    // Connected by hand; adding connectSlotsByName would emit the signal twice per click.
    connect(wizard, &QPushButton::clicked, this, &PageMotorSettings::on_motorSetupWizardButton_clicked);
}

// A null session is stored, but the text shown before stays.
void PageMotorSettings::setKelb(BoardSession *kelb)
{
    mKelb = kelb;
    if (mKelb) {
        reloadParams();
    }
}

void PageMotorSettings::reloadParams()
{
    if (!mKelb) {
        return;
    }
    DescriptionPictures::render(mTextEdit, mKelb->infoConfig(), QStringLiteral("motor_setting_description"),
                                {QStringLiteral("motor_up"), QStringLiteral("motor_default"),
                                 QStringLiteral("motor_down"), QStringLiteral("Upload-96"),
                                 QStringLiteral("Data Backup-96"), QStringLiteral("Help-96")},
                                tr("Motor Setting Description not found."));
}

// Only passes the click on; whoever is connected to startFocWizard decides what happens.
void PageMotorSettings::on_motorSetupWizardButton_clicked()
{
    emit startFocWizard();
}
