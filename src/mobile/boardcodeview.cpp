/*
 * Runs a board's QML in an engine of its own and shows it as a single item in the program's scene.
 * The code's items live in a second QQuickWindow that is never shown; a render control draws it
 * into mFrame, directly in software or through an OpenGL framebuffer that is read back, and
 * paint() puts that image on the screen. Scene changes reach renderNow through a short timer.
 * Input takes the opposite way: events are copied and sent to the inner window under a forwarding
 * guard. Code that the engine interrupts is unloaded and stopped() is emitted.
 */
#include "boardcodeview.h"

#include "boardcodeengine.h"
#include "boardkelbfacade.h"
#include "boardqmluifacade.h"
#include "boardutilityfacade.h"
#include "kelbinterface.h"
#include "qmltrust.h"
#include "softwareeffectinterceptor.h"
#include "userinputgate.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDebug>
#include <QtGui/QGuiApplication>
#include <QtGui/QOffscreenSurface>
#include <QtGui/QOpenGLContext>
#include <QtGui/QPainter>
#include <QtOpenGL/QOpenGLFramebufferObject>
#include <QtQml/QQmlComponent>
#include <QtQml/QQmlContext>
#include <QtQuick/QQuickGraphicsDevice>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickRenderControl>
#include <QtQuick/QQuickRenderTarget>
#include <QtQuick/QQuickWindow>
#include <QtQuick/private/qquickrendercontrol_p.h>

namespace {

// The code's window reports the program's window as the one it is shown in,
// so that its popups, device pixel ratio and screen follow the program's,
// and its items take the keyboard focus while that window has it (Qt asks
// the render control's private side which window it draws for).
class HostedRenderControlPrivate : public QQuickRenderControlPrivate
{
public:
    HostedRenderControlPrivate(QQuickRenderControl *control, QQuickItem *host)
        : QQuickRenderControlPrivate(control)
        , mHost(host)
    {
    }
    bool isRenderWindow(const QWindow *w) override
    {
        // Without a host in a window no window can match, so nothing counts as the one drawn into.
        if (!mHost || !mHost->window() || !w) {
            return false;
        }
        // The host's window may itself be drawn through a render control, as in a QQuickWidget;
        // then the window on the screen is the one to compare with. A null result means that the
        // host's window is the real one.
        const QWindow *real = QQuickRenderControl::renderWindowFor(mHost->window());
        return w == (real ? real : mHost->window());
    }

private:
    // Guarded, because the pointer has to turn null if the item goes before the render control.
    QPointer<QQuickItem> mHost;
};

// The public side of the same answer: Qt asks renderWindow() for the window and the position in
// it, and the private class for a yes or no. Both must name the same window.
class HostedRenderControl : public QQuickRenderControl
{
public:
    explicit HostedRenderControl(QQuickItem *host)
        : QQuickRenderControl(*new HostedRenderControlPrivate(this, host))
        , mHost(host)
    {
    }
    QWindow *renderWindow(QPoint *offset) override
    {
        if (!mHost || !mHost->window()) {
            return nullptr;
        }
        if (offset) {
            *offset = mHost->mapToScene(QPointF(0, 0)).toPoint();
        }
        QWindow *real = QQuickRenderControl::renderWindowFor(mHost->window(), offset);
        return real ? real : mHost->window();
    }

private:
    QPointer<QQuickItem> mHost;
};

// Gathers a burst of change signals into one frame.
constexpr int kRenderDelayMs = 5;

} // namespace

// The order of the steps matters. The engine comes before the facades and the context properties,
// the window and its render control come before prepareGl, which uses both, and the root QML is
// created last, when the context and the interceptor are in place.
BoardCodeView::BoardCodeView(KelbInterface *kelb, const QString &folder, QQuickItem *parent)
    : QQuickPaintedItem(parent)
    , mKelb(kelb)
{
    // A Qt Quick item gets no mouse buttons and no hover events unless it asks for them, and then
    // there would be nothing to forward.
    setAcceptedMouseButtons(Qt::AllButtons);
    setAcceptHoverEvents(true);
    setFlag(ItemIsFocusScope, true);
    setActiveFocusOnTab(true);
    // The inner scene has a transparent background, so what lies behind the item must still be
    // drawn.
    setOpaquePainting(false);
    // What it holds is board code's: the facades below and the objects they
    // hand out (the configurations, whose powers over files then refuse).
    QmlTrust::markOutside(this);

    mEngine = new BoardCodeEngine(folder, this);
    mKelbFacade = new BoardKelbFacade(kelb, mEngine);
    auto *utility = new BoardUtilityFacade(mEngine);
    auto *qmlUi = new BoardQmlUiFacade(mEngine);
    QQmlContext *context = mEngine->rootContext();
    // Set on the root context, in which load() later creates the board's code, so these names
    // resolve there.
    context->setContextProperty(QStringLiteral("KelbIf"), mKelbFacade);
    context->setContextProperty(QStringLiteral("Utility"), utility);
    context->setContextProperty(QStringLiteral("QmlUi"), qmlUi);
    // Only the program ends the program.
    connect(mEngine, &QQmlEngine::quit, this,
            [] { qWarning().noquote() << "Board code asked the program to quit; it does not."; });
    connect(mEngine, &QQmlEngine::exit, this,
            [](int) { qWarning().noquote() << "Board code asked the program to exit; it does not."; });
    connect(mEngine, &BoardCodeEngine::interrupted, this, [this] {
        // The reason picks the wording used in both the log and the dialog. Bytes are shown in
        // MiB, and milliseconds are divided by 1000.0 to keep fractions: a limit of 1500 would
        // read 1.5 s.
        const bool memory = mEngine->stopReason() == BoardCodeEngine::Stop::TooMuchMemory;
        const QString why = memory
            ? tr("held more than %1 MiB of memory").arg(BoardCodeEngine::memoryLimitBytes() / (1024 * 1024))
            : tr("ran for more than %1 s without answering").arg(BoardCodeEngine::runLimitMs() / 1000.0);
        qWarning().noquote() << QStringLiteral("Board code %1 and was stopped.").arg(why);
        if (mKelb) {
            mKelb->emitMessageDialog(tr("Board Interface Stopped"),
                                     tr("The interface that the connected board carries %1 and was closed. The "
                                        "rest of the program goes on; reconnect the board to load its interface "
                                        "again.")
                                         .arg(why),
                                     false, false);
        }
        // Before the signal, so that whoever reacts to stopped() finds the code already gone.
        unload();
        emit stopped();
    });

    mRenderControl = new HostedRenderControl(this);
    mWindow = new QQuickWindow(mRenderControl);
    mWindow->setColor(Qt::transparent);
    // Decided once for the life of the view; resizeScene and renderNow choose their path by it.
    mSoftware = !prepareGl();
    if (mSoftware) {
        SoftwareEffectInterceptor::install(mEngine);
    }
    mRenderTimer.setSingleShot(true);
    mRenderTimer.setInterval(kRenderDelayMs);
    connect(&mRenderTimer, &QTimer::timeout, this, &BoardCodeView::renderNow);
    connect(mRenderControl, &QQuickRenderControl::renderRequested, this, &BoardCodeView::scheduleRender);
    connect(mRenderControl, &QQuickRenderControl::sceneChanged, this, &BoardCodeView::scheduleRender);

    // The program's own frame around the board's code. load() looks for an item named "container"
    // in it, so without this root nothing can be loaded.
    QQmlComponent rootComponent(mEngine, QUrl(QStringLiteral("qrc:/boardcode/BoardRoot.qml")));
    mRoot = rootComponent.create();
    if (auto *item = qobject_cast<QQuickItem *>(mRoot)) {
        item->setParentItem(mWindow->contentItem());
    } else {
        qWarning().noquote() << rootComponent.errorString();
    }
}

// Takes things down from the inside out. The board's objects go first, then the root, then the
// window and the render control, and the engine last because the objects before it were created by
// it.
BoardCodeView::~BoardCodeView()
{
    unload();
    delete mRoot;
    mRoot = nullptr;
    if (mGlContext && mGlSurface) {
        // The window, the render control and the framebuffer free OpenGL resources when they are
        // deleted, which needs their context to be current.
        mGlContext->makeCurrent(mGlSurface.get());
    }
    delete mWindow;
    mWindow = nullptr;
    delete mRenderControl;
    mRenderControl = nullptr;
    mFbo.reset();
    if (mGlContext) {
        mGlContext->doneCurrent();
    }
    delete mEngine;
    mEngine = nullptr;
}

// Tries to set up OpenGL drawing on a context of the view's own and returns false where the
// software path has to serve. The members are filled on success alone, so the destructor can tell
// from them whether there is a context to make current.
bool BoardCodeView::prepareGl()
{
    if (QQuickWindow::graphicsApi() != QSGRendererInterface::OpenGL) {
        return false;
    }
    const QString platform = QGuiApplication::platformName();
    if (platform == QLatin1String("offscreen") || platform == QLatin1String("minimal")) {
        return false;
    }
    auto context = std::make_unique<QOpenGLContext>();
    if (!context->create()) {
        return false;
    }
    auto surface = std::make_unique<QOffscreenSurface>();
    // The surface has to match the format of the context, or the context may not become current on
    // it.
    surface->setFormat(context->format());
    surface->create();
    if (!surface->isValid() || !context->makeCurrent(surface.get())) {
        return false;
    }
    // The device has to be set before initialize(), which then uses this context instead of
    // creating one; initialize() also needs it to be current.
    mWindow->setGraphicsDevice(QQuickGraphicsDevice::fromOpenGLContext(context.get()));
    if (!mRenderControl->initialize()) {
        context->doneCurrent();
        return false;
    }
    context->doneCurrent();
    mGlContext = std::move(context);
    mGlSurface = std::move(surface);
    return true;
}

// Creates the board's QML from its text and places it in the container. Returns false if there is
// no container, if the text does not compile, or if the engine was interrupted during start-up.
// The name becomes part of the URL, which error messages show and relative imports are resolved
// against.
bool BoardCodeView::load(const QString &text, const QString &name)
{
    auto *root = qobject_cast<QQuickItem *>(mRoot);
    QQuickItem *container = root ? root->findChild<QQuickItem *>(QStringLiteral("container")) : nullptr;
    if (!container) {
        return false;
    }
    QQmlComponent component(mEngine);
    component.setData(text.toUtf8(), QUrl(QStringLiteral("qrc:/boardcode/%1.qml").arg(name)));
    // Creation is split in two so that the object has its parent before completeCreate() runs the
    // Component.onCompleted handlers.
    QObject *object = component.beginCreate(mEngine->rootContext());
    if (!object) {
        qWarning().noquote() << component.errorString();
        return false;
    }
    if (auto *item = qobject_cast<QQuickItem *>(object)) {
        item->setParentItem(container);
    }
    // The QObject parent gives ownership to the container, also for a root object that is not a
    // visual item. The visual parent set above does not do that.
    object->setParent(container);
    component.completeCreate();
    if (mEngine->isInterrupted()) {
        return false;
    }
    mCode = object;
    // The host's tree finds the view under the name of the code it shows.
    if (!object->objectName().isEmpty()) {
        setObjectName(object->objectName());
    }
    // The property is optional: property() gives an invalid value when the code has none, and the
    // old title then stays. The text comes from the board, so its length is limited to 100
    // characters.
    const QVariant title = object->property("tabTitle");
    if (title.isValid() && !title.toString().isEmpty()) {
        mTabTitle = title.toString().left(100);
        emit tabTitleChanged();
    }
    resizeScene();
    scheduleRender();
    return true;
}

// Deletes the board's objects but keeps the root and the engine. Calling it again, or with nothing
// loaded, does no harm, which the interrupted handler and the destructor both rely on.
void BoardCodeView::unload()
{
    if (mCode) {
        delete mCode;
    }
    mCode = nullptr;
    update();
}

void BoardCodeView::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    // The base class goes first, since resizeScene works from the item's new size. A mere move
    // needs no new render target.
    QQuickPaintedItem::geometryChange(newGeometry, oldGeometry);
    if (newGeometry.size() != oldGeometry.size()) {
        resizeScene();
    }
}

// Fits the inner window, the root item and the render target to the item. The target counts in
// device pixels: an item of 300 by 200 at a ratio of 1.5 gets 450 by 300. An empty item still gets
// one pixel, as a target cannot be empty.
void BoardCodeView::resizeScene()
{
    // A geometry change can arrive when there is no inner window.
    if (!mWindow) {
        return;
    }
    const QSize logical = size().toSize().expandedTo(QSize(1, 1));
    mWindow->setGeometry(QRect(QPoint(0, 0), logical));
    if (auto *root = qobject_cast<QQuickItem *>(mRoot)) {
        root->setSize(QSizeF(logical));
    }
    const qreal dpr = window() ? window()->effectiveDevicePixelRatio() : 1.0;
    const QSize pixels = (QSizeF(logical) * dpr).toSize().expandedTo(QSize(1, 1));
    if (mSoftware) {
        if (mFrame.size() != pixels) {
            mFrame = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
            mFrame.setDevicePixelRatio(dpr);
            mFrame.fill(Qt::transparent);
            // The target points at the member itself, so a software frame is painted straight into
            // the image that paint() draws.
            mWindow->setRenderTarget(QQuickRenderTarget::fromPaintDevice(&mFrame));
        }
    } else if (!mFbo || mFbo->size() != pixels) {
        // Creating the framebuffer, and deleting the one it replaces, needs the current context.
        mGlContext->makeCurrent(mGlSurface.get());
        mFbo = std::make_unique<QOpenGLFramebufferObject>(pixels, QOpenGLFramebufferObject::CombinedDepthStencil);
        auto target = QQuickRenderTarget::fromOpenGLTexture(mFbo->texture(), pixels);
        // Tells the scene how many pixels a logical unit has; without it, the content would be
        // drawn at a ratio of 1 and fill just part of the target.
        target.setDevicePixelRatio(dpr);
        mWindow->setRenderTarget(target);
        mGlContext->doneCurrent();
    }
    scheduleRender();
}

// A running timer is not restarted, so code that changes without pause delays a frame by one
// interval at most instead of putting it off for good.
void BoardCodeView::scheduleRender()
{
    if (!mRenderTimer.isActive()) {
        mRenderTimer.start();
    }
}

// Draws one frame. The calls follow the order QQuickRenderControl requires: polish the items, then
// sync and render between beginFrame() and endFrame().
void BoardCodeView::renderNow()
{
    if (!mWindow || !mRenderControl) {
        return;
    }
    if (!mSoftware) {
        // There is no framebuffer until the first resizeScene, so there is nothing to draw into
        // yet.
        if (!mFbo) {
            return;
        }
        mGlContext->makeCurrent(mGlSurface.get());
    }
    mRenderControl->polishItems();
    mRenderControl->beginFrame();
    mRenderControl->sync();
    mRenderControl->render();
    mRenderControl->endFrame();
    if (!mSoftware) {
        const qreal dpr = mFrame.isNull() ? 1.0 : mFrame.devicePixelRatio();
        // Reads the pixels back while the context is still current. In software mode the frame is
        // already in mFrame.
        mFrame = mFbo->toImage();
        // While the item is in no window, the ratio of the previous frame is kept.
        mFrame.setDevicePixelRatio(window() ? window()->effectiveDevicePixelRatio() : dpr);
        mGlContext->doneCurrent();
    }
    update();
}

void BoardCodeView::paint(QPainter *painter)
{
    if (!mFrame.isNull()) {
        // Stretched over the whole item, so a frame from before a resize still fills it until the
        // next one is drawn.
        painter->drawImage(QRectF(QPointF(0, 0), size()), mFrame);
    }
}

// Sends a mouse event on to the inner window. The item's top left corner is that window's origin,
// so the item's local position serves as both the local and the scene position there.
void BoardCodeView::forwardMouse(QMouseEvent *event)
{
    if (!mWindow) {
        return;
    }
    QMouseEvent copy(event->type(), event->position(), event->position(), event->globalPosition(), event->button(),
                     event->buttons(), event->modifiers(), event->pointingDevice());
    {
        // The guard is alive just for the delivery: its scope marks what runs inside sendEvent()
        // as caused by forwarded input.
        const UserInputGate::ForwardingToBoardCode forwarding;
        QCoreApplication::sendEvent(mWindow, &copy);
    }
    // Accepted whatever the inner scene did with it. An ignored press would lose the item its
    // grab, and the moves and the release would not come here.
    event->accept();
}

void BoardCodeView::mousePressEvent(QMouseEvent *event)
{
    // The view takes the focus before the press is delivered, so that an item clicked in the
    // board's scene can take the keyboard.
    forceActiveFocus(Qt::MouseFocusReason);
    forwardMouse(event);
}

void BoardCodeView::mouseMoveEvent(QMouseEvent *event)
{
    forwardMouse(event);
}

void BoardCodeView::mouseReleaseEvent(QMouseEvent *event)
{
    forwardMouse(event);
}

void BoardCodeView::mouseDoubleClickEvent(QMouseEvent *event)
{
    forwardMouse(event);
}

// Hover is passed on as a mouse move with no button pressed, from which the inner window works out
// the hover state of its own items.
void BoardCodeView::hoverMoveEvent(QHoverEvent *event)
{
    if (!mWindow) {
        return;
    }
    QMouseEvent move(QEvent::MouseMove, event->position(), event->position(), event->globalPosition(), Qt::NoButton,
                     Qt::NoButton, event->modifiers());
    const UserInputGate::ForwardingToBoardCode forwarding;
    QCoreApplication::sendEvent(mWindow, &move);
}

void BoardCodeView::wheelEvent(QWheelEvent *event)
{
    if (!mWindow) {
        return;
    }
    QWheelEvent copy(event->position(), event->globalPosition(), event->pixelDelta(), event->angleDelta(),
                     event->buttons(), event->modifiers(), event->phase(), event->inverted(), event->source(),
                     event->pointingDevice());
    {
        const UserInputGate::ForwardingToBoardCode forwarding;
        QCoreApplication::sendEvent(mWindow, &copy);
    }
    // Unlike a mouse event, the wheel reports back what the inner scene decided, so a turn nobody
    // used there can scroll something around the view.
    event->setAccepted(copy.isAccepted());
}

// Keys that the board's code leaves unaccepted stay unaccepted here and go on to the program's own
// items, such as those that handle shortcuts.
void BoardCodeView::keyPressEvent(QKeyEvent *event)
{
    if (!mWindow) {
        return;
    }
    QKeyEvent copy(event->type(), event->key(), event->modifiers(), event->text(), event->isAutoRepeat(),
                   ushort(event->count()));
    {
        const UserInputGate::ForwardingToBoardCode forwarding;
        QCoreApplication::sendEvent(mWindow, &copy);
    }
    event->setAccepted(copy.isAccepted());
}

void BoardCodeView::keyReleaseEvent(QKeyEvent *event)
{
    // The copy takes its type from the event, so a release remains a release.
    keyPressEvent(event);
}

// The inner window is never shown and so gets no focus events from the platform. It learns of the
// view's focus here, and of its loss in focusOutEvent; the two must stay a pair, or its items
// would go on believing that they have the keyboard.
void BoardCodeView::focusInEvent(QFocusEvent *event)
{
    QQuickPaintedItem::focusInEvent(event);
    if (mWindow) {
        QFocusEvent copy(QEvent::FocusIn, event->reason());
        const UserInputGate::ForwardingToBoardCode forwarding;
        QCoreApplication::sendEvent(mWindow, &copy);
    }
}

void BoardCodeView::focusOutEvent(QFocusEvent *event)
{
    QQuickPaintedItem::focusOutEvent(event);
    if (mWindow) {
        QFocusEvent copy(QEvent::FocusOut, event->reason());
        const UserInputGate::ForwardingToBoardCode forwarding;
        QCoreApplication::sendEvent(mWindow, &copy);
    }
}
