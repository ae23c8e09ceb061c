#pragma once

#include <QtWidgets/QWizard>

class AspectImgLabel;
class KelbInterface;

// Leads the user step by step through the motor settings needed to get a
// motor running: connection, firmware, motor type, current and battery
// limits, sensor and the detection that fits them. Each settings page writes
// the whole motor configuration when the user goes on.
class SetupWizardMotor : public QWizard
{
    Q_OBJECT

public:
    explicit SetupWizardMotor(KelbInterface *kelb, QWidget *parent = nullptr);

    AspectImgLabel *sideImage() const { return mSideImage; }

private slots:
    void idChanged(int id);

private:
    AspectImgLabel *mSideImage;
};
