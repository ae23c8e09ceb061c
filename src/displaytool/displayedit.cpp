/*
 * Shows and edits a small picture made of three equally sized layers: a main image, an optional
 * second layer above it and an overlay on top. Layer changes mark a cached composite stale;
 * getImage rebuilds it on demand for painting and for the imageUpdated signal. Edits to the main
 * image are announced after a comparison with the last announced copy, while changes to the other
 * layers are announced directly. Mouse and wheel handlers change pixels, pan or zoom, and
 * paintEvent applies the view limits before drawing. Code that writes a layer must set the stale
 * flag before calling getImage.
 */
#include "displayedit.h"

#include <QtGui/QCursor>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QWheelEvent>

#include <algorithm>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <cmath>
#include <limits>

namespace {

// Stands for no drag in progress. It must stay above the 99999 that mouseMoveEvent tests against.
constexpr int kDisplayEditNoDrag = 1000000;
constexpr QRgb kDisplayEditClear = 0x00000000;
constexpr QRgb kDisplayEditBlack = 0xff000000;

// Towards zero like a cast, but a value no int holds (a division by a zero
// scale, a huge product) lands far outside every picture instead of being
// undefined.
int displayEditTrunc(float v)
{
    // Written as a negated range test so that NaN, which fails both comparisons, is caught as
    // well.
    if (!(v > -2147483520.0f && v < 2147483520.0f)) {
        return std::numeric_limits<int>::min();
    }
    return int(v);
}

} // namespace

DisplayEdit::DisplayEdit(QWidget *parent)
    : QWidget(parent)
{
    setImageSize(128, 128);
    setMouseTracking(true);
}

// Gives the layers the same cell count, since one index addresses them all, and drops their
// contents. Negative sides become 0.
void DisplayEdit::setImageSize(int width, int height)
{
    mWidth = std::max(0, width);
    mHeight = std::max(0, height);
    const int cells = mWidth * mHeight;
    mMain.fill(kDisplayEditBlack, cells);
    mOverlay.fill(kDisplayEditClear, cells);
    mLayer2.fill(kDisplayEditClear, cells);
    // The blank picture counts as already announced, so resizing emits no signal and the next
    // notifyIfChanged compares against black.
    mAnnounced = mMain;
    mZoom = 8.0;
    // Pan is measured from the widget's centre, so minus half the zoomed size centres the canvas:
    // a width of 128 at zoom 8 covers 1024 screen pixels and gets -512.
    mPanX = -4.0 * mWidth;
    mPanY = -4.0 * mHeight;
    mCompositeStale = true;
}

// The overlay comes first, then the second layer if shown, then the main image. A partly
// transparent overlay pixel is mixed with the main image alone, whatever the second layer holds
// there. The index must lie within the layers.
QRgb DisplayEdit::compositeAt(int i) const
{
    const QRgb ov = mOverlay.at(i);
    const int a = qAlpha(ov);
    if (a != 0) {
        const QRgb m = mMain.at(i);
        if (a == 255) {
            return ov | 0xff000000;
        }
        const double f = a / 255.0;
        // With overlay alpha 128, a main value of 100 under an overlay value of 200 gives 150.
        auto mix = [f](int main, int over) { return int(std::lround(((1.0 - f) * main + f * over))); };
        return qRgb(mix(qRed(m), qRed(ov)), mix(qGreen(m), qGreen(ov)), mix(qBlue(m), qBlue(ov)));
    }
    if (mLayer2Shown && qAlpha(mLayer2.at(i)) != 0) {
        return mLayer2.at(i);
    }
    return mMain.at(i);
}

// Doesn't check its coordinates; callers have to keep them inside the canvas, as paintEvent does
// with curOn.
QColor DisplayEdit::getPixel(int x, int y) const
{
    return QColor::fromRgba(compositeAt(index(x, y)));
}

// Rebuilds the cached composite only when it is stale, so repeated paints and signals cost little.
// The result shares its data with the cache until either side is written.
QImage DisplayEdit::getImage() const
{
    if (mCompositeStale) {
        if (mComposite.size() != QSize(mWidth, mHeight)) {
            mComposite = QImage(mWidth, mHeight, QImage::Format_RGB32);
        }
        const QRgb *main = mMain.constData();
        const QRgb *over = mOverlay.constData();
        const QRgb *second = mLayer2.constData();
        for (int y = 0; y < mHeight; ++y) {
            // Writing through scanLine copies the picture once if an earlier
            // announcement still holds it.
            auto *line = reinterpret_cast<QRgb *>(mComposite.scanLine(y));
            const int row = y * mWidth;
            for (int x = 0; x < mWidth; ++x) {
                const int i = row + x;
                const QRgb ov = over[i];
                // The two common cases, an opaque overlay pixel and nothing above the main image,
                // are settled here to avoid a call per pixel. Their results must agree with
                // compositeAt.
                if (qAlpha(ov) == 255) {
                    line[x] = ov;
                } else if (qAlpha(ov) == 0 && !(mLayer2Shown && qAlpha(second[i]) != 0)) {
                    line[x] = main[i] | 0xff000000;
                } else {
                    line[x] = compositeAt(i) | 0xff000000;
                }
            }
        }
        mCompositeStale = false;
    }
    return mComposite;
}

// Reads the main image alone, ignoring the overlay and second layer, and builds a fresh picture on
// each call.
QImage DisplayEdit::getLayer1Image() const
{
    QImage img(mWidth, mHeight, QImage::Format_RGB32);
    for (int y = 0; y < mHeight; ++y) {
        auto *line = reinterpret_cast<QRgb *>(img.scanLine(y));
        for (int x = 0; x < mWidth; ++x) {
            line[x] = mMain.at(index(x, y)) | 0xff000000;
        }
    }
    return img;
}

// Copies from the top left corner and clips to the canvas. A smaller picture leaves the remaining
// pixels as they were, and so does each fully transparent pixel.
void DisplayEdit::setImage(const QImage &img)
{
    const QImage src = img.format() == QImage::Format_ARGB32 ? img : img.convertToFormat(QImage::Format_ARGB32);
    const int w = std::min(mWidth, src.width());
    const int h = std::min(mHeight, src.height());
    for (int y = 0; y < h; ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(src.constScanLine(y));
        for (int x = 0; x < w; ++x) {
            if (qAlpha(line[x]) != 0) {
                mMain[index(x, y)] = line[x];
            }
        }
    }
    mCompositeStale = true;
    if (notifyIfChanged()) {
        update();
    }
}

void DisplayEdit::setEditColor(QColor c)
{
    mEditColor = c;
    emit editColorChanged(c);
}

void DisplayEdit::clearImage()
{
    mMain.fill(kDisplayEditBlack);
    // Repaints in any case, whereas the signal below goes out only if the image wasn't already
    // black.
    changed();
    notifyIfChanged();
}

void DisplayEdit::clearLayer2()
{
    for (QRgb &c : mLayer2) {
        // Zero alpha is enough to hide a pixel, since compositeAt tests nothing else; the colour
        // bits stay behind.
        c &= 0x00ffffff;
    }
    changed();
    // Emitted directly because notifyIfChanged compares only the main image and would miss a
    // change to this layer.
    emit imageUpdated(getImage());
}

void DisplayEdit::setLayer2Visible(bool visible)
{
    mLayer2Shown = visible;
    changed();
    emit imageUpdated(getImage());
}

void DisplayEdit::clearOverlay()
{
    std::fill(mOverlay.begin(), mOverlay.end(), kDisplayEditClear);
    changed();
    announceOverlay();
}

// While announcements are held, any number of overlay changes collapse into one pending signal,
// sent on release. Repaints aren't held back.
void DisplayEdit::announceOverlay()
{
    if (mOverlayHeld) {
        mOverlayPending = true;
        return;
    }
    emit imageUpdated(getImage());
}

void DisplayEdit::holdOverlayAnnouncements()
{
    // A flag, not a counter: holds don't nest, and the first release ends them.
    mOverlayHeld = true;
}

void DisplayEdit::releaseOverlayAnnouncements()
{
    mOverlayHeld = false;
    if (mOverlayPending) {
        // Cleared before the signal, so that a slot which holds and draws again can set it without
        // losing its own announcement.
        mOverlayPending = false;
        emit imageUpdated(getImage());
    }
}

// Adds to the second layer: where the overlay is fully transparent, earlier content stays. The
// overlay itself isn't cleared, and no repaint or signal is triggered here.
void DisplayEdit::saveOverlayToLayer2()
{
    for (int i = 0; i < mOverlay.size(); ++i) {
        if (qAlpha(mOverlay.at(i)) != 0) {
            mLayer2[i] = mOverlay.at(i);
        }
    }
    mCompositeStale = true;
}

// Walks the target pixels inside the crop area and maps each back to a source pixel, so enlarging
// or rotating leaves no holes. A positive angle turns the picture counterclockwise on screen: at
// 90 degrees a point just right of the rotation centre ends up just above it.
void DisplayEdit::drawOverlay(int x, int y, int cropX, int cropW, int cropY, int cropH, int imgCX, int imgCY,
                              float rotCX, float rotCY, float rotDeg, float scale, QColor transparentColor,
                              QImage image)
{
    // Single-precision steps throughout, so that a board running the same
    // transform places every pixel where this preview does.
    const float phi = float(double(rotDeg) * M_PI / -180.0);
    const float s = std::sin(phi);
    const float c = std::cos(phi);
    // Where the source's top left corner would land without rotation: x = 64, imgCX = 16 and scale
    // 2 give 32. With no rotation and rotCX at 0, target column 37 is then 5 from the corner and
    // reads source column trunc(5 / 2) = 2.
    const int ox = displayEditTrunc(float(x) - float(imgCX) * scale);
    const int oy = displayEditTrunc(float(y) - float(imgCY) * scale);
    // The rotation centre is given in source pixels and scaled here, because the rotation is done
    // in target pixels before the division by scale.
    const float rx = rotCX * scale;
    const float ry = rotCY * scale;

    // RGB32 is ARGB32 with every alpha at 255: no conversion needed.
    const QImage src = image.format() == QImage::Format_ARGB32 || image.format() == QImage::Format_RGB32
        ? image
        : image.convertToFormat(QImage::Format_ARGB32);
    const int iw = src.width();
    const int ih = src.height();
    const QRgb transparent = transparentColor.rgba();
    // An invalid colour reports opaque black as its value, so without this flag black pixels would
    // be skipped when no transparent colour is set.
    const bool transparentValid = transparentColor.isValid();

    // Fetched once, so the list detaches from any shared copy before the loops write through the
    // raw pointer.
    QRgb *overlay = mOverlay.data();
    const uchar *bits = src.constBits();
    const qsizetype stride = src.bytesPerLine();
    const int rowStart = std::max(cropY, 0);
    const int colStart = std::max(cropX, 0);
    // Added in 64 bits because a large crop offset plus size could overflow an int.
    const int rowEnd = int(std::min<qint64>(qint64(cropY) + cropH, mHeight));
    const int colEnd = int(std::min<qint64>(qint64(cropX) + cropW, mWidth));

    auto place = [&](auto trunc) {
        for (int r = rowStart; r < rowEnd; ++r) {
            // Subtracted in 64 bits because displayEditTrunc may have returned the lowest int for
            // the origin.
            const float dy = float(qint64(r) - oy) - ry;
            QRgb *line = overlay + qsizetype(r) * mWidth;
            for (int q = colStart; q < colEnd; ++q) {
                const float dx = float(qint64(q) - ox) - rx;
                // The truncations after the rotation, after adding the centre and after the
                // division are each part of the result. Merging them would shift some pixels, and
                // the copies of this formula in placeFour must change with it.
                const int sx = trunc(float(trunc(float(trunc(dx * c + dy * s)) + rx)) / scale);
                const int sy = trunc(float(trunc(float(trunc(dy * c - dx * s)) + ry)) / scale);
                if (sx < 0 || sx >= iw || sy < 0 || sy >= ih) {
                    continue;
                }
                const QRgb px = reinterpret_cast<const QRgb *>(bits + sy * stride)[sx];
                if (transparentValid && px == transparent) {
                    continue;
                }
                // Replaces the overlay pixel, alpha included, without blending, so a source pixel
                // of alpha 0 clears what an earlier draw left there.
                line[q] = px;
            }
        }
    };
    // Where every intermediate value provably fits an int, the plain
    // conversion is the same truncation without the range checks.
    const double reach = std::abs(double(ox)) + std::abs(double(oy)) + std::abs(double(rx)) + std::abs(double(ry))
        + double(mWidth) + double(mHeight) + 4.0;
    // A zero, infinite or NaN scale fails here and takes the checked path. The reach is also
    // tested after dividing by scale, since a scale below 1 enlarges it.
    const bool fits = std::isfinite(scale) && std::isfinite(rx) && std::isfinite(ry) && std::abs(scale) > 0.0f
        && std::abs(ox) < 1000000000 && std::abs(oy) < 1000000000 && reach / std::abs(double(scale)) < 1.0e9
        && reach < 1.0e9;
    // Four pixels at a time: every step is the same single-precision
    // operation as above, lane by lane, so the places do not change.
    auto placeFour = [&]() {
#if defined(__SSE2__)
        const __m128 vc = _mm_set1_ps(c);
        const __m128 vs = _mm_set1_ps(s);
        const __m128 vrx = _mm_set1_ps(rx);
        const __m128 vry = _mm_set1_ps(ry);
        const __m128 vscale = _mm_set1_ps(scale);
        // Arguments run from the highest lane to the lowest, so lane 0 gets offset 0 and sxs[k]
        // belongs to column q + k.
        const __m128i lanes = _mm_set_epi32(3, 2, 1, 0);
        alignas(16) int sxs[4];
        alignas(16) int sys[4];
        for (int r = rowStart; r < rowEnd; ++r) {
            const float dy = float(qint64(r) - oy) - ry;
            // dy is constant along a row, so its two products are computed once per row.
            const __m128 vdys = _mm_mul_ps(_mm_set1_ps(dy), vs);
            const __m128 vdyc = _mm_mul_ps(_mm_set1_ps(dy), vc);
            QRgb *line = overlay + qsizetype(r) * mWidth;
            int q = colStart;
            for (; q + 4 <= colEnd; q += 4) {
                // Plain 32-bit arithmetic is enough here because fits has bounded ox.
                const __m128i rel = _mm_add_epi32(_mm_set1_epi32(q - ox), lanes);
                const __m128 dx = _mm_sub_ps(_mm_cvtepi32_ps(rel), vrx);
                const __m128 u = _mm_add_ps(_mm_mul_ps(dx, vc), vdys);
                const __m128 v = _mm_sub_ps(vdyc, _mm_mul_ps(dx, vs));
                // The cvtt conversions round towards zero as an int cast does; the rounding
                // variant would pick other source pixels.
                const __m128 u2 = _mm_add_ps(_mm_cvtepi32_ps(_mm_cvttps_epi32(u)), vrx);
                const __m128 v2 = _mm_add_ps(_mm_cvtepi32_ps(_mm_cvttps_epi32(v)), vry);
                _mm_store_si128(reinterpret_cast<__m128i *>(sxs),
                                _mm_cvttps_epi32(_mm_div_ps(_mm_cvtepi32_ps(_mm_cvttps_epi32(u2)), vscale)));
                _mm_store_si128(reinterpret_cast<__m128i *>(sys),
                                _mm_cvttps_epi32(_mm_div_ps(_mm_cvtepi32_ps(_mm_cvttps_epi32(v2)), vscale)));
                for (int k = 0; k < 4; ++k) {
                    const int sx = sxs[k];
                    const int sy = sys[k];
                    // As unsigned values, negative coordinates become huge, so one comparison
                    // covers both ends of the range.
                    if (unsigned(sx) >= unsigned(iw) || unsigned(sy) >= unsigned(ih)) {
                        continue;
                    }
                    const QRgb px = reinterpret_cast<const QRgb *>(bits + sy * stride)[sx];
                    if (transparentValid && px == transparent) {
                        continue;
                    }
                    line[q + k] = px;
                }
            }
            // Handles the up to three columns left over when the width isn't a multiple of four.
            for (; q < colEnd; ++q) {
                const float dx = float(qint64(q) - ox) - rx;
                const int sx = int(float(int(float(int(dx * c + dy * s)) + rx)) / scale);
                const int sy = int(float(int(float(int(dy * c - dx * s)) + ry)) / scale);
                if (sx < 0 || sx >= iw || sy < 0 || sy >= ih) {
                    continue;
                }
                const QRgb px = reinterpret_cast<const QRgb *>(bits + sy * stride)[sx];
                if (transparentValid && px == transparent) {
                    continue;
                }
                line[q] = px;
            }
        }
#else
        place([](float v) { return int(v); });
#endif
    };
    // An empty area skips the loops, yet the overlay is still announced below.
    if (rowStart < rowEnd && colStart < colEnd) {
        if (fits) {
            placeFour();
        } else {
            place(displayEditTrunc);
        }
    }
    changed();
    announceOverlay();
}

// Compares contents, so painting a pixel in the colour it already has sends no signal. The return
// value tells the caller whether a repaint is worthwhile.
bool DisplayEdit::notifyIfChanged()
{
    if (mMain == mAnnounced) {
        return false;
    }
    // Both lists share their data after this; the next write to mMain detaches it and leaves the
    // announced state untouched.
    mAnnounced = mMain;
    mCompositeStale = true;
    emit imageUpdated(getImage());
    return true;
}

void DisplayEdit::changed()
{
    mCompositeStale = true;
    update();
}

// The inverse of the view transform in paintEvent; change them together. In a widget 400 wide with
// zoom 8 and pan -512, x = 200 gives (200 + 512 - 200) / 8 = 64. Floor instead of a cast makes
// positions just left of the canvas give -1, not column 0.
QPoint DisplayEdit::pixelAt(QPointF widgetPos) const
{
    return QPoint(int(std::floor((widgetPos.x() - mPanX - width() * 0.5) / mZoom)),
                  int(std::floor((widgetPos.y() - mPanY - height() * 0.5) / mZoom)));
}

// Returns true only if the main image changed; a position off the canvas is ignored. Repainting is
// left to the caller.
bool DisplayEdit::drawAt(QPointF widgetPos)
{
    const QPoint p = pixelAt(widgetPos);
    if (p.x() < 0 || p.x() >= mWidth || p.y() < 0 || p.y() >= mHeight) {
        return false;
    }
    mMain[index(p.x(), p.y())] = mEditColor.rgba();
    mCompositeStale = true;
    return notifyIfChanged();
}

void DisplayEdit::mousePressEvent(QMouseEvent *event)
{
    setFocus();
    mCursor = event->position();
    mCursorSeen = true;
    // An exact comparison: Shift together with another modifier neither draws nor picks a colour.
    if (event->modifiers() != Qt::ShiftModifier) {
        return;
    }
    const QPoint p = pixelAt(event->position());
    if (p.x() < 0 || p.x() >= mWidth || p.y() < 0 || p.y() >= mHeight) {
        return;
    }
    if (event->buttons() & Qt::LeftButton) {
        if (drawAt(event->position())) {
            update();
        }
    } else if (event->buttons() & Qt::RightButton) {
        // The main image's colour, whatever the layers above show there.
        mEditColor = QColor::fromRgba(mMain.at(index(p.x(), p.y())));
        emit editColorChanged(mEditColor);
    }
}

void DisplayEdit::mouseMoveEvent(QMouseEvent *event)
{
    mCursor = event->position();
    mCursorSeen = true;
    if (event->buttons() & Qt::LeftButton) {
        const Qt::KeyboardModifiers mods = event->modifiers();
        if (mods == Qt::ShiftModifier) {
            drawAt(event->position());
        } else if (mods == Qt::ControlModifier || mods == (Qt::ControlModifier | Qt::ShiftModifier)) {
            // Held for drawing, not for moving.
        } else {
            const QPoint p = event->position().toPoint();
            // On the first move of a drag the stored position is still the sentinel, so that move
            // just records where the drag starts and the picture doesn't jump.
            if (mLastDragX <= 99999) {
                mPanX += p.x() - mLastDragX;
            }
            if (mLastDragY <= 99999) {
                mPanY += p.y() - mLastDragY;
            }
            mLastDragX = p.x();
            mLastDragY = p.y();
        }
    }
    // Needed even with no button down, because the highlighted pixel and the coordinates follow
    // the cursor.
    update();
}

void DisplayEdit::mouseReleaseEvent(QMouseEvent *event)
{
    // On release, buttons() holds those still pressed, so letting go of another button doesn't end
    // a left-button drag.
    if (!(event->buttons() & Qt::LeftButton)) {
        mLastDragX = kDisplayEditNoDrag;
        mLastDragY = kDisplayEditNoDrag;
    }
}

void DisplayEdit::wheelEvent(QWheelEvent *event)
{
    const Qt::KeyboardModifiers mods = event->modifiers();
    if (mods == Qt::ShiftModifier || mods == Qt::ControlModifier || mods == (Qt::ControlModifier | Qt::ShiftModifier)) {
        return;
    }
    // A usual wheel step of 120 gives 0.2, a zoom factor of 1.2. The clamp keeps the factor
    // between 0.2 and 1.8, so the zoom can't reach zero or turn negative.
    const double c = std::clamp(event->angleDelta().y() / 600.0, -0.8, 0.8);
    mZoom *= 1.0 + c;
    // Scaling the pan with the zoom keeps the picture point at the widget's centre in place. With
    // zoom 8 and pan -512 that is column 64; after one step, 9.6 and -614.4 give 64 again.
    mPanX *= 1.0 + c;
    mPanY *= 1.0 + c;
    update();
}

void DisplayEdit::paintEvent(QPaintEvent *)
{
    // The wheel handler leaves the zoom unbounded, so the limits are applied here, with the pan
    // scaled alike to keep the centre fixed.
    if (mZoom < 0.5) {
        mPanX *= 0.5 / mZoom;
        mPanY *= 0.5 / mZoom;
        mZoom = 0.5;
    } else if (mZoom > 40.0) {
        mPanX *= 40.0 / mZoom;
        mPanY *= 40.0 / mZoom;
        mZoom = 40.0;
    }
    // Bounds the pan to two billion canvas pixels, so the quotient in pixelAt still fits an int.
    const double limit = 2000000000.0 * mZoom;
    mPanX = std::clamp(mPanX, -limit, limit);
    mPanY = std::clamp(mPanY, -limit, limit);

    const int w = width();
    const int h = height();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setRenderHint(QPainter::TextAntialiasing, false);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.fillRect(rect(), Qt::black);

    QTransform view;
    view.translate(w / 2 + mPanX, h / 2 + mPanY);
    view.scale(mZoom, mZoom);

    // One unsmoothed scaled picture covers exactly the 1 x 1 squares of the
    // pixels; only the pixel under the cursor differs from the composite.
    const QPoint cur = pixelAt(mCursorSeen ? mCursor : QPointF(mapFromGlobal(QCursor::pos())));
    const bool curOn = cur.x() >= 0 && cur.x() < mWidth && cur.y() >= 0 && cur.y() < mHeight;
    if (mWidth > 0 && mHeight > 0) {
        painter.save();
        painter.setTransform(view);
        painter.drawImage(QRectF(0, 0, mWidth, mHeight), getImage());
        if (curOn) {
            QColor c = getPixel(cur.x(), cur.y());
            // Tints the pixel so that it stands out on dark and light colours alike: black gains
            // 0.2 green, while white, whose green is already full, loses 0.2 red and blue.
            if (c.greenF() < 0.5) {
                c.setGreenF(std::min(1.0f, c.greenF() + 0.2f));
            } else {
                c.setRedF(std::max(0.0f, c.redF() - 0.2f));
                c.setBlueF(std::max(0.0f, c.blueF() - 0.2f));
            }
            painter.fillRect(QRectF(cur.x(), cur.y(), 1, 1), c);
        }
        // Drops the view transform, since the grid and readout below are drawn in widget
        // coordinates.
        painter.restore();
    }

    // The grid is drawn untransformed so it stays thin at every zoom; lines
    // outside the widget are skipped. At a zoom of 1 or less the lines cover
    // every screen pixel of the canvas, so the canvas is filled instead.
    const QColor gridColor(0x80, 0x80, 0x80);
    if (mZoom <= 1.0) {
        const QRectF area = view.mapRect(QRectF(0, 0, mWidth, mHeight)).adjusted(-0.5, -0.5, 0.5, 0.5);
        painter.fillRect(area.toAlignedRect().intersected(rect()), gridColor);
    } else {
        // Each line is a one-pixel rectangle cut to the widget: filling spans
        // is many times cheaper than stroking lines, and the painter's own
        // clipping of lines many times the widget's length costs more still.
        const QPointF topLeft = view.map(QPointF(0, 0));
        const QPointF bottomRight = view.map(QPointF(mWidth, mHeight));
        // The ends are cut to just outside the widget, which keeps the rectangles small even when
        // the zoomed canvas is far larger.
        const int x0 = int(std::floor(std::max(topLeft.x(), -1.0)));
        const int x1 = int(std::floor(std::min(bottomRight.x(), double(w) + 1.0)));
        const int y0 = int(std::floor(std::max(topLeft.y(), -1.0)));
        const int y1 = int(std::floor(std::min(bottomRight.y(), double(h) + 1.0)));
        // There is one more line than there are rows, for the closing edge. If the canvas lies
        // wholly to one side, x0 exceeds x1 and the loop is skipped.
        for (int r = 0; r <= mHeight && x0 <= x1; ++r) {
            const double y = view.map(QPointF(0, r)).y();
            if (y >= -1 && y <= h + 1) {
                painter.fillRect(QRect(x0, int(std::floor(y)), x1 - x0 + 1, 1), gridColor);
            }
        }
        for (int c = 0; c <= mWidth && y0 <= y1; ++c) {
            const double x = view.map(QPointF(c, 0)).x();
            if (x >= -1 && x <= w + 1) {
                painter.fillRect(QRect(int(std::floor(x)), y0, 1, y1 - y0 + 1), gridColor);
            }
        }
    }

    painter.setOpacity(0.5);
    painter.fillRect(QRect(w - 100, h - 50, 100, 50), Qt::black);
    painter.setOpacity(1.0);
    // Laying the text out costs more than the rest of a paint; it is drawn
    // again only when the position it reads changes.
    const QString readout = QStringLiteral("X: %1\nY: %2").arg(cur.x()).arg(cur.y());
    const qreal ratio = devicePixelRatioF();
    if (readout != mReadoutText || mReadout.devicePixelRatio() != ratio) {
        mReadoutText = readout;
        // Allocated in device pixels and tagged with the ratio, so the text stays sharp on scaled
        // screens yet still covers 90 x 50 widget units.
        mReadout = QImage(QSize(90, 50) * ratio, QImage::Format_ARGB32_Premultiplied);
        mReadout.setDevicePixelRatio(ratio);
        mReadout.fill(Qt::transparent);
        QPainter text(&mReadout);
        text.setRenderHint(QPainter::TextAntialiasing, false);
        QFont font = painter.font();
        font.setPointSize(10);
        font.setFamily(QStringLiteral("Monospace"));
        text.setFont(font);
        text.setPen(Qt::white);
        text.drawText(QRect(0, 0, 90, 50), Qt::AlignLeft | Qt::AlignVCenter, readout);
    }
    painter.drawImage(QPoint(w - 90, h - 50), mReadout);
}
