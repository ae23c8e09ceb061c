#include "detectfoc.h"

#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QLabel>

DetectFoc::DetectFoc(QWidget *parent)
    : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new QLabel(tr("FOC motor detection is not built yet."), this));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void DetectFoc::setKelb(BoardSession *kelb)
{
    mKelb = kelb;
}
