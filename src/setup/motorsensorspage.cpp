#include "motorsensorspage.h"

#include "boardsession.h"
#include "commands.h"
#include "configparams.h"
#include "configwritecheck.h"
#include "paramtable.h"

#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QComboBox>

namespace {

struct SensorChoice
{
    int id;
    const char *text;
};

// Port mode, BLDC sensor mode and FOC sensor mode of each sensor id. The
// BiSS encoder (6) reads its angle over SPI as the other encoders do.
struct SensorModes
{
    int id;
    int portMode;
    int sensorMode;
    int focSensorMode;
};

constexpr SensorModes kSensorModes[] = {
    {0, 0, 0, 0}, {1, 0, 2, 2}, {2, 1, 0, 1}, {3, 2, 0, 1}, {4, 3, 0, 1}, {5, 4, 0, 1}, {6, 9, 0, 1}, {7, 8, 0, 1},
};

}

MotorSensorsPage::MotorSensorsPage(BoardSession *kelb, QWidget *parent)
    : QWizardPage(parent)
    , mKelb(kelb)
    , mSensorBox(new QComboBox(this))
    , mTable(new ParamTable(this))
{
    setTitle(tr("Choose sensor mode"));
    setSubTitle(tr("Select what type of sensor (if any) your motor has."));
    mSensorBox->setObjectName(QStringLiteral("sensorBox"));
    mSensorBox->addItem(tr("No Sensor (Sensorless)"), 0);
    mTable->addParamRow(kelb->mcConfig(), QStringLiteral("m_encoder_counts"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(mSensorBox);
    layout->addWidget(mTable);
    registerField(QStringLiteral("SensorMode"), mSensorBox, "currentData", SIGNAL(currentIndexChanged(int)));
    connect(mSensorBox, &QComboBox::currentIndexChanged, this, &MotorSensorsPage::indexChanged);
    indexChanged(mSensorBox->currentIndex());
}

void MotorSensorsPage::initializePage()
{
    const int type = mKelb->mcConfig()->getParamEnum(QStringLiteral("motor_type"));
    if (type == mBuiltForType) {
        return;
    }
    while (mSensorBox->count() > 1) {
        mSensorBox->removeItem(mSensorBox->count() - 1);
    }
    QList<SensorChoice> choices;
    const SensorChoice hall{1, QT_TR_NOOP("Hall Sensors")};
    const SensorChoice abi{2, QT_TR_NOOP("ABI Encoder")};
    const SensorChoice as5047{3, QT_TR_NOOP("AS5047 Encoder")};
    const SensorChoice as5x47u{7, QT_TR_NOOP("AS5X47U Encoder")};
    if (type == 0) {
        choices = {hall};
    } else if (type == 1) {
        choices = {abi, as5047, as5x47u};
    } else if (type == 2) {
        choices = {hall,
                   abi,
                   as5047,
                   as5x47u,
                   {4, QT_TR_NOOP("Resolver")},
                   {5, QT_TR_NOOP("Sin/Cos Encoder")},
                   {6, QT_TR_NOOP("BiSS Encoder")}};
    }
    for (const SensorChoice &c : std::as_const(choices)) {
        mSensorBox->addItem(tr(c.text), c.id);
    }
    mBuiltForType = type;
}

bool MotorSensorsPage::validatePage()
{
    const int id = field(QStringLiteral("SensorMode")).toInt();
    ConfigParams *mc = mKelb->mcConfig();
    for (const SensorModes &m : kSensorModes) {
        if (m.id == id) {
            mc->updateParamEnum(QStringLiteral("m_sensor_port_mode"), m.portMode);
            mc->updateParamEnum(QStringLiteral("sensor_mode"), m.sensorMode);
            mc->updateParamEnum(QStringLiteral("foc_sensor_mode"), m.focSensorMode);
        }
    }
    if (!ConfigWriteCheck::confirm(this, *mKelb->mcConfig())) {
        return false;
    }
    mKelb->commands()->setMcconf(true);
    return true;
}

int MotorSensorsPage::nextId() const
{
    switch (mKelb->mcConfig()->getParamEnum(QStringLiteral("motor_type"))) {
    case 0:
        return 7;
    case 2:
        return 8;
    default:
        return 11;
    }
}

void MotorSensorsPage::indexChanged(int ind)
{
    mTable->setVisible(mSensorBox->itemData(ind).toInt() == 2);
}
