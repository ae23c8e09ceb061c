#pragma once

#include <QtWidgets/QWizardPage>

class BoardSession;
class ParamTable;

// Detects the hall table for field-oriented control.
class MotorFocHallPage : public QWizardPage
{
    Q_OBJECT

public:
    explicit MotorFocHallPage(BoardSession *kelb, QWidget *parent = nullptr);

    bool validatePage() override;
    int nextId() const override { return 11; }

    ParamTable *table() const { return mTable; }

private:
    BoardSession *mKelb;
    ParamTable *mTable;
};
