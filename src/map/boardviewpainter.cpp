/*
 * Draws the board in software with QPainter. The setters store attitude and background in the
 * shared model, and the attitude ones also queue a repaint. Both paintEvent() and renderImage() go
 * through render(), which projects each face with the model's matrix, drops the faces turned away
 * and paints the rest as warped pictures.
 */
#include "boardviewpainter.h"

#include <QtCore/QTimer>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtGui/QPolygonF>
#include <QtGui/QVector4D>

BoardViewPainter::BoardViewPainter(QWidget *parent)
    : BoardView(parent)
{
    mModel.setBackground(palette().color(QPalette::Window));
}

void BoardViewPainter::setRollPitchYaw(double roll, double pitch, double yaw)
{
    mModel.setRollPitchYaw(roll, pitch, yaw);
    scheduleUpdate();
}

void BoardViewPainter::setQuaternion(float w, float x, float y, float z)
{
    mModel.setQuaternion(w, x, y, z);
    scheduleUpdate();
}

void BoardViewPainter::setBackgroundColor(double r, double g, double b, double a)
{
    mModel.setBackground(QColor::fromRgbF(float(r), float(g), float(b), float(a)));
}

QImage BoardViewPainter::renderImage()
{
    // A widget without an area has nothing to draw, and callers get a null image.
    if (size().isEmpty()) {
        return QImage();
    }
    QImage image(size(), QImage::Format_RGB32);
    QPainter painter(&image);
    render(painter, width(), height());
    return image;
}

void BoardViewPainter::render(QPainter &painter, int width, int height) const
{
    painter.fillRect(QRect(0, 0, width, height), mModel.background());
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    const QMatrix4x4 m = mModel.matrix(width, height);
    const QList<float> vertices = BoardModel::vertexData();
    // Filled once and kept; the member is mutable because render() is const.
    if (mFaces.isEmpty()) {
        mFaces = BoardModel::faceImages();
    }
    for (int face = 0; face < BoardModel::kFaces; face++) {
        QPolygonF screen;
        QPolygonF ndc;
        QPolygonF texture;
        const QImage &image = mFaces.at(face);
        bool behind = false;
        for (int corner = 0; corner < 4; corner++) {
            const float *v = vertices.constData() + (face * 4 + corner) * BoardModel::kFloatsPerVertex;
            const QVector4D clip = m * QVector4D(v[0], v[1], v[2], 1.0f);
            // A corner with w at or below zero lies behind the eye, where the division would give
            // a mirrored point, so the whole face is dropped.
            if (clip.w() <= 0.0f) {
                behind = true;
                break;
            }
            const double x = clip.x() / clip.w();
            const double y = clip.y() / clip.w();
            ndc << QPointF(x, y);
            // Maps -1..1 to pixels with y turned downwards: at width 200, x 0.5 lands on 150.
            screen << QPointF((x + 1.0) * 0.5 * width, (1.0 - y) * 0.5 * height);
            texture << QPointF(v[3] * image.width(), v[4] * image.height());
        }
        if (behind) {
            continue;
        }
        // Counter-clockwise in normalised coordinates (y up) is a front face,
        // as OpenGL culls by default.
        double area = 0.0;
        // The shoelace sum is twice the signed area; zero means a face seen edge-on, which is
        // dropped as well.
        for (int i = 0; i < 4; i++) {
            const QPointF &a = ndc.at(i);
            const QPointF &b = ndc.at((i + 1) % 4);
            area += a.x() * b.y() - b.x() * a.y();
        }
        if (area <= 0.0) {
            continue;
        }
        QTransform toScreen;
        if (!QTransform::quadToQuad(texture, screen, toScreen)) {
            continue;
        }
        painter.save();
        // The clip is in widget pixels, so it must be set before the face's transform is.
        painter.setClipPath([&screen] {
            QPainterPath path;
            path.addPolygon(screen);
            path.closeSubpath();
            return path;
        }());
        painter.setTransform(toScreen);
        painter.drawImage(QPointF(0, 0), image);
        painter.restore();
    }
}

void BoardViewPainter::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    render(painter, width(), height());
}

void BoardViewPainter::scheduleUpdate()
{
    // The timer belongs to this widget, so it cannot fire after the widget is gone.
    QTimer::singleShot(1, this, qOverload<>(&QWidget::update));
}
