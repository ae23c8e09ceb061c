#include "detectfocencoder.h"

#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QLabel>

DetectFocEncoder::DetectFocEncoder(QWidget *parent)
    : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new QLabel(tr("Encoder detection is not built yet."), this));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void DetectFocEncoder::setKelb(BoardSession *kelb)
{
    mKelb = kelb;
}
