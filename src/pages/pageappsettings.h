#pragma once

#include "setupwizardlaunch.h"

#include <QtWidgets/QWidget>

class BoardSession;
class KTextBrowser;

// Heads the app configuration pages: the section's description with the
// theme's button pictures, and the input setup wizard's button.
class PageAppSettings : public QWidget
{
    Q_OBJECT

public:
    explicit PageAppSettings(QWidget *parent = nullptr);

    void setKelb(BoardSession *kelb);
    void reloadParams();
    // The input setup wizard that the wizard button opens.
    void setSetupWizards(const SetupWizardLaunch &wizards) { mWizards = wizards; }

private slots:
    void on_appWizardButton_clicked();

private:
    BoardSession *mKelb = nullptr;
    KTextBrowser *mTextEdit;
    SetupWizardLaunch mWizards;
};
