/*
 * Shows the general pas parameters of the session's app configuration in one table: the
 * constructor creates the table, and setKelb stores the session and has reloadParams fill it.
 */
#include "pageapppas.h"

#include "boardsession.h"
#include "pagelayout.h"
#include "paramtable.h"

#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QTabWidget>

PageAppPas::PageAppPas(QWidget *parent)
    : QWidget(parent)
{
    QFont f = font();
    f.setFamily(QStringLiteral("Roboto"));
    setFont(f);
    QVBoxLayout *layout = PageLayout::pageLayout(this);
    QTabWidget *tabs = PageLayout::tabs(this, layout);
    mGeneralTab = PageLayout::tableTab(tabs, "tab", tr("General"), "generalTab");
}

void PageAppPas::setKelb(BoardSession *kelb)
{
    mKelb = kelb;
    // A null session is stored as well; the table is then left as it stands.
    if (mKelb) {
        reloadParams();
    }
}

void PageAppPas::reloadParams()
{
    if (mKelb) {
        PageLayout::reload(mKelb->appConfig(), {{mGeneralTab, QStringLiteral("pas"), QStringLiteral("general")}});
    }
}
