#pragma once

#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtCore/QTimer>
#include <QtGui/QImage>
#include <QtQuick/QQuickPaintedItem>

#include <memory>

class BoardCodeEngine;
class BoardKelbFacade;
class KelbInterface;
class QOffscreenSurface;
class QOpenGLContext;
class QOpenGLFramebufferObject;
class QQuickRenderControl;
class QQuickWindow;

// Shows code from a board or a package inside the program's scene. The code
// runs in a board engine of its own and is drawn in a window of its own that
// never shows on screen; this item paints what that window drew and hands it
// the pointer, wheel and key events it gets, so the code sees its own scene
// only and nothing of the program's items.
class BoardCodeView : public QQuickPaintedItem
{
    Q_OBJECT
    Q_PROPERTY(QString tabTitle READ tabTitle NOTIFY tabTitleChanged)
    Q_PROPERTY(bool loaded READ loaded CONSTANT)

public:
    // folder: where the code keeps what it stores (its board's folder).
    BoardCodeView(KelbInterface *kelb, const QString &folder, QQuickItem *parent = nullptr);
    ~BoardCodeView() override;

    // Creates text in the board engine under the name given; false, with the
    // errors logged, when it does not load.
    bool load(const QString &text, const QString &name);
    bool loaded() const { return mCode != nullptr; }
    QString tabTitle() const { return mTabTitle; }

    // What the code's scene drew last (for captures and tests).
    QImage frame() const { return mFrame; }
    BoardCodeEngine *engine() const { return mEngine; }
    QObject *codeObject() const { return mCode; }
    // False when the scene draws through OpenGL (a desktop with a display),
    // true with Qt Quick's software renderer.
    bool drawsInSoftware() const { return mSoftware; }
    // Draws the scene now rather than at the next frame.
    void renderNow();

    void paint(QPainter *painter) override;

signals:
    void tabTitleChanged();
    // The code ran too long and was unloaded; the user was told.
    void stopped();

protected:
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void hoverMoveEvent(QHoverEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    void forwardMouse(QMouseEvent *event);
    void resizeScene();
    void scheduleRender();
    bool prepareGl();
    void unload();

    QPointer<KelbInterface> mKelb;
    BoardCodeEngine *mEngine = nullptr;
    BoardKelbFacade *mKelbFacade = nullptr;
    QQuickRenderControl *mRenderControl = nullptr;
    QQuickWindow *mWindow = nullptr;
    QObject *mRoot = nullptr;
    QPointer<QObject> mCode;
    QString mTabTitle;
    QImage mFrame;
    QTimer mRenderTimer;
    bool mSoftware = true;
    std::unique_ptr<QOpenGLContext> mGlContext;
    std::unique_ptr<QOffscreenSurface> mGlSurface;
    std::unique_ptr<QOpenGLFramebufferObject> mFbo;
};
