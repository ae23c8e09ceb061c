#include "pagecontrollers.h"

#include "boardsession.h"
#include "commands.h"
#include "pagelayout.h"
#include "paramtable.h"
#include "themecolors.h"

#include <QtGui/QIcon>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QDoubleSpinBox>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QPushButton>

PageControllers::PageControllers(QWidget *parent)
    : QWidget(parent)
{
    QVBoxLayout *layout = PageLayout::pageLayout(this);
    mParamTab = PageLayout::table(this, "paramTab");
    layout->addWidget(mParamTab, 1);

    auto *groupBox = new QGroupBox(tr("Position Offset Calculator"), this);
    groupBox->setObjectName(QStringLiteral("groupBox"));
    auto *row = new QHBoxLayout(groupBox);
    row->setObjectName(QStringLiteral("horizontalLayout"));
    mPosOffsetBox = new QDoubleSpinBox(groupBox);
    mPosOffsetBox->setObjectName(QStringLiteral("posOffsetBox"));
    mPosOffsetBox->setPrefix(tr("Pos Now: "));
    mPosOffsetBox->setSuffix(QStringLiteral(" °"));
    mPosOffsetBox->setDecimals(3);
    mPosOffsetBox->setRange(-360.0, 360.0);
    mPosOffsetBox->setValue(0.0);
    mPosOffsetApplyButton = new QPushButton(tr("Apply"), groupBox);
    mPosOffsetApplyButton->setObjectName(QStringLiteral("posOffsetApplyButton"));
    mPosOffsetApplyButton->setIcon(QIcon(ThemeColors::getIcon(QStringLiteral("icons/Download-96.png"))));
    row->addWidget(mPosOffsetBox);
    row->addWidget(mPosOffsetApplyButton);
    layout->addWidget(groupBox);

    connect(mPosOffsetApplyButton, &QPushButton::clicked, this, &PageControllers::on_posOffsetApplyButton_clicked);
}

void PageControllers::setKelb(BoardSession *kelb)
{
    mKelb = kelb;
    if (mKelb) {
        reloadParams();
    }
}

void PageControllers::reloadParams()
{
    if (mKelb) {
        PageLayout::reload(mKelb->mcConfig(),
                           {{mParamTab, QStringLiteral("pid controllers"), QStringLiteral("general")}});
    }
}

void PageControllers::on_posOffsetApplyButton_clicked()
{
    if (!mKelb) {
        return;
    }
    // Six significant digits write every value of the box (three decimals
    // within ±360) exactly, with a point whatever the locale.
    const QString angle = QString::number(mPosOffsetBox->value(), 'g', 6);
    mKelb->commands()->sendTerminalCmdSync(QStringLiteral("update_pid_pos_offset %1 1").arg(angle));
    mKelb->commands()->getMcconf();
}
