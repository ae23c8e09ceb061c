#pragma once

#include <QtCore/QPoint>
#include <QtCore/QSize>
#include <QtCore/QVector>
#include <QtGui/QColor>
#include <QtGui/QImage>
#include <QtWidgets/QWidget>

// The editable pixel canvas of the display image tool: a main image the user
// draws, an overlay layer blended over it and a second layer kept for
// display, with pan, zoom, a pixel grid and the coordinates under the cursor.
// Every change of what it shows is announced as the composite image.
class DisplayEdit : public QWidget
{
    Q_OBJECT

public:
    explicit DisplayEdit(QWidget *parent = nullptr);

    void setImageSize(int width, int height);
    QSize imageSize() const { return QSize(mWidth, mHeight); }
    QImage getImage() const;
    QImage getLayer1Image() const;
    void setImage(const QImage &img);
    QColor getPixel(int x, int y) const;
    QColor editColor() const { return mEditColor; }
    void setEditColor(QColor c);
    void clearImage();
    void clearLayer2();
    void setLayer2Visible(bool visible);
    void clearOverlay();
    void saveOverlayToLayer2();
    void drawOverlay(int x, int y, int cropX, int cropW, int cropY, int cropH, int imgCX, int imgCY, float rotCX,
                     float rotCY, float rotDeg, float scale, QColor transparentColor, QImage image);
    bool notifyIfChanged();
    // Overlay changes made between these two are announced once, at the
    // release, so a recomputation that clears and redraws composes once.
    void holdOverlayAnnouncements();
    void releaseOverlayAnnouncements();

    // The stored cells, for checks that must see an alpha the composite drops.
    QColor layer2Pixel(int x, int y) const { return QColor::fromRgba(mLayer2.at(index(x, y))); }
    QColor overlayPixel(int x, int y) const { return QColor::fromRgba(mOverlay.at(index(x, y))); }
    double zoom() const { return mZoom; }
    QPointF pan() const { return QPointF(mPanX, mPanY); }

signals:
    void imageUpdated(QImage img);
    void editColorChanged(QColor c);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    int index(int x, int y) const { return y * mWidth + x; }
    QRgb compositeAt(int i) const;
    QPoint pixelAt(QPointF widgetPos) const;
    bool drawAt(QPointF widgetPos);
    void changed();
    void announceOverlay();

    int mWidth = 0;
    int mHeight = 0;
    // Row-major cells, each with its own alpha.
    QVector<QRgb> mMain;
    QVector<QRgb> mOverlay;
    QVector<QRgb> mLayer2;
    QVector<QRgb> mAnnounced;
    QColor mEditColor = Qt::white;
    bool mLayer2Shown = true;
    double mZoom = 8.0;
    double mPanX = 0.0;
    double mPanY = 0.0;
    int mLastDragX = 1000000;
    int mLastDragY = 1000000;
    // Where the pointer last was over the widget; the highlight and readout
    // follow it. Until the first mouse event the system cursor stands in.
    QPointF mCursor;
    bool mCursorSeen = false;
    // Painting draws the composite as one picture; it is rebuilt only after
    // a change, not for every cursor move.
    mutable QImage mComposite;
    mutable bool mCompositeStale = true;
    // The coordinate readout as last drawn, and its text.
    QImage mReadout;
    QString mReadoutText;
    bool mOverlayHeld = false;
    bool mOverlayPending = false;
};
