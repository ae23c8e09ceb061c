#pragma once

#include <QtWidgets/QWizardPage>

class BoardSession;
class ParamTable;

// Chooses the motor type; the first showing offers the board's default
// configuration as the starting point.
class MotorTypePage : public QWizardPage
{
    Q_OBJECT

public:
    explicit MotorTypePage(BoardSession *kelb, QWidget *parent = nullptr);

    bool validatePage() override;
    int nextId() const override { return 4; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    BoardSession *mKelb;
    bool mDefaultAsked = false;
};
