#pragma once

#include <QtWidgets/QLabel>

// A picture label that bounds its own size so its picture keeps its aspect.
class AspectImgLabel : public QLabel
{
    Q_OBJECT

public:
    explicit AspectImgLabel(Qt::Orientation orientation = Qt::Horizontal, QWidget *parent = nullptr);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    Qt::Orientation mOrientation;
};
