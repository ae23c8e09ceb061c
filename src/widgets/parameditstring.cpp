/*
 * Shows a string parameter in a line edit and passes each text change on to the model. Text coming
 * from the model is set with the edit's signals blocked, so it is not written back.
 */
#include "parameditstring.h"

#include "configparams.h"

#include <QtCore/QSignalBlocker>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QLineEdit>

ParamEditString::ParamEditString(QWidget *parent)
    : ParamEditBase(parent)
    , mValueEdit(new QLineEdit(this))
{
    auto *row = new QHBoxLayout(this);
    row->setObjectName(QStringLiteral("horizontalLayout"));
    row->setContentsMargins(0, 0, 0, 0);
    mValueEdit->setObjectName(QStringLiteral("valueEdit"));
    row->addWidget(mValueEdit);
    addButtons(row);
    connect(mValueEdit, &QLineEdit::textChanged, this, &ParamEditString::on_valueEdit_textChanged);
}

void ParamEditString::setConfig(ConfigParams *config)
{
    if (ConfigParam *param = bindModel(config)) {
        // The limit cuts the shown text only; the stored text stays whole
        // until the user edits it.
        const QSignalBlocker block(mValueEdit);
        mValueEdit->setText(param->valString);
        // With a maxLen of 5, "abcdefg" shows as "abcde", and the next edit writes a text of at
        // most 5 characters. Zero or less leaves the edit's limit as it is.
        if (param->maxLen > 0) {
            mValueEdit->setMaxLength(param->maxLen);
        }
    }
    if (config) {
        connect(config, &ConfigParams::paramChangedQString, this, &ParamEditString::paramChangedQString);
    }
}

void ParamEditString::paramChangedQString(QObject *src, QString name, QString newParam)
{
    if (!ignores(src, name)) {
        const QSignalBlocker block(mValueEdit);
        mValueEdit->setText(newParam);
    }
}

void ParamEditString::on_valueEdit_textChanged(const QString &arg1)
{
    // Runs on every keystroke, not when editing ends.
    if (prepareWrite()) {
        mConfig->updateParamString(mName, arg1, this);
    }
}
