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

    // What a script puts in the settings file so that the introduction is
    // not shown: the window waits for it otherwise, and a capture ends.
    static QString passedBy();

private slots:
    void idChanged(int id);

private:
    AspectImgLabel *mSideImage;
};
