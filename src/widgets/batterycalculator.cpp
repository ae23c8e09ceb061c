#include "batterycalculator.h"

#include "boardsession.h"
#include "configparams.h"
#include "helpdialog.h"
#include "themecolors.h"

#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSpinBox>

#include <iterator>

namespace {

struct BatteryCalcCellVolts
{
    double start;
    double end;
};

// Per-cell voltages by the type box's index.
const BatteryCalcCellVolts kBatteryCalcTypes[] = {
    {3.4, 3.1}, // lithium ion
};

}

BatteryCalculator::BatteryCalculator(QWidget *parent)
    : QWidget(parent)
{
    setFont(QFont(QStringLiteral("Roboto")));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *group = new QGroupBox(tr("Battery Cutoff Calculator"), this);
    group->setObjectName(QStringLiteral("groupBox"));
    outer->addWidget(group);
    auto *grid = new QGridLayout(group);

    auto *typeLabel = new QLabel(tr("Type"), group);
    typeLabel->setObjectName(QStringLiteral("label_2"));
    mTypeBox = new QComboBox(group);
    mTypeBox->setObjectName(QStringLiteral("batteryTypeBox"));
    mTypeBox->addItem(tr("Lithium Ion (full at 4.2V/cell)"));
    auto *cellsLabel = new QLabel(tr("Cells"), group);
    cellsLabel->setObjectName(QStringLiteral("label_3"));
    mCellBox = new QSpinBox(group);
    mCellBox->setObjectName(QStringLiteral("batteryCellBox"));
    mCellBox->setMinimum(1);
    mCellBox->setValue(12);
    mCutoffLabel = new QLabel(group);
    mCutoffLabel->setObjectName(QStringLiteral("batteryCutoffLabel"));
    auto *helpButton = new QPushButton(group);
    helpButton->setObjectName(QStringLiteral("helpButton"));
    helpButton->setToolTip(tr("Show help"));
    helpButton->setIcon(ThemeColors::getIcon(QStringLiteral("icons/Help-96.png")));
    auto *calcButton = new QPushButton(group);
    calcButton->setObjectName(QStringLiteral("batteryCalcButton"));
    calcButton->setToolTip(tr("Apply calculated limits"));
    calcButton->setIcon(ThemeColors::getIcon(QStringLiteral("icons/Ok-96.png")));

    grid->addWidget(typeLabel, 0, 0);
    grid->addWidget(mTypeBox, 0, 1, 1, 3);
    grid->addWidget(cellsLabel, 1, 0);
    grid->addWidget(mCellBox, 1, 1, 1, 3);
    grid->addWidget(mCutoffLabel, 2, 0, 1, 2);
    grid->addWidget(helpButton, 2, 2);
    grid->addWidget(calcButton, 2, 3);

    connect(calcButton, &QPushButton::clicked, this, &BatteryCalculator::on_batteryCalcButton_clicked);
    connect(helpButton, &QPushButton::clicked, this, &BatteryCalculator::on_helpButton_clicked);
    connect(mCellBox, &QSpinBox::valueChanged, this, &BatteryCalculator::on_batteryCellBox_valueChanged);
    connect(mTypeBox, &QComboBox::currentIndexChanged, this, &BatteryCalculator::on_batteryTypeBox_currentIndexChanged);

    calculate();
}

void BatteryCalculator::setKelb(BoardSession *kelb)
{
    mKelb = kelb;
}

void BatteryCalculator::on_batteryCalcButton_clicked()
{
    if (!mKelb) {
        return;
    }
    ConfigParams *mc = mKelb->mcConfig();
    mc->updateParamDouble(QStringLiteral("l_battery_cut_start"), mCutoffStart);
    mc->updateParamDouble(QStringLiteral("l_battery_cut_end"), mCutoffEnd);
}

void BatteryCalculator::on_batteryCellBox_valueChanged(int)
{
    calculate();
}

void BatteryCalculator::on_batteryTypeBox_currentIndexChanged(int)
{
    calculate();
}

void BatteryCalculator::on_helpButton_clicked()
{
    if (mKelb) {
        HelpDialog::showParamHelp(this, mKelb->infoConfig(), QStringLiteral("help_battery_cutoff"), true);
    }
}

void BatteryCalculator::calculate()
{
    const int index = qBound(0, mTypeBox->currentIndex(), int(std::size(kBatteryCalcTypes)) - 1);
    const BatteryCalcCellVolts &cell = kBatteryCalcTypes[index];
    const int cells = mCellBox->value();
    mCutoffStart = cells * cell.start;
    mCutoffEnd = cells * cell.end;
    mCutoffLabel->setText(tr("[%1, %2]").arg(mCutoffStart, 0, 'f', 2).arg(mCutoffEnd, 0, 'f', 2));
}
