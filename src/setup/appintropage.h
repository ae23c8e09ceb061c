#pragma once

#include <QtWidgets/QWizardPage>

class KelbInterface;

// The input wizard's first page. Next connects when there is no link, and
// otherwise scans the CAN bus and, once the user agreed, resets the input
// settings of every controller found.
class AppIntroPage : public QWizardPage
{
    Q_OBJECT

public:
    explicit AppIntroPage(KelbInterface *kelb, QWidget *parent = nullptr);

    bool validatePage() override;
    int nextId() const override;

private:
    KelbInterface *mKelb;
    bool mResetOk = false;
};
