#pragma once

#include <QtWidgets/QWizard>

class AspectImgLabel;
class BoardSession;

// The introduction the desktop window shows before the tool can be used: a
// welcome, the usage and warranty texts to accept, and a closing text. It
// keeps "intro_done" false from construction until Finish.
class StartupWizard : public QWizard
{
    Q_OBJECT

public:
    explicit StartupWizard(BoardSession *kelb, QWidget *parent = nullptr);

    AspectImgLabel *sideImage() const { return mSideImage; }

private slots:
    void idChanged(int id);

private:
    AspectImgLabel *mSideImage;
};
