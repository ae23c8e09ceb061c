#include "dirsetup.h"

#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QLabel>

DirSetup::DirSetup(QWidget *parent)
    : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new QLabel(tr("Direction setup is not built yet."), this));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void DirSetup::setKelb(BoardSession *kelb)
{
    mKelb = kelb;
}
