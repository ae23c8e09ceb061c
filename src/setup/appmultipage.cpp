#include "appmultipage.h"

#include "commands.h"
#include "configparams.h"
#include "kelbinterface.h"
#include "signalwait.h"
#include "themecolors.h"
#include "wizardbusy.h"

#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QListWidget>

namespace {

constexpr int kMultiFwReadMs = 4000;
constexpr int kMultiAppConfWaitMs = 2000;

}

AppMultiPage::AppMultiPage(KelbInterface *kelb, QWidget *parent)
    : QWizardPage(parent)
    , mKelb(kelb)
    , mList(new QListWidget(this))
{
    setTitle(tr("Multiple Kelbs"));
    setSubTitle(tr("Found multiple Kelbs on the CAN-bus, choose which one the input is connected to."));
    mList->setObjectName(QStringLiteral("canList"));
    mList->setIconSize(QSize(50, 50));
    mList->setWordWrap(true);
    mList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(mList);
    registerField(QStringLiteral("CanFwd"), this, "canFwd", SIGNAL(canFwdChanged()));
    connect(mList, &QListWidget::currentRowChanged, this, &AppMultiPage::canFwdChanged);
}

void AppMultiPage::initializePage()
{
    mList->clear();
    const WizardBusy busy(wizard());

    // The connected board is read with forwarding off whatever was chosen
    // before, so a second visit does not list a CAN node as this Kelb.
    FW_RX_PARAMS params;
    mKelb->fwVersionBlockingCan(&params, -1, kMultiFwReadMs);
    if (params.hwType == HW_TYPE_KELB) {
        auto *item = new QListWidgetItem(
            ThemeColors::getIcon(QStringLiteral("icons/Connected-96.png")),
            tr("This Kelb (ID: %1)").arg(mKelb->appConfig()->getParamInt(QStringLiteral("controller_id"))));
        item->setData(Qt::UserRole, -1);
        mList->addItem(item);
    }

    Commands *commands = mKelb->commands();
    const bool savedFwd = commands->getSendCan();
    const int savedId = commands->getCanSendId();
    mKelb->ignoreCanChange(true);
    for (int id : mKelb->getCanDevsLast()) {
        if (!wizard()->isVisible()) {
            break;
        }
        FW_RX_PARAMS node;
        mKelb->fwVersionBlockingCan(&node, id, kMultiFwReadMs);
        if (node.hwType == HW_TYPE_KELB) {
            auto *item = new QListWidgetItem(ThemeColors::getIcon(QStringLiteral("icons/can_off.png")),
                                             tr("Kelb with ID: %1").arg(id));
            item->setData(Qt::UserRole, id);
            mList->addItem(item);
        }
    }
    mList->setCurrentRow(0);
    commands->setSendCan(savedFwd, savedId);
    mKelb->ignoreCanChange(false);
}

bool AppMultiPage::validatePage()
{
    const WizardBusy busy(wizard());
    const int fwd = field(QStringLiteral("CanFwd")).toInt();
    Commands *commands = mKelb->commands();
    if (fwd < 0) {
        commands->setSendCan(false, -1);
    } else {
        commands->setSendCan(true, fwd);
    }
    SignalWait::wait(mKelb->appConfig(), &ConfigParams::updated, kMultiAppConfWaitMs,
                     [commands]() { commands->getAppConf(); });
    return true;
}

int AppMultiPage::canFwd() const
{
    const QListWidgetItem *item = mList->currentItem();
    return item ? item->data(Qt::UserRole).toInt() : 0;
}
