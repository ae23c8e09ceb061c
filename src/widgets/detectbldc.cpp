#include "detectbldc.h"

#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QLabel>

DetectBldc::DetectBldc(QWidget *parent)
    : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new QLabel(tr("BLDC detection is not built yet."), this));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void DetectBldc::setKelb(BoardSession *kelb)
{
    mKelb = kelb;
}
