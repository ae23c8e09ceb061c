#include "nrfpair.h"

#include "boardsession.h"

#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>

NrfPair::NrfPair(QWidget *parent)
    : QWidget(parent)
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *label = new QLabel(tr("NRF pairing is not part of this build."), this);
    label->setObjectName(QStringLiteral("placeholderLabel"));
    layout->addWidget(label);
    auto *pair = new QPushButton(tr("Pair"), this);
    pair->setObjectName(QStringLiteral("startButton"));
    layout->addWidget(pair);
    connect(pair, &QPushButton::clicked, this, &NrfPair::startPairing);
}

void NrfPair::setKelb(BoardSession *kelb)
{
    mKelb = kelb;
}

void NrfPair::startPairing()
{
    if (mKelb) {
        mKelb->emitMessageDialog(tr("NRF Pairing"), tr("NRF pairing is not part of this build."), false, false);
    }
}
