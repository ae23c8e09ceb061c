/*
 * Shows the low eight bits of an integer parameter as check boxes and writes the combined value on
 * each click. Values from the model go through setBits, and clicks go through getBits back to the
 * model with this editor as the source.
 */
#include "parameditbitfield.h"

#include "configparams.h"

#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QGridLayout>

#include <algorithm>

ParamEditBitfield::ParamEditBitfield(QWidget *parent)
    : ParamEditBase(parent)
{
    auto *row = new QHBoxLayout(this);
    row->setObjectName(QStringLiteral("horizontalLayout"));
    row->setContentsMargins(0, 0, 0, 0);
    auto *grid = new QGridLayout;
    grid->setObjectName(QStringLiteral("gridLayout"));
    for (int n = 0; n < 8; ++n) {
        auto *box = new QCheckBox(tr("Unused"), this);
        box->setObjectName(QStringLiteral("b%1Box").arg(n));
        // Two columns filled row by row: bit 5 goes to row 2, column 1.
        grid->addWidget(box, n / 2, n % 2);
        // clicked fires for the user but not for setChecked, so setBits can update the boxes
        // without causing a write.
        connect(box, &QCheckBox::clicked, this, &ParamEditBitfield::bitClicked);
        mBoxes.append(box);
    }
    row->addLayout(grid);
    addButtons(row);
}

void ParamEditBitfield::setConfig(ConfigParams *config)
{
    if (ConfigParam *param = bindModel(config)) {
        setBits(param->valInt);
        // Names beyond the eighth are ignored; boxes without a name keep their present text.
        const int labelled = std::min<int>(8, int(param->enumNames.size()));
        for (int n = 0; n < labelled; ++n) {
            mBoxes[n]->setText(param->enumNames.at(n));
        }
        for (QCheckBox *box : std::as_const(mBoxes)) {
            // The comparison ignores case, so a box named "UNUSED" is hidden as well.
            box->setVisible(box->text().toLower() != QStringLiteral("unused"));
        }
    }
    if (config) {
        connect(config, &ConfigParams::paramChangedInt, this, &ParamEditBitfield::paramChangedInt);
    }
}

void ParamEditBitfield::paramChangedInt(QObject *src, QString name, int newParam)
{
    if (!ignores(src, name)) {
        setBits(newParam);
    }
}

void ParamEditBitfield::setBits(int v)
{
    for (int n = 0; n < 8; ++n) {
        mBoxes[n]->setChecked((v >> n) & 1);
    }
}

// Inverse of setBits for the low eight bits: boxes 0 and 3 checked give 1 + 8 = 9.
int ParamEditBitfield::getBits() const
{
    int bits = 0;
    for (int n = 0; n < 8; ++n) {
        if (mBoxes[n]->isChecked()) {
            bits |= 1 << n;
        }
    }
    return bits;
}

void ParamEditBitfield::bitClicked()
{
    if (prepareWrite()) {
        mConfig->updateParamInt(mName, getBits(), this);
    }
}
