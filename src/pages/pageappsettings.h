#pragma once

#include <QtWidgets/QWidget>

class KelbInterface;
class KTextBrowser;

// Heads the app configuration pages: the section's description with the
// theme's button pictures, and the input setup wizard's button.
class PageAppSettings : public QWidget
{
    Q_OBJECT

public:
    explicit PageAppSettings(QWidget *parent = nullptr);

    void setKelb(KelbInterface *kelb);
    void reloadParams();

private slots:
    void on_appWizardButton_clicked();

private:
    KelbInterface *mKelb = nullptr;
    KTextBrowser *mTextEdit;
};
