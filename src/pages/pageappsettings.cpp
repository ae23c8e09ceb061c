/*
 * Shows the app section's description in a text browser above a button that starts the input setup
 * wizard. The description is rendered from the session's info configuration whenever a session is
 * set or reloadParams is called.
 */
#include "pageappsettings.h"

#include "boardsession.h"
#include "descriptionpictures.h"
#include "ktextbrowser.h"
#include "pagelayout.h"
#include "themecolors.h"

#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QPushButton>

PageAppSettings::PageAppSettings(QWidget *parent)
    : QWidget(parent)
{
    QVBoxLayout *layout = PageLayout::pageLayout(this);
    mTextEdit = new KTextBrowser(this);
    mTextEdit->setObjectName(QStringLiteral("textEdit"));
    layout->addWidget(mTextEdit);
    auto *wizard = new QPushButton(tr("Input Setup Wizard"), this);
    wizard->setObjectName(QStringLiteral("appWizardButton"));
    wizard->setIcon(ThemeColors::getIcon(QStringLiteral("icons/Wizard-96.png")));
    layout->addWidget(wizard);
    // The slot's name also fits Qt's connection by name, but connectSlotsByName is not called
    // here. Adding that call would run the slot twice for each click.
    connect(wizard, &QPushButton::clicked, this, &PageAppSettings::on_appWizardButton_clicked);
}

void PageAppSettings::setKelb(BoardSession *kelb)
{
    mKelb = kelb;
    if (mKelb) {
        reloadParams();
    }
}

void PageAppSettings::reloadParams()
{
    if (!mKelb) {
        return;
    }
    DescriptionPictures::render(mTextEdit, mKelb->infoConfig(), QStringLiteral("app_setting_description"),
                                {QStringLiteral("app_up"), QStringLiteral("app_default"), QStringLiteral("app_down"),
                                 QStringLiteral("Upload-96"), QStringLiteral("Data Backup-96"),
                                 QStringLiteral("Help-96")},
                                tr("App Setting Description not found."));
}

void PageAppSettings::on_appWizardButton_clicked()
{
    if (!mKelb) {
        return;
    }
    // The launcher holds an app entry only after setSetupWizards has supplied one. Until then a
    // click leads to a message through the session; without a session a click does nothing, even
    // with a wizard set.
    if (mWizards.app) {
        mWizards.app(this);
    } else {
        mKelb->emitMessageDialog(tr("Setup Wizard"), tr("The input setup wizard is not part of this window."), false,
                                 false);
    }
}
