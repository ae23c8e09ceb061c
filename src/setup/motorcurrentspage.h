#pragma once

#include <QtWidgets/QWizardPage>

class BoardSession;

// The motor and battery current limits; Next asks whether the battery
// cut-off voltages come next.
class MotorCurrentsPage : public QWizardPage
{
    Q_OBJECT

public:
    explicit MotorCurrentsPage(BoardSession *kelb, QWidget *parent = nullptr);

    bool validatePage() override;
    int nextId() const override { return mBatteryWanted ? 5 : 6; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    BoardSession *mKelb;
    bool mNoticeShown = false;
    bool mBatteryWanted = true;
};
