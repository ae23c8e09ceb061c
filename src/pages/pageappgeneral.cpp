/*
 * Shows the general app settings in one tab and a servo test in another. Slider movements, whether
 * by hand or through the Center button, end in one slot that scales the position and sends it to
 * the board. Without a session nothing is sent or loaded.
 */
#include "pageappgeneral.h"

#include "boardsession.h"
#include "commands.h"
#include "pagelayout.h"
#include "paramtable.h"

#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSlider>
#include <QtWidgets/QSpacerItem>
#include <QtWidgets/QTabWidget>

PageAppGeneral::PageAppGeneral(QWidget *parent)
    : QWidget(parent)
{
    QVBoxLayout *layout = PageLayout::pageLayout(this);
    QTabWidget *tabs = PageLayout::tabs(this, layout);
    mAppTab = PageLayout::tableTab(tabs, "tab", tr("General"), "appTab");

    // Made without a parent; addTab() below takes ownership.
    auto *tools = new QWidget;
    tools->setObjectName(QStringLiteral("tab_2"));
    auto *toolsLayout = new QVBoxLayout(tools);
    auto *group = new QGroupBox(tr("Servo Output"), tools);
    group->setObjectName(QStringLiteral("groupBox"));
    auto *groupLayout = new QVBoxLayout(group);
    mServoSlider = new QSlider(Qt::Horizontal, group);
    mServoSlider->setObjectName(QStringLiteral("servoSlider"));
    // Whole steps of a thousandth, as QSlider holds integers; 500 is the middle.
    mServoSlider->setRange(0, 1000);
    mServoSlider->setValue(500);
    mServoSlider->setTickPosition(QSlider::TicksBothSides);
    mServoSlider->setTickInterval(50);
    groupLayout->addWidget(mServoSlider);
    auto *centerRow = new QHBoxLayout;
    // Equal expanding spacers on both sides keep the button in the middle.
    centerRow->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    auto *center = new QPushButton(tr("Center"), group);
    center->setObjectName(QStringLiteral("servoCenterButton"));
    centerRow->addWidget(center);
    centerRow->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    groupLayout->addLayout(centerRow);
    toolsLayout->addWidget(group);
    // Takes up the spare height, so the group stays at the top.
    toolsLayout->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
    tabs->addTab(tools, tr("Tools"));
    tabs->setCurrentIndex(0);

    // Connected after the starting value is set, so building the page triggers no command.
    connect(mServoSlider, &QSlider::valueChanged, this, &PageAppGeneral::on_servoSlider_valueChanged);
    connect(center, &QPushButton::clicked, this, &PageAppGeneral::on_servoCenterButton_clicked);
}

void PageAppGeneral::setKelb(BoardSession *kelb)
{
    mKelb = kelb;
    if (mKelb) {
        reloadParams();
    }
}

void PageAppGeneral::reloadParams()
{
    if (mKelb) {
        PageLayout::reload(mKelb->appConfig(), {{mAppTab, QStringLiteral("general"), QStringLiteral("general")}});
    }
}

void PageAppGeneral::on_servoSlider_valueChanged(int position)
{
    if (mKelb) {
        // Scales 0 to 1000 down to 0.0 to 1.0, so position 250 is sent as 0.25. The division must
        // be done in floating point.
        mKelb->commands()->setServoPos(double(position) / 1000.0);
    }
}

void PageAppGeneral::on_servoCenterButton_clicked()
{
    // Sends nothing itself: the change of value calls on_servoSlider_valueChanged(). QSlider emits
    // no such signal when it already stands at 500.
    mServoSlider->setValue(500);
}
