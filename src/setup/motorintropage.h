#pragma once

#include <QtWidgets/QWizardPage>

class KelbInterface;

// The motor wizard's first page; Next offers to connect when there is no link.
class MotorIntroPage : public QWizardPage
{
    Q_OBJECT

public:
    explicit MotorIntroPage(KelbInterface *kelb, QWidget *parent = nullptr);

    bool validatePage() override;
    int nextId() const override;

private:
    KelbInterface *mKelb;
};
