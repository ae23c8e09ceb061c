#pragma once

#include <QtWidgets/QWizardPage>

class BoardSession;

// The motor wizard's last page; finishing writes nothing.
class MotorConclusionPage : public QWizardPage
{
    Q_OBJECT

public:
    explicit MotorConclusionPage(BoardSession *kelb, QWidget *parent = nullptr);

    int nextId() const override { return -1; }
};
