/*
 * Builds nine tabs of parameter tables and adds two tools to them, a direction set-up under the
 * first table and a battery calculator under the voltage table. The constructor records which
 * configuration group and subgroup belongs to which table. setKelb then hands the session to both
 * tools and has reloadParams fill the tables from its motor configuration.
 */
#include "pagemotor.h"

#include "batterycalculator.h"
#include "boardsession.h"
#include "dirsetup.h"
#include "paramtable.h"

#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QSplitter>
#include <QtWidgets/QTabWidget>

PageMotor::PageMotor(QWidget *parent)
    : QWidget(parent)
{
    QVBoxLayout *layout = PageLayout::pageLayout(this);
    QTabWidget *tabs = PageLayout::tabs(this, layout);
    tabs->setMovable(true);

    QVBoxLayout *generalLayout = nullptr;
    ParamTable *motorTab = PageLayout::tableTab(tabs, "tab", tr("General"), "motorTab", &generalLayout);
    auto *splitter = new QSplitter(Qt::Vertical);
    splitter->setObjectName(QStringLiteral("splitter"));
    // The helper has already put the table into the tab's layout. It is taken out again so that
    // the splitter can hold it, and the layout then manages the splitter in its place.
    generalLayout->removeWidget(motorTab);
    splitter->addWidget(motorTab);
    mDirSetup = new DirSetup;
    mDirSetup->setObjectName(QStringLiteral("dirSetup"));
    splitter->addWidget(mDirSetup);
    generalLayout->addWidget(splitter);

    ParamTable *sensorsTab = PageLayout::tableTab(tabs, "tab_9", tr("Sensors"), "sensorsTab");
    ParamTable *currentTab = PageLayout::tableTab(tabs, "tab_2", tr("Current"), "currentTab");
    QVBoxLayout *voltageLayout = nullptr;
    ParamTable *voltageTab = PageLayout::tableTab(tabs, "tab_3", tr("Voltage"), "voltageTab", &voltageLayout);
    mBatteryCalc = new BatteryCalculator;
    mBatteryCalc->setObjectName(QStringLiteral("batteryCalc"));
    voltageLayout->addWidget(mBatteryCalc);
    ParamTable *rpmTab = PageLayout::tableTab(tabs, "tab_6", tr("RPM"), "rpmTab");
    ParamTable *wattageTab = PageLayout::tableTab(tabs, "tab_7", tr("Wattage"), "wattageTab");
    ParamTable *tempTab = PageLayout::tableTab(tabs, "tab_4", tr("Temperature"), "tempTab");
    ParamTable *bmsTab = PageLayout::tableTab(tabs, "tab_8", tr("BMS"), "bmsTab");
    ParamTable *advancedTab = PageLayout::tableTab(tabs, "tab_5", tr("Advanced"), "advancedTab");

    const QString group = QStringLiteral("general");
    // reloadParams works from this list alone, so a new tab stays empty until its table has an
    // entry here.
    mTables = {{motorTab, group, QStringLiteral("general")},    {sensorsTab, group, QStringLiteral("sensors")},
               {currentTab, group, QStringLiteral("current")},  {voltageTab, group, QStringLiteral("voltage")},
               {rpmTab, group, QStringLiteral("rpm")},          {wattageTab, group, QStringLiteral("wattage")},
               {tempTab, group, QStringLiteral("temperature")}, {bmsTab, group, QStringLiteral("bms")},
               {advancedTab, group, QStringLiteral("advanced")}};
}

// The session is stored first because reloadParams reads mKelb. A null session is stored too,
// which turns reloadParams into a no-op.
void PageMotor::setKelb(BoardSession *kelb)
{
    mKelb = kelb;
    if (mKelb) {
        mDirSetup->setKelb(mKelb);
        mBatteryCalc->setKelb(mKelb);
        reloadParams();
    }
}

void PageMotor::reloadParams()
{
    if (mKelb) {
        PageLayout::reload(mKelb->mcConfig(), mTables);
    }
}
