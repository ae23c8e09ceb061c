/*
 * Declares a page whose nextId of -1 tells QWizard that no page follows, so it offers Finish.
 */
#pragma once

#include <QtWidgets/QWizardPage>

class BoardSession;
class QLabel;

// The input wizard's last page.
class AppConclusionPage : public QWizardPage
{
    Q_OBJECT

public:
    explicit AppConclusionPage(BoardSession *kelb, QWidget *parent = nullptr);

    void initializePage() override;
    int nextId() const override { return -1; }

private:
    QLabel *mLabel;
};
