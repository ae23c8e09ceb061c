#pragma once

#include "camerafeed.h"

#include <QtCore/QPointer>
#include <QtGui/QImage>
#include <QtQuick/QQuickPaintedItem>

// Paints the picture of a camera feed, fitted into the item or covering it,
// optionally mirrored and optionally greyed out for a picture no longer live.
class CameraView : public QQuickPaintedItem
{
    Q_OBJECT
    Q_PROPERTY(CameraFeed *feed READ feed WRITE setFeed NOTIFY feedChanged)
    Q_PROPERTY(bool fill READ fill WRITE setFill NOTIFY fillChanged)
    Q_PROPERTY(bool grey READ grey WRITE setGrey NOTIFY greyChanged)
    Q_PROPERTY(bool mirror READ mirror WRITE setMirror NOTIFY mirrorChanged)

public:
    explicit CameraView(QQuickItem *parent = nullptr);

    CameraFeed *feed() const { return mFeed; }
    bool fill() const { return mFill; }
    bool grey() const { return mGrey; }
    bool mirror() const { return mMirror; }

    void setFeed(CameraFeed *feed);
    void setFill(bool fill);
    void setGrey(bool grey);
    void setMirror(bool mirror);

    Q_INVOKABLE QRectF drawnRect() const;
    Q_INVOKABLE QColor pixelAt(int x, int y) const;

    void paint(QPainter *painter) override;

signals:
    void feedChanged();
    void fillChanged();
    void greyChanged();
    void mirrorChanged();

private:
    QImage displayed() const;

    QPointer<CameraFeed> mFeed;
    bool mFill = false;
    bool mGrey = false;
    bool mMirror = false;
    mutable QImage mGreyImage;
    mutable qint64 mGreyKey = -1;
};
