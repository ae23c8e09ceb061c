#pragma once

#include <QtGui/QPixmap>
#include <QtWidgets/QWidget>

// A picture painted at the widget's height, aspect kept, aligned left.
class ImageWidget : public QWidget
{
    Q_OBJECT

public:
    explicit ImageWidget(QWidget *parent = nullptr);

    void setPixmap(const QPixmap &pixmap);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QPixmap mPixmap;
};
