#pragma once

#include <QtWidgets/QWizardPage>

class BoardSession;
class ParamTable;

// Detects the encoder's offset, ratio and direction for field-oriented control.
class MotorFocEncoderPage : public QWizardPage
{
    Q_OBJECT

public:
    explicit MotorFocEncoderPage(BoardSession *kelb, QWidget *parent = nullptr);

    bool validatePage() override;
    int nextId() const override { return 11; }

    ParamTable *table() const { return mTable; }

private:
    BoardSession *mKelb;
    ParamTable *mTable;
};
