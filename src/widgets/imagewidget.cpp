/*
 * Paints a stored pixmap scaled to the widget's height, starting at the left edge, and paints
 * nothing for a null pixmap.
 */
#include "imagewidget.h"

#include <QtGui/QPainter>

ImageWidget::ImageWidget(QWidget *parent)
    : QWidget(parent)
{
}

void ImageWidget::setPixmap(const QPixmap &pixmap)
{
    mPixmap = pixmap;
}

void ImageWidget::paintEvent(QPaintEvent *)
{
    if (mPixmap.isNull() || mPixmap.height() <= 0) {
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.fillRect(rect(), Qt::transparent);
    const int h = height();
    // The product is 64 bits wide to avoid overflow; a 200 by 100 pixmap at height 50 becomes 100
    // wide.
    const int w = int(qint64(mPixmap.width()) * h / mPixmap.height());
    painter.drawPixmap(QRect(0, 0, w, h), mPixmap);
}
