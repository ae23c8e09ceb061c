#pragma once

#include <QtCore/QLocale>
#include <QtWidgets/QAbstractSpinBox>

#include <cmath>
#include <functional>
#include <limits>

// A spin box (QSpinBox or QDoubleSpinBox) that lets a number typed beyond
// its limits stand until the entry ends, then sets the nearest limit and
// tells its owner: a typed value is never cut to fit without a word.
template <typename Box> class ClampingSpinBox : public Box
{
public:
    // The number as typed and the box's whole text once it was set to the
    // limit.
    std::function<void(double typed, const QString &shown)> onClamped;

    explicit ClampingSpinBox(QWidget *parent = nullptr)
        : Box(parent)
    {
        QObject::connect(this, &QAbstractSpinBox::editingFinished, this, [this]() { report(); });
    }

protected:
    QValidator::State validate(QString &input, int &pos) const override
    {
        const QValidator::State state = Box::validate(input, pos);
        // Refusing the keystroke would leave what came before it ("500" of
        // "5000") as if that had been meant.
        return state != QValidator::Acceptable && outside(input) ? QValidator::Intermediate : state;
    }

    void fixup(QString &input) const override
    {
        double typed = 0.0;
        if (!outside(input, &typed)) {
            Box::fixup(input);
            return;
        }
        mTyped = typed;
        const auto limit = typed > double(this->maximum()) ? this->maximum() : this->minimum();
        input = this->prefix() + this->textFromValue(limit) + this->suffix();
    }

private:
    bool outside(const QString &input, double *typed = nullptr) const
    {
        QString core = input;
        if (!this->prefix().isEmpty() && core.startsWith(this->prefix())) {
            core.remove(0, this->prefix().size());
        }
        if (!this->suffix().isEmpty() && core.endsWith(this->suffix())) {
            core.chop(this->suffix().size());
        }
        core = core.trimmed();
        bool ok = false;
        double v = this->locale().toDouble(core, &ok);
        if (!ok) {
            v = QLocale::c().toDouble(core, &ok);
        }
        if (!ok || !std::isfinite(v) || (v >= double(this->minimum()) && v <= double(this->maximum()))) {
            return false;
        }
        if (typed) {
            *typed = v;
        }
        return true;
    }

    void report()
    {
        if (std::isnan(mTyped)) {
            return;
        }
        const double typed = mTyped;
        mTyped = std::numeric_limits<double>::quiet_NaN();
        if (onClamped) {
            onClamped(typed, this->text());
        }
    }

    mutable double mTyped = std::numeric_limits<double>::quiet_NaN();
};
