#pragma once

#include <QtWidgets/QWizardPage>

class BoardSession;

// The soft battery cut-off voltages, with the calculator that works them out.
class MotorVoltagesPage : public QWizardPage
{
    Q_OBJECT

public:
    explicit MotorVoltagesPage(BoardSession *kelb, QWidget *parent = nullptr);

    bool validatePage() override;
    int nextId() const override { return 6; }

private:
    BoardSession *mKelb;
};
