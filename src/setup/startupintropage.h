#pragma once

#include <QtWidgets/QWizardPage>

class BoardSession;

// The welcome text that opens the introduction.
class StartupIntroPage : public QWizardPage
{
    Q_OBJECT

public:
    explicit StartupIntroPage(BoardSession *kelb, QWidget *parent = nullptr);

    int nextId() const override { return 1; }
};
