#pragma once

#include <QtWidgets/QWizardPage>

class BoardSession;
class ParamTable;

// Sets the Ppm input up for riding: a working control type and the
// settings shared over the CAN bus.
class AppPpmPage : public QWizardPage
{
    Q_OBJECT

public:
    explicit AppPpmPage(BoardSession *kelb, QWidget *parent = nullptr);

    void initializePage() override;
    bool validatePage() override;
    int nextId() const override { return 10; }

    ParamTable *table() const { return mTable; }

private:
    BoardSession *mKelb;
    ParamTable *mTable;
};
