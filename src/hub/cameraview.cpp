/*
 * Draws the feed's current picture, scaled and centred in the item. Setters and the feed's
 * frameChanged only schedule a repaint; paint() then fetches the image through displayed() and its
 * place through drawnRect(). The grey version is computed on demand and cached until the picture
 * changes.
 */
#include "cameraview.h"

#include "camerafeed.h"

#include <QtGui/QPainter>

CameraView::CameraView(QQuickItem *parent)
    : QQuickPaintedItem(parent)
{
    setAntialiasing(false);
}

void CameraView::setFeed(CameraFeed *feed)
{
    if (feed == mFeed) {
        return;
    }
    // mFeed is a QPointer, so a feed deleted in the meantime reads as null here.
    if (mFeed) {
        mFeed->disconnect(this);
    }
    mFeed = feed;
    if (mFeed) {
        connect(mFeed, &CameraFeed::frameChanged, this, [this]() {
            mGreyKey = -1;
            update();
        });
    }
    mGreyKey = -1;
    update();
    emit feedChanged();
}

void CameraView::setFill(bool fill)
{
    if (fill == mFill) {
        return;
    }
    mFill = fill;
    update();
    emit fillChanged();
}

void CameraView::setGrey(bool grey)
{
    if (grey == mGrey) {
        return;
    }
    mGrey = grey;
    update();
    emit greyChanged();
}

void CameraView::setMirror(bool mirror)
{
    if (mirror == mMirror) {
        return;
    }
    mMirror = mirror;
    update();
    emit mirrorChanged();
}

QImage CameraView::displayed() const
{
    if (!mFeed || mFeed->picture().isNull()) {
        return QImage();
    }
    const QImage &picture = mFeed->picture();
    if (!mGrey) {
        return picture;
    }
    // The cache key identifies the image contents, so repeated paints of one picture convert it
    // once. The members are mutable because this happens in a const method.
    if (mGreyKey != picture.cacheKey()) {
        QImage grey = picture.convertToFormat(QImage::Format_Grayscale8);
        for (int y = 0; y < grey.height(); y++) {
            uchar *line = grey.scanLine(y);
            for (int x = 0; x < grey.width(); x++) {
                // Halves the brightness as well as removing colour: 200 becomes 100.
                line[x] = uchar(line[x] >> 1);
            }
        }
        mGreyImage = grey;
        mGreyKey = picture.cacheKey();
    }
    return mGreyImage;
}

QRectF CameraView::drawnRect() const
{
    if (!mFeed || mFeed->picture().isNull() || width() <= 0 || height() <= 0) {
        return QRectF();
    }
    // A 320x240 picture in a 400x400 item is fitted to 400x300 at y = 50. With fill it becomes
    // about 533x400 at x = -67, overhanging both sides.
    const QSizeF scaled
        = QSizeF(mFeed->picture().size())
              .scaled(QSizeF(width(), height()), mFill ? Qt::KeepAspectRatioByExpanding : Qt::KeepAspectRatio);
    return QRectF((width() - scaled.width()) / 2, (height() - scaled.height()) / 2, scaled.width(), scaled.height());
}

QColor CameraView::pixelAt(int x, int y) const
{
    const QImage image = displayed();
    // Coordinates are those of the picture, not the item, so scaling and mirroring play no part.
    // Outside the picture the colour is invalid.
    if (image.isNull() || !image.valid(x, y)) {
        return QColor();
    }
    return image.pixelColor(x, y);
}

void CameraView::paint(QPainter *painter)
{
    const QImage image = displayed();
    if (image.isNull()) {
        return;
    }
    painter->setRenderHint(QPainter::SmoothPixmapTransform, true);
    // Needed for fill, where the target rectangle extends beyond the item.
    painter->setClipRect(QRectF(0, 0, width(), height()));
    const QRectF target = drawnRect();
    // Together these map x to width - x; scaling alone would put the picture left of the item.
    if (mMirror) {
        painter->translate(width(), 0);
        painter->scale(-1, 1);
    }
    painter->drawImage(target, image, QRectF(0, 0, image.width(), image.height()));
}
