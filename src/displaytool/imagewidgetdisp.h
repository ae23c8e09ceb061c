#pragma once

#include <QtGui/QPixmap>
#include <QtWidgets/QWidget>

// The preview beside the pixel canvas: one pixmap scaled to fit, keeping its
// aspect ratio, without smoothing, on black.
class ImageWidgetDisp : public QWidget
{
    Q_OBJECT

public:
    explicit ImageWidgetDisp(QWidget *parent = nullptr);

    void setPixmap(const QPixmap &pixmap);
    QPixmap pixmap() const { return mPixmap; }
    // Where the pixmap lands in a widget of the given size.
    static QRect targetRect(QSize pixmap, QSize widget);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QPixmap mPixmap;
};
