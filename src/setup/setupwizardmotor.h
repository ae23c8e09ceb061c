#pragma once

#include <QtWidgets/QDialog>

class KelbInterface;

// Stands in for the wizard until the setup windows land: running it says
// that the wizard is not part of this build and ends at once, rejected.
class SetupWizardMotor : public QDialog
{
    Q_OBJECT

public:
    SetupWizardMotor(KelbInterface *kelb, QWidget *parent = nullptr);

    int exec() override;

private:
    KelbInterface *mKelb;
};
