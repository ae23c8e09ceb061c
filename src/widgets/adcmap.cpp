#include "adcmap.h"

#include "askuser.h"
#include "boardsession.h"
#include "commands.h"
#include "configparams.h"
#include "displaypercentage.h"
#include "helpdialog.h"
#include "themecolors.h"

#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QDoubleSpinBox>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>

#include <cmath>

namespace {

QDoubleSpinBox *voltageBox(QWidget *parent, const char *name, const QString &prefix)
{
    auto *box = new QDoubleSpinBox(parent);
    box->setObjectName(QString::fromLatin1(name));
    box->setReadOnly(true);
    box->setButtonSymbols(QAbstractSpinBox::NoButtons);
    box->setPrefix(prefix);
    box->setDecimals(2);
    box->setRange(0.0, 9.0);
    box->setSingleStep(0.01);
    return box;
}

}

AdcMap::AdcMap(QWidget *parent)
    : QWidget(parent)
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *group = new QGroupBox(tr("ADC Voltage Mapping"), this);
    group->setObjectName(QStringLiteral("groupBox"));
    outer->addWidget(group);
    auto *layout = new QVBoxLayout(group);

    auto *grid = new QGridLayout;
    auto *label = new QLabel(tr("CH1 "), group);
    label->setObjectName(QStringLiteral("label"));
    auto *label2 = new QLabel(tr("CH2 "), group);
    label2->setObjectName(QStringLiteral("label_2"));
    mMinCh1Box = voltageBox(group, "minCh1Box", tr("Min: "));
    mMaxCh1Box = voltageBox(group, "maxCh1Box", tr("Max: "));
    mCenterCh1Box = voltageBox(group, "centerCh1Box", tr("Center: "));
    mMinCh2Box = voltageBox(group, "minCh2Box", tr("Min: "));
    mMaxCh2Box = voltageBox(group, "maxCh2Box", tr("Max: "));
    mDisplayCh1 = new DisplayPercentage(group);
    mDisplayCh1->setObjectName(QStringLiteral("displayCh1"));
    mDisplayCh2 = new DisplayPercentage(group);
    mDisplayCh2->setObjectName(QStringLiteral("displayCh2"));
    mDisplayCh1->setMinimumHeight(25);
    mDisplayCh2->setMinimumHeight(25);
    grid->addWidget(label, 0, 0);
    grid->addWidget(mMinCh1Box, 0, 1);
    grid->addWidget(mMaxCh1Box, 0, 2);
    grid->addWidget(mCenterCh1Box, 0, 3);
    grid->addWidget(mDisplayCh1, 0, 4);
    grid->addWidget(label2, 1, 0);
    grid->addWidget(mMinCh2Box, 1, 1);
    grid->addWidget(mMaxCh2Box, 1, 2);
    grid->addWidget(mDisplayCh2, 1, 4);
    grid->setColumnStretch(4, 1);
    layout->addLayout(grid);

    auto *buttonRow = new QHBoxLayout;
    mDualBox = new QCheckBox(tr("Use Centered Control"), group);
    mDualBox->setObjectName(QStringLiteral("dualBox"));
    mDualBox->setToolTip(tr("Show centered graph, which is how the centered control modes interpret the throttle."));
    auto *helpButton = new QPushButton(tr("Help"), group);
    helpButton->setObjectName(QStringLiteral("helpButton"));
    helpButton->setToolTip(tr("Show help"));
    helpButton->setIcon(ThemeColors::getIcon(QStringLiteral("icons/Help-96.png")));
    auto *resetButton = new QPushButton(tr("Reset"), group);
    resetButton->setObjectName(QStringLiteral("resetButton"));
    resetButton->setToolTip(tr("Reset min and max"));
    resetButton->setIcon(ThemeColors::getIcon(QStringLiteral("icons/Restart-96.png")));
    auto *applyButton = new QPushButton(tr("Apply"), group);
    applyButton->setObjectName(QStringLiteral("applyButton"));
    applyButton->setToolTip(tr("Apply min and max to configuration"));
    applyButton->setIcon(ThemeColors::getIcon(QStringLiteral("icons/Ok-96.png")));
    applyButton->setIconSize(QSize(45, 16));
    buttonRow->addWidget(mDualBox);
    buttonRow->addStretch();
    buttonRow->addWidget(helpButton);
    buttonRow->addWidget(resetButton);
    buttonRow->addWidget(applyButton);
    layout->addLayout(buttonRow);

    mDisplayCh1->setDual(mDualBox->isChecked());

    connect(mDualBox, &QCheckBox::toggled, this, &AdcMap::on_dualBox_toggled);
    connect(helpButton, &QPushButton::clicked, this, &AdcMap::on_helpButton_clicked);
    connect(resetButton, &QPushButton::clicked, this, &AdcMap::on_resetButton_clicked);
    connect(applyButton, &QPushButton::clicked, this, &AdcMap::on_applyButton_clicked);
}

void AdcMap::setKelb(BoardSession *kelb)
{
    mKelb = kelb;
    if (mKelb) {
        connect(mKelb->commands(), &Commands::decodedAdcReceived, this, &AdcMap::decodedAdcReceived,
                Qt::UniqueConnection);
    }
}

void AdcMap::decodedAdcReceived(double value, double voltage, double value2, double voltage2)
{
    const QString pattern = QStringLiteral("%1 V (%2 %)");
    const bool centred = mDisplayCh1->isDual();
    const double p1 = centred ? (value - 0.5) * 200.0 : value * 100.0;
    mDisplayCh1->setValue(p1);
    mDisplayCh1->setText(pattern.arg(QString::number(voltage, 'f', centred ? 2 : 4), QString::number(p1, 'f', 1)));
    const double p2 = value2 * 100.0;
    mDisplayCh2->setValue(p2);
    mDisplayCh2->setText(pattern.arg(QString::number(voltage2, 'f', 4), QString::number(p2, 'f', 1)));

    if (mResetPending) {
        mResetPending = false;
        mMinCh1Box->setValue(voltage);
        mMaxCh1Box->setValue(voltage);
        mMinCh2Box->setValue(voltage2);
        mMaxCh2Box->setValue(voltage2);
    } else {
        if (voltage < mMinCh1Box->value()) {
            mMinCh1Box->setValue(voltage);
        }
        if (voltage > mMaxCh1Box->value()) {
            mMaxCh1Box->setValue(voltage);
        }
        if (voltage2 < mMinCh2Box->value()) {
            mMinCh2Box->setValue(voltage2);
        }
        if (voltage2 > mMaxCh2Box->value()) {
            mMaxCh2Box->setValue(voltage2);
        }
    }

    const double range = mMaxCh1Box->value() - mMinCh1Box->value();
    const double offset = voltage - mMinCh1Box->value();
    if (offset > 0.25 * range && offset < 0.75 * range) {
        mCenterCh1Box->setValue(voltage);
    } else {
        mCenterCh1Box->setValue(mMinCh1Box->value() + 0.5 * range);
    }
}

void AdcMap::on_dualBox_toggled(bool checked)
{
    mDisplayCh1->setDual(checked);
}

void AdcMap::on_resetButton_clicked()
{
    mResetPending = true;
    mMinCh1Box->setValue(0.0);
    mMaxCh1Box->setValue(0.0);
    mMinCh2Box->setValue(0.0);
    mMaxCh2Box->setValue(0.0);
}

void AdcMap::on_applyButton_clicked()
{
    if (!mKelb) {
        return;
    }
    if (!(mMaxCh1Box->value() > 1e-10)) {
        AskUser::current()->warning(this, tr("Apply Voltages"),
                                    tr("Please activate RT app data and measure the ADC voltages first."));
        return;
    }
    ConfigParams *app = mKelb->appConfig();
    app->updateParamDouble(QStringLiteral("app_adc_conf.voltage_start"), mMinCh1Box->value());
    app->updateParamDouble(QStringLiteral("app_adc_conf.voltage_end"), mMaxCh1Box->value());
    app->updateParamDouble(QStringLiteral("app_adc_conf.voltage_center"), mCenterCh1Box->value());
    // A channel that never moved has no range; writing it would make start
    // and end equal, which the firmware reads as a brake held on.
    const bool ch2Moved = mMaxCh2Box->value() - mMinCh2Box->value() > 1e-10;
    if (ch2Moved) {
        app->updateParamDouble(QStringLiteral("app_adc_conf.voltage2_start"), mMinCh2Box->value());
        app->updateParamDouble(QStringLiteral("app_adc_conf.voltage2_end"), mMaxCh2Box->value());
        mKelb->emitStatusMessage(tr("Start, End and Center ADC Voltages Applied"), true);
    } else {
        mKelb->emitStatusMessage(tr("Start, End and Center ADC Voltages Applied; CH2 did not move, so its start "
                                    "and end are unchanged"),
                                 true);
    }
}

void AdcMap::on_helpButton_clicked()
{
    if (mKelb) {
        HelpDialog::showParamHelp(this, mKelb->infoConfig(), QStringLiteral("app_adc_mapping_help"));
    }
}
