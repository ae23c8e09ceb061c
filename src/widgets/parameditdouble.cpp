/*
 * Edits one floating-point parameter through either a number box or a percentage box, with an
 * optional bar display beside them. setConfig takes a copy of the parameter and sets up both boxes
 * from it; after that, model changes refresh both, while edits are written only from the box that
 * matches editAsPercentage. Stored values pass through toShown on the way to the number box and
 * toStored on the way back. Percentages relate to mMaxVal instead.
 */
#include "parameditdouble.h"

#include "clampingspinbox.h"
#include "configparams.h"
#include "displaypercentage.h"
#include "editormath.h"

#include <QtCore/QSignalBlocker>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QDoubleSpinBox>
#include <QtWidgets/QSpinBox>

#include <algorithm>
#include <cmath>

ParamEditDouble::ParamEditDouble(QWidget *parent)
    : ParamEditBase(parent)
    , mDisplay(new DisplayPercentage(this))
    , mDoubleBox(clamping<QDoubleSpinBox>())
    , mPercentageBox(clamping<QSpinBox>())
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
    mDoubleBox->setObjectName(QStringLiteral("doubleBox"));
    mPercentageBox->setObjectName(QStringLiteral("percentageBox"));
    mPercentageBox->setSuffix(QStringLiteral(" %"));
    // Each insertion at 0 pushes the earlier ones right, so the row reads percentage box, number
    // box, display, clamp note, buttons.
    row->insertWidget(0, mDisplay, 10);
    row->insertWidget(0, mDoubleBox, 1);
    row->insertWidget(0, mPercentageBox, 1);
    mPercentageBox->hide();
    mDisplay->hide();

    connect(mDoubleBox, &QDoubleSpinBox::valueChanged, this, &ParamEditDouble::doubleChanged);
    connect(mPercentageBox, &QSpinBox::valueChanged, this, &ParamEditDouble::percentageChanged);
}

// Makes a spin box that reports a corrected entry in the clamp note. The number gets the box's own
// prefix and suffix, and if it is not above the maximum it is described as below the minimum.
template <typename Box> Box *ParamEditDouble::clamping()
{
    auto *box = new ClampingSpinBox<Box>(this);
    box->onClamped = [this, box](double typed, const QString &shown) {
        showClamped(box->prefix() + QString::number(typed, 'g', 12) + box->suffix(), shown,
                    typed > double(box->maximum()));
    };
    return box;
}

// Changes the number box only; the display's text takes its unit from the parameter.
void ParamEditDouble::setSuffix(const QString &suffix)
{
    mDoubleBox->setSuffix(suffix);
}

// Call this before setConfig: the box rounds its limits and value to its decimals, so 0.004 set at
// the default two becomes 0.00, and more decimals later do not bring it back.
void ParamEditDouble::setDecimals(int decimals)
{
    mDoubleBox->setDecimals(decimals);
}

// Switches only which box is visible. Which one may write depends on the parameter's
// editAsPercentage, so the two have to agree.
void ParamEditDouble::setShowAsPercentage(bool show)
{
    mPercentageBox->setVisible(show);
    mDoubleBox->setVisible(!show);
}

void ParamEditDouble::showDisplay(bool show)
{
    mDisplay->setVisible(show);
}

void ParamEditDouble::setConfig(ConfigParams *config)
{
    if (ConfigParam *param = bindModel(config)) {
        // A copy: later changes to the limits, scale or suffix in the model show up only after
        // another setConfig.
        mParam = *param;
        const double maxD = EditorMath::finite(mParam.maxDouble);
        const double minD = EditorMath::finite(mParam.minDouble);
        const double value = EditorMath::finite(mParam.valDouble);
        // The larger magnitude of the two limits stands for 100 %: with limits -50 and 80 it is
        // 80.
        mMaxVal = std::max(std::fabs(maxD), std::fabs(minD));

        // The controls only show the stored value: a value the boxes cannot
        // hold is clamped or rounded on screen, never written back.
        {
            const QSignalBlocker block(mDoubleBox);
            // A negative scale turns the limits round; the box needs them in order.
            const double a = mParam.toShown(minD);
            const double b = mParam.toShown(maxD);
            // The range goes in before the value, because a spin box clamps a new value to the
            // range it has at that moment.
            mDoubleBox->setRange(EditorMath::boxLimit(std::min(a, b)), EditorMath::boxLimit(std::max(a, b)));
            mDoubleBox->setSingleStep(mParam.stepDouble);
            mDoubleBox->setValue(EditorMath::boxLimit(mParam.toShown(value)));
        }
        {
            const QSignalBlocker block(mPercentageBox);
            mPercentageBox->setRange(EditorMath::truncToInt(EditorMath::percentOf(minD, mMaxVal)),
                                     EditorMath::truncToInt(EditorMath::percentOf(maxD, mMaxVal)));
            mPercentageBox->setValue(EditorMath::truncToInt(EditorMath::percentOf(value, mMaxVal)));
        }
        // Two-sided only when the range really crosses zero; limits of 0 and 100 give a one-sided
        // display.
        mDisplay->setDual(minD < 0.0 && maxD > 0.0);
        if (!mParam.editAsPercentage) {
            updateDisplay(value);
        }
    }
    if (config) {
        connect(config, &ConfigParams::paramChangedDouble, this, &ParamEditDouble::paramChangedDouble);
    }
}

void ParamEditDouble::paramChangedDouble(QObject *src, QString name, double newParam)
{
    if (ignores(src, name)) {
        return;
    }
    // The note described an earlier entry, which this value from elsewhere replaces.
    hideClampNote();
    const double value = EditorMath::finite(newParam);
    {
        // Both boxes are refreshed with signals blocked, so a value from the model is not written
        // straight back in rounded form.
        const QSignalBlocker block(mPercentageBox);
        mPercentageBox->setValue(EditorMath::roundToInt(EditorMath::percentOf(value, mMaxVal)));
    }
    {
        const QSignalBlocker block(mDoubleBox);
        mDoubleBox->setValue(EditorMath::boxLimit(mParam.toShown(value)));
    }
    updateDisplay(value);
}

void ParamEditDouble::doubleChanged(double d)
{
    hideClampNote();
    // Both boxes stay connected, so the one that does not fit the parameter's mode has to leave
    // here without writing.
    if (mParam.editAsPercentage) {
        return;
    }
    const double v = mParam.toStored(d);
    write(v);
    updateDisplay(v);
}

void ParamEditDouble::percentageChanged(int p)
{
    hideClampNote();
    if (!mParam.editAsPercentage) {
        return;
    }
    // With mMaxVal at 80, 25 % is stored as 0.25 * 80 = 20; no scale is applied, since mMaxVal is
    // already in stored units.
    const double v = (p / 100.0) * mMaxVal;
    write(v);
    updateDisplay(v);
}

// Names this editor as the source, so paramChangedDouble ignores the resulting notification; that
// is why both callers update the display themselves.
void ParamEditDouble::write(double v)
{
    if (prepareWrite()) {
        mConfig->updateParamDouble(mName, v, this);
    }
}

void ParamEditDouble::updateDisplay(double v)
{
    // Keeps the parameter's count within 0 to 15 decimals, so 20 becomes 15 and a negative count
    // becomes 0.
    const int decimals = std::clamp(mParam.editorDecimalsDouble, 0, 15);
    mDisplay->setValue(EditorMath::percentOf(v, mMaxVal));
    const QString number = QString::number(mParam.toShown(v), 'f', decimals);
    mDisplay->setText(tr("%1%2").arg(number, mParam.suffix));
}
