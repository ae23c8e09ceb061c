#pragma once

#include <QtWidgets/QWizardPage>

class BoardSession;

// The dead end for a board whose firmware this tool cannot set up.
class AppFirmwarePage : public QWizardPage
{
    Q_OBJECT

public:
    explicit AppFirmwarePage(BoardSession *kelb, QWidget *parent = nullptr);

    int nextId() const override { return -1; }
};
