#include "pagefoc.h"

#include "askuser.h"
#include "boardsession.h"
#include "commands.h"
#include "configparams.h"
#include "detectfoc.h"
#include "detectfocencoder.h"
#include "detectfochall.h"
#include "paramtable.h"

#include <QtCore/QTimer>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTabWidget>

namespace {

QPushButton *presetButton(QGroupBox *box, const char *objectName, const QString &text)
{
    auto *button = new QPushButton(text, box);
    button->setObjectName(QString::fromLatin1(objectName));
    return button;
}

}

PageFoc::PageFoc(QWidget *parent)
    : QWidget(parent)
{
    QVBoxLayout *layout = PageLayout::pageLayout(this);
    QTabWidget *tabs = PageLayout::tabs(this, layout);

    QVBoxLayout *tabLayout = nullptr;
    ParamTable *generalTab = PageLayout::tableTab(tabs, "tab", tr("General"), "generalTab", &tabLayout);
    mDetectFoc = new DetectFoc;
    mDetectFoc->setObjectName(QStringLiteral("detectFoc"));
    tabLayout->addWidget(mDetectFoc);

    ParamTable *sensorlessTab = PageLayout::tableTab(tabs, "tab_2", tr("Sensorless"), "sensorlessTab", &tabLayout);
    auto *groupBox = new QGroupBox(tr("Openloop Presets"));
    groupBox->setObjectName(QStringLiteral("groupBox"));
    auto *grid = new QGridLayout(groupBox);
    grid->setObjectName(QStringLiteral("gridLayout"));
    grid->setContentsMargins(6, 6, 6, 6);
    auto *oldButton = presetButton(groupBox, "openloopOldButton", tr("Same as FW < 5.02"));
    auto *propellerButton = presetButton(groupBox, "openloopPropellerButton", tr("Propeller"));
    auto *genericButton = presetButton(groupBox, "openloopGenericButton", tr("Generic"));
    auto *heavyButton = presetButton(groupBox, "openloopHeavyInertialButton", tr("Heavy Inertial Load"));
    auto *fastButton = presetButton(groupBox, "openloopFastStartButton", tr("Fast Start"));
    grid->addWidget(oldButton, 0, 0);
    grid->addWidget(propellerButton, 0, 1);
    grid->addWidget(genericButton, 1, 0);
    grid->addWidget(heavyButton, 1, 1);
    grid->addWidget(fastButton, 2, 0);
    tabLayout->addWidget(groupBox);

    ParamTable *hallTab = PageLayout::tableTab(tabs, "tab_3", tr("Hall Sensors"), "hallTab", &tabLayout);
    mDetectFocHall = new DetectFocHall;
    mDetectFocHall->setObjectName(QStringLiteral("detectFocHall"));
    tabLayout->addWidget(mDetectFocHall);

    ParamTable *encoderTab = PageLayout::tableTab(tabs, "tab_4", tr("Encoder"), "encoderTab", &tabLayout);
    mDetectFocEncoder = new DetectFocEncoder;
    mDetectFocEncoder->setObjectName(QStringLiteral("detectFocEncoder"));
    tabLayout->addWidget(mDetectFocEncoder);

    ParamTable *hfiTab = PageLayout::tableTab(tabs, "tab_6", tr("HFI"), "hfiTab");
    ParamTable *vssTab = PageLayout::tableTab(tabs, "tab_10", tr("VSS"), "vssTab");
    ParamTable *filterTab = PageLayout::tableTab(tabs, "tab_8", tr("Filters"), "filterTab");
    ParamTable *offsetTab = PageLayout::tableTab(tabs, "tab_7", tr("Offsets"), "offsetTab", &tabLayout);
    mOffsetMeasureButton = new QPushButton(tr("Measure Offsets"));
    mOffsetMeasureButton->setObjectName(QStringLiteral("offsetMeasureButton"));
    tabLayout->addWidget(mOffsetMeasureButton);
    ParamTable *fwTab = PageLayout::tableTab(tabs, "tab_9", tr("Field Weakening"), "fwTab");
    ParamTable *advancedTab = PageLayout::tableTab(tabs, "tab_5", tr("Advanced"), "advancedTab");

    const QString group = QStringLiteral("foc");
    mTables = {{generalTab, group, QStringLiteral("general")},
               {sensorlessTab, group, QStringLiteral("sensorless")},
               {hallTab, group, QStringLiteral("hall sensors")},
               {encoderTab, group, QStringLiteral("encoder")},
               {hfiTab, group, QStringLiteral("hfi")},
               {vssTab, group, QStringLiteral("vss")},
               {filterTab, group, QStringLiteral("filters")},
               {offsetTab, group, QStringLiteral("offsets")},
               {fwTab, group, QStringLiteral("field weakening")},
               {advancedTab, group, QStringLiteral("advanced")}};

    connect(oldButton, &QPushButton::clicked, this, &PageFoc::on_openloopOldButton_clicked);
    connect(genericButton, &QPushButton::clicked, this, &PageFoc::on_openloopGenericButton_clicked);
    connect(fastButton, &QPushButton::clicked, this, &PageFoc::on_openloopFastStartButton_clicked);
    connect(propellerButton, &QPushButton::clicked, this, &PageFoc::on_openloopPropellerButton_clicked);
    connect(heavyButton, &QPushButton::clicked, this, &PageFoc::on_openloopHeavyInertialButton_clicked);
    connect(mOffsetMeasureButton, &QPushButton::clicked, this, &PageFoc::on_offsetMeasureButton_clicked);
}

void PageFoc::setKelb(BoardSession *kelb)
{
    mKelb = kelb;
    if (mKelb) {
        mDetectFoc->setKelb(mKelb);
        mDetectFocHall->setKelb(mKelb);
        mDetectFocEncoder->setKelb(mKelb);
        reloadParams();
    }
}

void PageFoc::reloadParams()
{
    if (mKelb) {
        PageLayout::reload(mKelb->mcConfig(), mTables);
    }
}

void PageFoc::applyPreset(double rpm, double rpmLow, double hyst, double time, double timeLock, double timeRamp)
{
    if (!mKelb) {
        return;
    }
    ConfigParams *mc = mKelb->mcConfig();
    mc->updateParamDouble(QStringLiteral("foc_openloop_rpm"), rpm);
    mc->updateParamDouble(QStringLiteral("foc_openloop_rpm_low"), rpmLow);
    mc->updateParamDouble(QStringLiteral("foc_sl_openloop_hyst"), hyst);
    mc->updateParamDouble(QStringLiteral("foc_sl_openloop_time"), time);
    mc->updateParamDouble(QStringLiteral("foc_sl_openloop_time_lock"), timeLock);
    mc->updateParamDouble(QStringLiteral("foc_sl_openloop_time_ramp"), timeRamp);
}

void PageFoc::on_openloopOldButton_clicked()
{
    applyPreset(700.0, 0.0, 0.1, 0.1, 0.0, 0.0);
}

void PageFoc::on_openloopGenericButton_clicked()
{
    applyPreset(1200.0, 0.1, 0.1, 0.05, 0.0, 0.1);
}

void PageFoc::on_openloopFastStartButton_clicked()
{
    applyPreset(1500.0, 0.0, 0.1, 0.1, 0.0, 0.0);
}

void PageFoc::on_openloopPropellerButton_clicked()
{
    applyPreset(1500.0, 0.1, 0.1, 0.1, 0.1, 0.1);
}

void PageFoc::on_openloopHeavyInertialButton_clicked()
{
    applyPreset(1500.0, 0.1, 0.1, 0.2, 0.5, 0.5);
}

void PageFoc::on_offsetMeasureButton_clicked()
{
    if (!mKelb) {
        return;
    }
    if (!mKelb->isPortConnected()) {
        AskUser::current()->question(this, AskUser::Icon::Critical, tr("Connection Error"),
                                     tr("The KELB is not connected. Please connect it."), AskUser::Ok, AskUser::Ok);
        return;
    }
    const AskUser::Button answer = AskUser::current()->question(
        this, AskUser::Icon::Information, tr("Measure Offsets"),
        tr("This is going to measure and store all offsets. Make sure that the motor is not moving or "
           "disconnected. Motor rotation during the measurement will cause an invalid result. Do you want to "
           "continue?"),
        AskUser::Yes | AskUser::No, AskUser::Yes);
    if (answer != AskUser::Yes) {
        return;
    }
    mOffsetMeasureButton->setEnabled(false);
    mKelb->commands()->sendTerminalCmd(QStringLiteral("foc_dc_cal"));
    QTimer::singleShot(5000, Qt::CoarseTimer, this, [this]() {
        if (mKelb) {
            mKelb->commands()->getMcconf();
        }
        mOffsetMeasureButton->setEnabled(true);
    });
}
