#pragma once

#include <QtWidgets/QSlider>

class SuperSliderHandle;

// A horizontal slider with a second, independent handle, for picking a span.
class SuperSlider : public QSlider
{
    Q_OBJECT

public:
    explicit SuperSlider(QWidget *parent = nullptr);

    int alt_value() const;
    void alt_setValue(int value);
    void alt_mouseMoveEvent();
    SuperSliderHandle *altHandle() const { return mAltHandle; }

signals:
    void alt_valueChanged(int value);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    SuperSliderHandle *mAltHandle;
};
