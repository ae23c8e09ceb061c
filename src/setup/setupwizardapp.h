#pragma once

#include <QtWidgets/QDialog>

class BoardSession;

// Stands in for the wizard until the setup windows land: running it says
// that the wizard is not part of this build and ends at once, rejected.
class SetupWizardApp : public QDialog
{
    Q_OBJECT

public:
    SetupWizardApp(BoardSession *kelb, QWidget *parent = nullptr);

    int exec() override;

private:
    BoardSession *mKelb;
};
