#include "pagedc.h"

#include "boardsession.h"
#include "pagelayout.h"
#include "paramtable.h"

#include <QtWidgets/QBoxLayout>

PageDc::PageDc(QWidget *parent)
    : QWidget(parent)
{
    QVBoxLayout *layout = PageLayout::pageLayout(this, true);
    mParamTab = PageLayout::table(this, "paramTab");
    layout->addWidget(mParamTab);
}

void PageDc::setKelb(BoardSession *kelb)
{
    mKelb = kelb;
    if (mKelb) {
        reloadParams();
    }
}

void PageDc::reloadParams()
{
    if (mKelb) {
        PageLayout::reload(mKelb->mcConfig(), {{mParamTab, QStringLiteral("dc"), QStringLiteral("general")}});
    }
}
