#pragma once

#include <QtWidgets/QWidget>

class BoardSession;
class KTextBrowser;

// Heads the motor configuration pages: the section's description with the
// theme's button pictures, and the motor setup wizard's button.
class PageMotorSettings : public QWidget
{
    Q_OBJECT

public:
    explicit PageMotorSettings(QWidget *parent = nullptr);

    void setKelb(BoardSession *kelb);
    void reloadParams();

signals:
    void startFocWizard();

private slots:
    void on_motorSetupWizardButton_clicked();

private:
    BoardSession *mKelb = nullptr;
    KTextBrowser *mTextEdit;
};
