/*
 * Puts the start and end of the battery cut-off in two parameter rows, with a calculator on the
 * same board session below them. Going on checks the session's motor configuration and then writes
 * it, not just the two rows.
 */
#include "motorvoltagespage.h"

#include "batterycalculator.h"
#include "boardsession.h"
#include "commands.h"
#include "configwritecheck.h"
#include "paramtable.h"

#include <QtWidgets/QBoxLayout>

MotorVoltagesPage::MotorVoltagesPage(BoardSession *kelb, QWidget *parent)
    : QWizardPage(parent)
    , mKelb(kelb)
{
    setTitle(tr("Set Voltage Limits"));
    setSubTitle(tr("Set soft voltage limits to prevent overdischarging your battery."));
    auto *table = new ParamTable(this);
    table->addParamRow(kelb->mcConfig(), QStringLiteral("l_battery_cut_start"));
    table->addParamRow(kelb->mcConfig(), QStringLiteral("l_battery_cut_end"));
    auto *calculator = new BatteryCalculator(this);
    calculator->setKelb(kelb);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(table);
    layout->addWidget(calculator);
}

bool MotorVoltagesPage::validatePage()
{
    // Checked before the write: a refusal leaves the page open with nothing sent.
    if (!ConfigWriteCheck::confirm(this, *mKelb->mcConfig())) {
        return false;
    }
    mKelb->commands()->setMcconf(true);
    return true;
}
