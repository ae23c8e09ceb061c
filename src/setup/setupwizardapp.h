#pragma once

#include <QtWidgets/QWizard>

class AspectImgLabel;
class KelbInterface;

// Leads the user through choosing the input that controls a controller (PPM,
// ADC, wired nunchuk or NRF remote), the controller on the CAN bus it is
// wired to, and that controller's app configuration for it. The controller
// chosen stays the one the tool talks to after the wizard.
class SetupWizardApp : public QWizard
{
    Q_OBJECT

public:
    explicit SetupWizardApp(KelbInterface *kelb, QWidget *parent = nullptr);

    AspectImgLabel *sideImage() const { return mSideImage; }

public slots:
    // Closing while a page waits for the board hides the wizard at once and
    // ends it when the wait is over.
    void done(int result) override;

private slots:
    void idChanged(int id);
    void ended();

private:
    KelbInterface *mKelb;
    AspectImgLabel *mSideImage;
};
