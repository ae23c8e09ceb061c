/*
 * Puts a Kelb3DView into a widget with the BoardView interface. Attitude and background are passed
 * straight on and the angles are read back from the view's model, so no second copy exists here.
 * The static available tells beforehand whether OpenGL can be used.
 */
#include "boardviewgl.h"

#include "kelb3dview.h"

#include <QtGui/QGuiApplication>
#include <QtGui/QOffscreenSurface>
#include <QtGui/QOpenGLContext>
#include <QtWidgets/QVBoxLayout>

BoardViewGl::BoardViewGl(QWidget *parent)
    : BoardView(parent)
    , mView(new Kelb3DView(this))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(mView);
}

void BoardViewGl::setRollPitchYaw(double roll, double pitch, double yaw)
{
    mView->setRollPitchYaw(roll, pitch, yaw);
}

void BoardViewGl::setQuaternion(float w, float x, float y, float z)
{
    mView->setQuaternion(w, x, y, z);
}

void BoardViewGl::setBackgroundColor(double r, double g, double b, double a)
{
    mView->setBackgroundColor(r, g, b, a);
}

QImage BoardViewGl::renderImage()
{
    return mView->grabFramebuffer();
}

double BoardViewGl::roll() const
{
    return mView->model().roll();
}

double BoardViewGl::pitch() const
{
    return mView->model().pitch();
}

double BoardViewGl::yaw() const
{
    return mView->model().yaw();
}

// Needs a running QGuiApplication. The named platforms are ruled out without trying a context.
bool BoardViewGl::available()
{
    const QString platform = QGuiApplication::platformName();
    for (const char *without : {"offscreen", "minimal", "vnc", "linuxfb"}) {
        if (platform == QLatin1String(without)) {
            return false;
        }
    }
    QOpenGLContext context;
    if (!context.create()) {
        return false;
    }
    QOffscreenSurface surface;
    surface.setFormat(context.format());
    surface.create();
    // Creating a context does not prove it usable, so it is also made current on a surface of the
    // same format.
    const bool current = surface.isValid() && context.makeCurrent(&surface);
    if (current) {
        // Released before the surface, which is destroyed ahead of the context.
        context.doneCurrent();
    }
    return current;
}
