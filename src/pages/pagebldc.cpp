/*
 * Lays out four parameter tabs above the detection tool and fills them from the session's motor
 * configuration. The constructor records which table shows which subgroup of bldc, and
 * reloadParams hands that list over unchanged, so setKelb only has to pass the session on and
 * reload.
 */
#include "pagebldc.h"

#include "boardsession.h"
#include "detectbldc.h"
#include "paramtable.h"

#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QTabWidget>

PageBldc::PageBldc(QWidget *parent)
    : QWidget(parent)
{
    QVBoxLayout *layout = PageLayout::pageLayout(this);
    QTabWidget *tabs = PageLayout::tabs(this, layout);
    // The tabs take the spare height, while the tool below keeps its own height through the Fixed
    // vertical policy.
    layout->setStretchFactor(tabs, 1);
    ParamTable *generalTab = PageLayout::tableTab(tabs, "tab", tr("General"), "generalTab");
    ParamTable *sensorlessTab = PageLayout::tableTab(tabs, "tab_2", tr("Sensorless"), "sensorlessTab");
    ParamTable *sensorTab = PageLayout::tableTab(tabs, "tab_3", tr("Sensors"), "sensorTab");
    ParamTable *advancedTab = PageLayout::tableTab(tabs, "tab_5", tr("Advanced"), "advancedTab");
    mDetectBldc = new DetectBldc(this);
    mDetectBldc->setObjectName(QStringLiteral("detectBldc"));
    mDetectBldc->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    layout->addWidget(mDetectBldc);

    const QString group = QStringLiteral("bldc");
    // A new tab needs an entry here, otherwise its table is not filled by reloadParams.
    mTables = {{generalTab, group, QStringLiteral("general")},
               {sensorlessTab, group, QStringLiteral("sensorless")},
               {sensorTab, group, QStringLiteral("sensors")},
               {advancedTab, group, QStringLiteral("advanced")}};
}

void PageBldc::setKelb(BoardSession *kelb)
{
    mKelb = kelb;
    if (mKelb) {
        mDetectBldc->setKelb(mKelb);
        reloadParams();
    }
}

void PageBldc::reloadParams()
{
    if (mKelb) {
        PageLayout::reload(mKelb->mcConfig(), mTables);
    }
}
