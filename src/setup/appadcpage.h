#pragma once

#include <QtWidgets/QWizardPage>

class BoardSession;
class ParamTable;

// Sets the Adc input up for riding: a working control type and the
// settings shared over the CAN bus.
class AppAdcPage : public QWizardPage
{
    Q_OBJECT

public:
    explicit AppAdcPage(BoardSession *kelb, QWidget *parent = nullptr);

    void initializePage() override;
    bool validatePage() override;
    int nextId() const override { return 10; }

    ParamTable *table() const { return mTable; }

private:
    BoardSession *mKelb;
    ParamTable *mTable;
};
