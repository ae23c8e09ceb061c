#include "pagegpd.h"

#include "boardsession.h"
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
    if (mKelb) {
        PageLayout::reload(mKelb->mcConfig(), {{mParamTab, QStringLiteral("gpd"), QStringLiteral("general")}});
    }
}
