#pragma once

#include <QtWidgets/QWizardPage>

class BoardSession;
class DetectFoc;
class ParamTable;

// Detects the motor for field-oriented control; going on without an applied
// result needs the user's explicit yes.
class MotorFocPage : public QWizardPage
{
    Q_OBJECT

public:
    explicit MotorFocPage(BoardSession *kelb, QWidget *parent = nullptr);

    bool validatePage() override;
    int nextId() const override;

    ParamTable *table() const { return mTable; }
    DetectFoc *detect() const { return mDetect; }

private:
    BoardSession *mKelb;
    ParamTable *mTable;
    DetectFoc *mDetect;
};
