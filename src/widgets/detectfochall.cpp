#include "detectfochall.h"

#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QLabel>

DetectFocHall::DetectFocHall(QWidget *parent)
    : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new QLabel(tr("Hall sensor detection is not built yet."), this));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void DetectFocHall::setKelb(BoardSession *kelb)
{
    mKelb = kelb;
}
