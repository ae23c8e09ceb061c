/*
 * Shows one pixmap: setPixmap stores it and schedules a repaint, and paintEvent fills the widget
 * with black and draws the pixmap where targetRect centres it.
 */
#include "imagewidgetdisp.h"

#include <QtGui/QPainter>

ImageWidgetDisp::ImageWidgetDisp(QWidget *parent)
    : QWidget(parent)
{
}

void ImageWidgetDisp::setPixmap(const QPixmap &pixmap)
{
    mPixmap = pixmap;
    update();
}

QRect ImageWidgetDisp::targetRect(QSize pixmap, QSize widget)
{
    const int pw = pixmap.width();
    const int ph = pixmap.height();
    const int w = widget.width();
    const int h = widget.height();
    if (pw <= 0 || ph <= 0) {
        return {};
    }
    // A relatively wider pixmap takes the full width, any other the full height: 200x100 in a
    // 100x100 widget gives hh = 50 and the rectangle (0, 25, 100, 50).
    if (double(pw) / double(ph) > double(w) / double(h)) {
        const int hh = int(qint64(w) * ph / pw);
        return QRect(0, (h - hh) / 2, w, hh);
    }
    const int ww = int(qint64(h) * pw / ph);
    return QRect((w - ww) / 2, 0, ww, h);
}

void ImageWidgetDisp::paintEvent(QPaintEvent *)
{
    if (mPixmap.isNull()) {
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.fillRect(rect(), Qt::black);
    painter.drawPixmap(targetRect(mPixmap.size(), size()), mPixmap);
}
