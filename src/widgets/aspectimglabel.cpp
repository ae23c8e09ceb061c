#include "aspectimglabel.h"

#include <QtGui/QPixmap>

AspectImgLabel::AspectImgLabel(Qt::Orientation orientation, QWidget *parent)
    : QLabel(parent)
    , mOrientation(orientation)
{
}

void AspectImgLabel::resizeEvent(QResizeEvent *event)
{
    QLabel::resizeEvent(event);
    const QPixmap pix = pixmap();
    if (pix.isNull() || pix.width() <= 0 || pix.height() <= 0) {
        return;
    }
    if (mOrientation == Qt::Horizontal) {
        setMaximumHeight(int(qint64(width()) * pix.height() / pix.width()));
    } else if (height() != pix.height()) {
        setMaximumWidth(int(qint64(height()) * pix.width() / pix.height()));
    }
}
