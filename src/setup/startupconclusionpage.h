#pragma once

#include <QtWidgets/QWizardPage>

class BoardSession;

// The closing text; Finish here records the introduction as done.
class StartupConclusionPage : public QWizardPage
{
    Q_OBJECT

public:
    explicit StartupConclusionPage(BoardSession *kelb, QWidget *parent = nullptr);

    int nextId() const override { return -1; }
    bool validatePage() override;
};
