#include "batterycalculator.h"

#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QLabel>

BatteryCalculator::BatteryCalculator(QWidget *parent)
    : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new QLabel(tr("The battery calculator is not built yet."), this));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void BatteryCalculator::setKelb(BoardSession *kelb)
{
    mKelb = kelb;
}
