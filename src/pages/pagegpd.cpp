#include "pagegpd.h"

#include "boardsession.h"
#include "configparams.h"
#include "pagelayout.h"
#include "paramtable.h"

#include <QtWidgets/QBoxLayout>

PageGPD::PageGPD(QWidget *parent)
    : QWidget(parent)
{
    QVBoxLayout *layout = PageLayout::pageLayout(this, false);
    mParamTab = PageLayout::table(this, "paramTab");
    layout->addWidget(mParamTab);
}

void PageGPD::setKelb(BoardSession *kelb)
{
    mKelb = kelb;
    if (mKelb) {
        reloadParams();
    }
}

void PageGPD::reloadParams()
{
    if (!mKelb) {
        return;
    }
    // Newer definitions hold no GPD settings: the page stays empty then,
    // which is no fault worth a warning on every start.
    ConfigParams *config = mKelb->mcConfig();
    if (!config->getParamGroups().contains(QStringLiteral("gpd"), Qt::CaseInsensitive)) {
        mParamTab->clearParams();
        return;
    }
    PageLayout::reload(config, {{mParamTab, QStringLiteral("gpd"), QStringLiteral("general")}});
}
