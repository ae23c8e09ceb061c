/*
 * Binds a two-entry combo box to a bool parameter, where index 0 is false and index 1 is true.
 * Model changes set the index with signals blocked, and a user's choice is written back with this
 * editor as the source.
 */
#include "parameditbool.h"

#include "configparams.h"

#include <QtCore/QSignalBlocker>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QComboBox>

ParamEditBool::ParamEditBool(QWidget *parent)
    : ParamEditBase(parent)
    , mValueBox(new QComboBox(this))
{
    auto *row = new QHBoxLayout(this);
    row->setObjectName(QStringLiteral("horizontalLayout"));
    row->setContentsMargins(0, 0, 0, 0);
    mValueBox->setObjectName(QStringLiteral("valueBox"));
    mValueBox->addItem(tr("False"));
    mValueBox->addItem(tr("True"));
    row->addWidget(mValueBox);
    addButtons(row);
    connect(mValueBox, &QComboBox::currentIndexChanged, this, &ParamEditBool::on_valueBox_currentIndexChanged);
}

void ParamEditBool::setConfig(ConfigParams *config)
{
    if (ConfigParam *param = bindModel(config)) {
        // Unlike a check box's clicked, currentIndexChanged also fires for changes made in code;
        // unblocked, showing the value would write it back.
        const QSignalBlocker block(mValueBox);
        // The value is read from the integer field, and any non-zero number shows as True.
        mValueBox->setCurrentIndex(param->valInt != 0 ? 1 : 0);
    }
    if (config) {
        connect(config, &ConfigParams::paramChangedBool, this, &ParamEditBool::paramChangedBool);
    }
}

void ParamEditBool::paramChangedBool(QObject *src, QString name, bool newParam)
{
    if (!ignores(src, name)) {
        const QSignalBlocker block(mValueBox);
        mValueBox->setCurrentIndex(newParam ? 1 : 0);
    }
}

void ParamEditBool::on_valueBox_currentIndexChanged(int index)
{
    // A combo box reports -1 when nothing is selected, which is not a value to write.
    if (index >= 0 && prepareWrite()) {
        mConfig->updateParamBool(mName, index != 0, this);
    }
}
