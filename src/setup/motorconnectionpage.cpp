#include "motorconnectionpage.h"

#include "commands.h"
#include "kelbinterface.h"
#include "pageconnection.h"

#include <QtWidgets/QBoxLayout>

MotorConnectionPage::MotorConnectionPage(KelbInterface *kelb, QWidget *parent)
    : QWizardPage(parent)
    , mKelb(kelb)
{
    setTitle(tr("Connect Kelb"));
    setSubTitle(tr("The Kelb has to be connected in order to use this wizard. Please connect using one of the "
                   "available interfaces."));
    auto *connection = new PageConnection(this);
    connection->setKelb(kelb);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(connection);
    connect(kelb, &BoardSession::fwRxChanged, this, &QWizardPage::completeChanged);
}

bool MotorConnectionPage::isComplete() const
{
    return mKelb->fwRx();
}

int MotorConnectionPage::nextId() const
{
    return mKelb->commands()->isLimitedMode() ? 2 : 3;
}
