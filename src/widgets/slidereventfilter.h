#pragma once

#include <QtCore/QObject>

class SuperSlider;

// Installed on the application while the second handle is dragged: turns
// every mouse move into a handle move and ends the drag at the next release.
class SliderEventFilter : public QObject
{
public:
    explicit SliderEventFilter(SuperSlider *slider);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    SuperSlider *mSlider;
};
