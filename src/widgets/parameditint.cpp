/*
 * Keeps a value box, a percent box and a bar in step with one int parameter. The value box works
 * in editor units, converted by toShown and toStored, while the percent box and the bar use
 * percent of the larger limit's magnitude. Both boxes are connected, and editAsPercentage decides
 * whose edits are written. Model changes enter both boxes with signals blocked, so they do not
 * come back as edits.
 */
#include "parameditint.h"

#include "clampingspinbox.h"
#include "configparams.h"
#include "displaypercentage.h"
#include "editormath.h"

#include <QtCore/QSignalBlocker>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QSpinBox>

#include <algorithm>
#include <limits>

namespace {

// Saturates instead of wrapping: 3000000000 becomes 2147483647.
int clampToInt(qint64 v)
{
    return int(std::clamp<qint64>(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

// Widens before negating, because the magnitude of the smallest int, 2147483648, does not fit an
// int.
qint64 magnitude(int v)
{
    return v < 0 ? -qint64(v) : qint64(v);
}

}

ParamEditInt::ParamEditInt(QWidget *parent)
    : ParamEditBase(parent)
    , mDisplay(new DisplayPercentage(this))
    , mIntBox(clamping())
    , mPercentageBox(clamping())
{
    auto *outer = new QVBoxLayout(this);
    outer->setObjectName(QStringLiteral("verticalLayout"));
    outer->setContentsMargins(0, 0, 0, 0);
    auto *row = new QHBoxLayout;
    row->setObjectName(QStringLiteral("mainLayout"));
    outer->addLayout(row);
    addClampNote(row);
    addButtons(row);

    mDisplay->setObjectName(QStringLiteral("display"));
    mIntBox->setObjectName(QStringLiteral("intBox"));
    mPercentageBox->setObjectName(QStringLiteral("percentageBox"));
    mPercentageBox->setSuffix(QStringLiteral(" %"));
    // Each insert goes to index 0, so the last one ends up leftmost: percent box, value box, bar,
    // then what the row already held.
    row->insertWidget(0, mDisplay, 10);
    row->insertWidget(0, mIntBox, 1);
    row->insertWidget(0, mPercentageBox, 1);
    mPercentageBox->hide();
    mDisplay->hide();

    connect(mIntBox, &QSpinBox::valueChanged, this, &ParamEditInt::intChanged);
    connect(mPercentageBox, &QSpinBox::valueChanged, this, &ParamEditInt::percentageChanged);
}

QSpinBox *ParamEditInt::clamping()
{
    auto *box = new ClampingSpinBox<QSpinBox>(this);
    // The last argument tells which limit was hit: with a maximum of 100, a typed 150 passes true,
    // and a value below the minimum passes false.
    box->onClamped = [this, box](double typed, const QString &shown) {
        showClamped(box->prefix() + QString::number(typed, 'g', 12) + box->suffix(), shown,
                    typed > double(box->maximum()));
    };
    return box;
}

void ParamEditInt::setSuffix(const QString &suffix)
{
    mIntBox->setSuffix(suffix);
}

void ParamEditInt::setShowAsPercentage(bool show)
{
    mPercentageBox->setVisible(show);
    mIntBox->setVisible(!show);
}

void ParamEditInt::showDisplay(bool show)
{
    mDisplay->setVisible(show);
}

void ParamEditInt::setConfig(ConfigParams *config)
{
    if (ConfigParam *param = bindModel(config)) {
        mParam = *param;
        // Limits of -50 and 200 give 200, so -50 shows as -25 % and 200 as 100 %.
        mMaxVal = std::max(magnitude(mParam.maxInt), magnitude(mParam.minInt));

        // Shown only; a value outside the box's range stays in the model.
        {
            const QSignalBlocker block(mIntBox);
            // A negative scale turns the limits round; the box needs them in order.
            const double a = mParam.toShown(mParam.minInt);
            const double b = mParam.toShown(mParam.maxInt);
            // The range has to come before the value, since setValue clamps to the range in force
            // at that moment.
            mIntBox->setRange(EditorMath::truncToInt(std::min(a, b)), EditorMath::truncToInt(std::max(a, b)));
            mIntBox->setSingleStep(mParam.stepInt);
            mIntBox->setValue(EditorMath::truncToInt(mParam.toShown(mParam.valInt)));
        }
        {
            const QSignalBlocker block(mPercentageBox);
            mPercentageBox->setRange(percentOf(mParam.minInt), percentOf(mParam.maxInt));
            mPercentageBox->setValue(percentOf(mParam.valInt));
        }
        mDisplay->setDual(mParam.minInt < 0 && mParam.maxInt > 0);
        if (!mParam.editAsPercentage) {
            updateDisplay(mParam.valInt);
        }
    }
    if (config) {
        connect(config, &ConfigParams::paramChangedInt, this, &ParamEditInt::paramChangedInt);
    }
}

void ParamEditInt::paramChangedInt(QObject *src, QString name, int newParam)
{
    if (ignores(src, name)) {
        return;
    }
    hideClampNote();
    // The percentage box and the bar follow too, so no part of the editor
    // keeps showing a value the model no longer holds.
    {
        const QSignalBlocker block(mIntBox);
        mIntBox->setValue(EditorMath::truncToInt(mParam.toShown(newParam)));
    }
    {
        const QSignalBlocker block(mPercentageBox);
        mPercentageBox->setValue(percentOf(newParam));
    }
    updateDisplay(newParam);
}

void ParamEditInt::intChanged(int i)
{
    hideClampNote();
    // The box that is not used for editing stops here, so one parameter is never written from two
    // scales.
    if (mParam.editAsPercentage) {
        return;
    }
    const int v = EditorMath::truncToInt(mParam.toStored(i));
    write(v);
    updateDisplay(v);
}

void ParamEditInt::percentageChanged(int p)
{
    hideClampNote();
    if (!mParam.editAsPercentage) {
        return;
    }
    // The product is formed in 64 bits and the division drops the fraction: 33 % of 50 is 16, not
    // 16.5.
    const int v = clampToInt(qint64(p) * mMaxVal / 100);
    write(v);
    updateDisplay(v);
}

void ParamEditInt::write(int v)
{
    if (prepareWrite()) {
        mConfig->updateParamInt(mName, v, this);
    }
}

int ParamEditInt::percentOf(qint64 v) const
{
    return mMaxVal == 0 ? 0 : clampToInt(v * 100 / mMaxVal);
}

void ParamEditInt::updateDisplay(int v)
{
    const double scaled = mParam.toShown(v);
    mDisplay->setValue(percentOf(v));
    const QString number
        = mParam.editAsPercentage ? QString::number(scaled, 'f', 2) : QString::number(EditorMath::truncToInt(scaled));
    // The two-argument arg fills both places in one pass, so a percent sign followed by a digit in
    // the suffix is not taken for a place marker.
    mDisplay->setText(tr("%1%2").arg(number, mParam.suffix));
}
