#pragma once

#include <QtCore/QPointer>

class QWizard;

// Marks a wizard busy while one of its pages waits for the board in a nested
// event loop. A wizard closed meanwhile only hides (the page sees that and
// stops); it ends once the last wait is over, so it never resets or goes
// away under a page that is still running.
class WizardBusy
{
public:
    explicit WizardBusy(QWizard *wizard);
    ~WizardBusy();
    WizardBusy(const WizardBusy &) = delete;
    WizardBusy &operator=(const WizardBusy &) = delete;

    static bool isBusy(const QWizard *wizard);
    // Called from the wizard's done(): true when the ending was put off.
    static bool deferDone(QWizard *wizard, int result);

private:
    QPointer<QWizard> mWizard;
};
