#pragma once

#include <QtWidgets/QLabel>

#include <memory>

class SliderEventFilter;
class SuperSlider;

// The second handle of a SuperSlider: a picture laid over the slider with a
// value of its own.
class SuperSliderHandle : public QLabel
{
    Q_OBJECT

public:
    explicit SuperSliderHandle(SuperSlider *slider);
    ~SuperSliderHandle() override;

    int value() const { return mValue; }
    void storeValue(int value) { mValue = value; }
    // Horizontal position for a value on the slider's current width.
    int positionFor(int value, int sliderWidth) const;

public slots:
    void setValue(int value);

protected:
    void mousePressEvent(QMouseEvent *event) override;

private:
    SuperSlider *mSlider;
    std::unique_ptr<SliderEventFilter> mFilter;
    int mValue = 0;
};
