/*
 * Holds the user on the connection panel until the board's firmware record has arrived, then picks
 * the next page by what that firmware can do.
 */
#include "appconnectionpage.h"

#include "commands.h"
#include "kelbinterface.h"
#include "pageconnection.h"

#include <QtWidgets/QBoxLayout>

AppConnectionPage::AppConnectionPage(KelbInterface *kelb, QWidget *parent)
    : QWizardPage(parent)
    , mKelb(kelb)
    , mConnection(new PageConnection(this))
{
    setTitle(tr("Connect Kelb"));
    setSubTitle(tr("The Kelb has to be connected in order to use this wizard. Please connect using one of the "
                   "available interfaces."));
    mConnection->setKelb(kelb);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(mConnection);
    // QWizard asks isComplete() again when completeChanged is emitted; without this link Next
    // would keep its old state after the record arrives or is dropped.
    connect(kelb, &BoardSession::fwRxChanged, this, &QWizardPage::completeChanged);
}

bool AppConnectionPage::isComplete() const
{
    return mKelb->fwRx();
}

int AppConnectionPage::nextId() const
{
    const Commands *commands = mKelb->commands();
    // Limited mode alone does not divert the user: with 17 among the compatible commands the
    // result is still 3.
    if (commands->isLimitedMode() && !commands->getLimitedCompatibilityCommands().contains(17)) {
        return 2;
    }
    return 3;
}
