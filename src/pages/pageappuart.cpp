/*
 * Shows the general uart parameters of the app configuration in a single table without tabs, which
 * is filled when a session is set and again on each reloadParams with a session.
 */
#include "pageappuart.h"

#include "boardsession.h"
#include "pagelayout.h"
#include "paramtable.h"

#include <QtWidgets/QBoxLayout>

PageAppUart::PageAppUart(QWidget *parent)
    : QWidget(parent)
{
    QVBoxLayout *layout = PageLayout::pageLayout(this);
    mGeneralTab = PageLayout::table(this, "generalTab");
    layout->addWidget(mGeneralTab);
}

void PageAppUart::setKelb(BoardSession *kelb)
{
    mKelb = kelb;
    if (mKelb) {
        reloadParams();
    }
}

void PageAppUart::reloadParams()
{
    if (mKelb) {
        PageLayout::reload(mKelb->appConfig(), {{mGeneralTab, QStringLiteral("uart"), QStringLiteral("general")}});
    }
}
