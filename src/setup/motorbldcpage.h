#pragma once

#include <QtWidgets/QWizardPage>

class BoardSession;
class DetectBldc;
class ParamTable;

// Detects the BLDC commutation parameters and, with hall sensors, the hall
// table.
class MotorBldcPage : public QWizardPage
{
    Q_OBJECT

public:
    explicit MotorBldcPage(BoardSession *kelb, QWidget *parent = nullptr);

    void initializePage() override;
    bool validatePage() override;
    int nextId() const override { return 11; }

    ParamTable *table() const { return mTable; }

private:
    BoardSession *mKelb;
    ParamTable *mTable;
};
