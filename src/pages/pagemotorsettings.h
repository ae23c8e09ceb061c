#pragma once

#include <QtWidgets/QWidget>

class KelbInterface;
class KTextBrowser;

// Heads the motor configuration pages: the section's description with the
// theme's button pictures, and the motor setup wizard's button.
class PageMotorSettings : public QWidget
{
    Q_OBJECT

public:
    explicit PageMotorSettings(QWidget *parent = nullptr);

    void setKelb(KelbInterface *kelb);
    void reloadParams();

signals:
    void startFocWizard();

private slots:
    void on_motorSetupWizardButton_clicked();

private:
    KelbInterface *mKelb = nullptr;
    KTextBrowser *mTextEdit;
};
