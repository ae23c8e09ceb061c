/*
 * Keeps a count of running waits and a postponed result as dynamic properties on the wizard, so
 * separate WizardBusy objects share them. deferDone() stores the result while the count is above
 * zero, and the destructor that brings it to zero replays it.
 */
#include "wizardbusy.h"

#include <QtCore/QMetaObject>
#include <QtCore/QVariant>
#include <QtWidgets/QWizard>

namespace {

const char *const kWizardBusyCount = "fwWizardBusy";
const char *const kWizardPendingDone = "fwWizardPendingDone";

}

WizardBusy::WizardBusy(QWizard *wizard)
    : mWizard(wizard)
{
    if (mWizard) {
        // An unset property reads as 0. Two nested waits count 1, then 2, and only the outer one's
        // end brings it back to 0.
        mWizard->setProperty(kWizardBusyCount, mWizard->property(kWizardBusyCount).toInt() + 1);
    }
}

WizardBusy::~WizardBusy()
{
    // The QPointer turns null if the wizard was deleted during the wait.
    if (!mWizard) {
        return;
    }
    const int left = mWizard->property(kWizardBusyCount).toInt() - 1;
    mWizard->setProperty(kWizardBusyCount, left);
    const QVariant pending = mWizard->property(kWizardPendingDone);
    if (left <= 0 && pending.isValid()) {
        // Cleared before the call is queued, so a later wait does not end the wizard a second
        // time.
        mWizard->setProperty(kWizardPendingDone, QVariant());
        // After the page's code has returned to the wizard.
        QMetaObject::invokeMethod(mWizard, "done", Qt::QueuedConnection, Q_ARG(int, pending.toInt()));
    }
}

bool WizardBusy::isBusy(const QWizard *wizard)
{
    return wizard && wizard->property(kWizardBusyCount).toInt() > 0;
}

bool WizardBusy::deferDone(QWizard *wizard, int result)
{
    if (!isBusy(wizard)) {
        return false;
    }
    // A second request during the same wait replaces the first, so the last result counts.
    wizard->setProperty(kWizardPendingDone, result);
    wizard->hide();
    return true;
}
