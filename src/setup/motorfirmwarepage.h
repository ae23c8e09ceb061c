#pragma once

#include <QtWidgets/QWizardPage>

class KelbInterface;

// Updates firmware the tool can only update. Next comes once the board has
// dropped the link (as it does when it restarts) and goes back to connect.
class MotorFirmwarePage : public QWizardPage
{
    Q_OBJECT

public:
    explicit MotorFirmwarePage(KelbInterface *kelb, QWidget *parent = nullptr);

    void initializePage() override;
    bool validatePage() override;
    bool isComplete() const override;
    int nextId() const override { return 3; }

private:
    KelbInterface *mKelb;
};
