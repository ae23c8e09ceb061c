/*
 * Ties a combo box to one enum parameter, with the list index itself as the stored value. Model
 * changes reach the box through show, which blocks the box's signals, and a choice made in the box
 * goes back through updateParamEnum.
 */
#include "parameditenum.h"

#include "configparams.h"

#include <QtCore/QSignalBlocker>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QComboBox>

ParamEditEnum::ParamEditEnum(QWidget *parent)
    : ParamEditBase(parent)
    , mValueBox(new QComboBox(this))
{
    auto *row = new QHBoxLayout(this);
    row->setObjectName(QStringLiteral("horizontalLayout"));
    row->setContentsMargins(0, 0, 0, 0);
    mValueBox->setObjectName(QStringLiteral("valueBox"));
    row->addWidget(mValueBox);
    addButtons(row);
    connect(mValueBox, &QComboBox::currentIndexChanged, this, &ParamEditEnum::on_valueBox_currentIndexChanged);
}

void ParamEditEnum::setConfig(ConfigParams *config)
{
    if (ConfigParam *param = bindModel(config)) {
        const int stored = param->valInt;
        {
            // Qt selects the first item added to an empty combo box. Without the block, that index
            // 0 would reach the write slot as if the user had picked it.
            const QSignalBlocker block(mValueBox);
            mValueBox->clear();
            mValueBox->addItems(param->enumNames);
        }
        show(stored);
    }
    if (config) {
        connect(config, &ConfigParams::paramChangedEnum, this, &ParamEditEnum::paramChangedEnum);
    }
}

void ParamEditEnum::paramChangedEnum(QObject *src, QString name, int newParam)
{
    if (!ignores(src, name)) {
        show(newParam);
    }
}

void ParamEditEnum::show(int index)
{
    // An index the list lacks shows as no choice rather than as the first
    // name, which the model does not hold.
    const QSignalBlocker block(mValueBox);
    mValueBox->setCurrentIndex(index >= 0 && index < mValueBox->count() ? index : -1);
}

void ParamEditEnum::on_valueBox_currentIndexChanged(int index)
{
    // Index -1, the "no choice" state, is not a value and is not written.
    if (index >= 0 && prepareWrite()) {
        mConfig->updateParamEnum(mName, index, this);
    }
}
