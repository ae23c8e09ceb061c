/*
 * Stacks the radio settings table above the remote pairing widget and hands both the board
 * session, which is needed before settings can be loaded.
 */
#include "pageappnrf.h"

#include "boardsession.h"
#include "nrfpair.h"
#include "pagelayout.h"
#include "paramtable.h"

#include <QtWidgets/QBoxLayout>

PageAppNrf::PageAppNrf(QWidget *parent)
    : QWidget(parent)
{
    // Starts from the current font, so only the family changes and the size stays.
    QFont f = font();
    f.setFamily(QStringLiteral("Roboto"));
    setFont(f);
    QVBoxLayout *layout = PageLayout::pageLayout(this);
    mGeneralTab = PageLayout::table(this, "generalTab");
    layout->addWidget(mGeneralTab);
    mNrfPair = new NrfPair(this);
    mNrfPair->setObjectName(QStringLiteral("nrfPair"));
    layout->addWidget(mNrfPair);
}

void PageAppNrf::setKelb(BoardSession *kelb)
{
    mKelb = kelb;
    if (mKelb) {
        mNrfPair->setKelb(mKelb);
        reloadParams();
    }
}

void PageAppNrf::reloadParams()
{
    // Does nothing until a session is set.
    if (mKelb) {
        PageLayout::reload(mKelb->appConfig(), {{mGeneralTab, QStringLiteral("nrf"), QStringLiteral("general")}});
    }
}
