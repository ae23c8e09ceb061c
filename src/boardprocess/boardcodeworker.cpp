#include "boardcodeworker.h"

#include "boardcodechannel.h"
#include "boardcodeengine.h"
#include "boardcodetext.h"
#include "boardkelbfacade.h"
#include "boardqmluifacade.h"
#include "boardutilityfacade.h"
#include "descriptorwalk.h"
#include "outsideurlopener.h"
#include "processsandbox.h"
#include "qmltrust.h"
#include "softwareeffectinterceptor.h"
#include "themecolors.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QPointer>
#include <QtCore/QSettings>
#include <QtCore/QTimer>
#include <QtGui/QGuiApplication>
#include <QtGui/QImage>
#include <QtGui/QInputMethodEvent>
#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>
#include <QtGui/QWheelEvent>
#include <QtQml/QQmlComponent>
#include <QtQml/QQmlContext>
#include <QtQml/QQmlProperty>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickRenderControl>
#include <QtQuick/QQuickRenderTarget>
#include <QtQuick/QQuickWindow>

#include <cstdlib>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace BoardWire;

// Frames at most this often; the program takes each before the next is
// drawn.
constexpr int kFrameIntervalMs = 16;
// A scene that asks for no picture this long after its last was taken is at
// rest: two of an animation's steps.
constexpr int kRestAfterMs = 2 * kFrameIntervalMs;
constexpr int kMaxTitleChars = 64;
constexpr int kMaxLogChars = 500;

BoardCodeChannel *gChannel = nullptr;
// The engine's last word on a module it refused, for the tab to say.
QString gRefusal;
// Where the code was loaded, so that the engine's places in it are said as
// lines of it.
QUrl gCodeUrl;

void sendLog(QtMsgType type, const QString &text)
{
    if (gChannel && !gChannel->broken()) {
        gChannel->send(Log, Writer().u8(quint8(type)).text(text.left(kMaxLogChars)).data());
    }
}

// What the code prints itself (console, in the categories it names) goes as
// it wrote it; what Qt says is put in the words the code knows.
void forwardLog(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (message.startsWith(QLatin1String("Board code may not import"))) {
        gRefusal = message;
    }
    const QLatin1String category(context.category ? context.category : "default");
    const bool saidByQt = category == QLatin1String("default") || category.startsWith(QLatin1String("qt."));
    sendLog(type, saidByQt ? BoardCodeText::plain(message, gCodeUrl, false) : message);
}

BoardCodeWorker::TypeRegistration gRegisterTypes = nullptr;

class Worker : public QObject
{
public:
    Worker(int fd, const QString &folder)
        : mChannel(fd, BoardCodeWorker::kMaxIncoming, true)
        , mFolder(folder)
    {
        gChannel = &mChannel;
        connect(&mChannel, &BoardCodeChannel::message, this, &Worker::onMessage);
        connect(&mChannel, &BoardCodeChannel::closed, this, [] {
            // The program went or gave up on this code: nothing is left to do.
            std::_Exit(0);
        });
        mRenderTimer.setSingleShot(true);
        connect(&mRenderTimer, &QTimer::timeout, this, &Worker::render);
        mRestTimer.setSingleShot(true);
        mRestTimer.setInterval(kRestAfterMs);
        connect(&mRestTimer, &QTimer::timeout, this, [this] {
            if (!mDirty && !mAwaitingTake && mMapped) {
                mChannel.send(AtRest, Writer().u32(mSerial).data());
            }
        });
        mSinceFrame.start();
        mClock.start();
    }

    ~Worker() override
    {
        gChannel = nullptr;
        // The code's objects go before the engine, keeping what they store.
        delete mCode;
        delete mRoot;
        delete mWindow;
        delete mEngine;
        unmap();
    }

    // The engine, the facades and the scene's window; false when the scene
    // cannot be made.
    bool prepare()
    {
        if (gRegisterTypes) {
            gRegisterTypes();
        }
        QmlTrust::markProcessAsBoardCode();
        OutsideUrlOpener::install();
        mEngine = new BoardCodeEngine(mFolder, this);
        mKelb = BoardCodeWorker::furnish(mEngine);
        BoardKelbFacade::Out out;
        out.packet = [this](const QByteArray &p) { mChannel.send(PacketOut, Writer().bytes(p).data()); };
        out.status = [this](const QString &t, bool good) { mChannel.send(Status, Writer().text(t).u8(good).data()); };
        out.dialog = [this](const QString &title, const QString &t, bool good) {
            mChannel.send(Dialog, Writer().text(title).text(t).u8(good).data());
        };
        mKelb->setOut(std::move(out));
        connect(mEngine, &QQmlEngine::quit, this, [] { qWarning().noquote() << "Board code asked to quit."; });
        connect(mEngine, &QQmlEngine::exit, this, [](int) { qWarning().noquote() << "Board code asked to exit."; });
        SoftwareEffectInterceptor::install(mEngine);
        // The engine's errors come here whole (place, line, kind) rather
        // than as the text it would print.
        mEngine->setOutputWarningsToStandardError(false);
        connect(mEngine, &QQmlEngine::warnings, this, [](const QList<QQmlError> &errors) {
            for (const QQmlError &error : errors) {
                sendLog(error.messageType(), BoardCodeText::plain(error.toString(), gCodeUrl, true));
            }
        });

        mWindow = new QQuickWindow(&mRenderControl);
        mWindow->setColor(Qt::transparent);
        connect(&mRenderControl, &QQuickRenderControl::renderRequested, this, &Worker::scheduleRender);
        connect(&mRenderControl, &QQuickRenderControl::sceneChanged, this, &Worker::scheduleRender);
        // Shown on the offscreen platform only, so that what asks whether
        // the scene is visible (a grab of an item) finds it is.
        mWindow->setGeometry(QRect(0, 0, 1, 1));
        mWindow->setVisible(true);
        return true;
    }

    void ready() { mChannel.send(Ready); }

    void stop(const QString &reason)
    {
        mChannel.send(Stopped, Writer().text(reason.left(300)).data());
        mChannel.flush();
        std::_Exit(0);
    }

private:
    void onMessage(quint8 kind, const QByteArray &payload)
    {
        Reader r(payload);
        switch (kind) {
        case End:
            // What the code keeps (its settings) is written as its objects go.
            QCoreApplication::quit();
            break;
        case Ping: {
            const quint32 seq = r.u32();
            mChannel.send(Pong, Writer().u32(seq).data());
            break;
        }
        case Load: {
            const QString name = r.text(256);
            const QString text = r.text(BoardCodeWorker::kMaxIncoming);
            if (r.ok()) {
                load(text, name);
            }
            break;
        }
        case Surface: {
            const quint32 serial = r.u32();
            const double logicalW = r.f64();
            const double logicalH = r.f64();
            const qint32 w = r.i32();
            const qint32 h = r.i32();
            const qint32 stride = r.i32();
            const double dpr = r.f64();
            const int fd = mChannel.takeFd();
            if (r.ok() && fd >= 0) {
                surface(fd, serial, QSizeF(logicalW, logicalH), QSize(w, h), stride, dpr);
            }
            if (fd >= 0) {
                ::close(fd);
            }
            break;
        }
        case FrameTaken:
            if (r.u32() == mSerial) {
                mAwaitingTake = false;
                if (mDirty) {
                    scheduleRender();
                } else {
                    // At rest once nothing asks for another picture for a
                    // while: what the picture asked for as it was drawn (a
                    // canvas painting at its laid-out size) has asked by
                    // now, and a running animation's next step, due
                    // sooner, comes before this even on a starved machine.
                    mRestTimer.start();
                }
            }
            break;
        case Theme: {
            const bool dark = r.u8() != 0;
            const bool windowColors = r.u8() != 0;
            const quint32 count = qMin<quint32>(r.u32(), 4096);
            // Read whole before any of it is used: a message cut short
            // changes nothing.
            QList<QPair<QString, quint32>> colors;
            for (quint32 i = 0; i < count; ++i) {
                const QString name = r.text(256);
                const quint32 rgb = r.u32();
                colors.append({name, rgb});
            }
            if (!r.ok()) {
                break;
            }
            ThemeColors::setDarkMode(dark);
            for (const auto &color : std::as_const(colors)) {
                ThemeColors::setAppRgb(color.first, color.second);
            }
            mWindowColors = windowColors;
            if (mRoot) {
                mRoot->setProperty("dark", dark);
                mRoot->setProperty("windowColors", windowColors);
            }
            if (auto *utility
                = mEngine ? mEngine->findChild<BoardUtilityFacade *>(QString(), Qt::FindDirectChildrenOnly) : nullptr) {
                utility->announceTheme();
            }
            break;
        }
        case Units: {
            const bool imperial = r.u8();
            const bool negative = r.u8();
            mKelb->setUnits(imperial, negative);
            break;
        }
        case LinkState: {
            const bool connected = r.u8();
            const QString port = r.text(1024);
            FW_RX_PARAMS p;
            p.major = r.i32();
            p.minor = r.i32();
            p.fwName = r.text(1024);
            p.hw = r.text(1024);
            p.uuid = r.bytes(64);
            p.isPaired = r.u8();
            p.isTestFw = r.i32();
            p.hwType = HW_TYPE(r.i32());
            p.customConfigNum = r.i32();
            p.hasPhaseFilters = r.u8();
            p.hasQmlHw = r.u8();
            p.qmlHwFullscreen = r.u8();
            p.hasQmlApp = r.u8();
            p.qmlAppFullscreen = r.u8();
            p.nrfNameSupported = r.u8();
            p.nrfPinSupported = r.u8();
            p.hwConfCrc = r.u32();
            const bool friendLink = r.u8();
            const bool limited = r.u8();
            const int event = r.u8();
            const bool rx = r.u8();
            mKelb->setLink(connected, port, p, friendLink, limited, event, rx);
            break;
        }
        case Config: {
            const qint32 which = r.i32();
            const QByteArray data = r.bytes(BoardCodeWorker::kMaxIncoming);
            mKelb->setConfig(which, data);
            break;
        }
        case PacketIn:
            mKelb->packetReceived(r.bytes(BoardCodeWorker::kMaxIncoming));
            break;
        case Mouse: {
            const auto type = QEvent::Type(r.u8());
            const double x = r.f64();
            const double y = r.f64();
            const auto button = Qt::MouseButton(r.u32());
            const auto buttons = Qt::MouseButtons(r.u32());
            const auto mods = Qt::KeyboardModifiers(r.u32());
            if (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonRelease || type == QEvent::MouseMove
                || type == QEvent::MouseButtonDblClick) {
                const QPointF at(x, y);
                QMouseEvent e(type, at, at, at, button, buttons, mods);
                e.setTimestamp(quint64(mClock.elapsed()));
                QCoreApplication::sendEvent(mWindow, &e);
            }
            break;
        }
        case Hover: {
            const double x = r.f64();
            const double y = r.f64();
            const auto mods = Qt::KeyboardModifiers(r.u32());
            const QPointF at(x, y);
            QMouseEvent e(QEvent::MouseMove, at, at, at, Qt::NoButton, Qt::NoButton, mods);
            e.setTimestamp(quint64(mClock.elapsed()));
            QCoreApplication::sendEvent(mWindow, &e);
            break;
        }
        case Wheel: {
            const double x = r.f64();
            const double y = r.f64();
            const int px = r.i32();
            const int py = r.i32();
            const int ax = r.i32();
            const int ay = r.i32();
            const QPoint pixel(px, py);
            const QPoint angle(ax, ay);
            const auto buttons = Qt::MouseButtons(r.u32());
            const auto mods = Qt::KeyboardModifiers(r.u32());
            const auto phase = Qt::ScrollPhase(r.u8());
            const bool inverted = r.u8();
            const QPointF at(x, y);
            QWheelEvent e(at, at, pixel, angle, buttons, mods, phase, inverted);
            e.setTimestamp(quint64(mClock.elapsed()));
            QCoreApplication::sendEvent(mWindow, &e);
            break;
        }
        case Key: {
            const auto type = QEvent::Type(r.u8());
            const int key = r.i32();
            const auto mods = Qt::KeyboardModifiers(r.u32());
            const QString text = r.text(256);
            const bool repeat = r.u8();
            const int count = int(r.u32());
            if (type == QEvent::KeyPress || type == QEvent::KeyRelease) {
                QKeyEvent e(type, key, mods, text, repeat, ushort(qBound(1, count, 1000)));
                e.setTimestamp(quint64(mClock.elapsed()));
                QCoreApplication::sendEvent(mWindow, &e);
            }
            break;
        }
        case Commit: {
            QInputMethodEvent e;
            e.setCommitString(r.text(4096));
            if (QObject *focus = mWindow->focusObject()) {
                QCoreApplication::sendEvent(focus, &e);
            }
            break;
        }
        case Focus: {
            const bool in = r.u8();
            const auto reason = Qt::FocusReason(r.u8());
            QFocusEvent e(in ? QEvent::FocusIn : QEvent::FocusOut, reason);
            QCoreApplication::sendEvent(mWindow, &e);
            break;
        }
        default:
            break;
        }
    }

    // The scene the code goes in, made once the theme came.
    bool makeRoot()
    {
        QQmlComponent rootComponent(mEngine, QUrl(QStringLiteral("qrc:/boardcode/BoardRoot.qml")));
        mRoot = qobject_cast<QQuickItem *>(rootComponent.create());
        if (!mRoot) {
            qWarning().noquote() << rootComponent.errorString();
            return false;
        }
        mRoot->setParentItem(mWindow->contentItem());
        mRoot->setProperty("dark", ThemeColors::isDarkMode());
        mRoot->setProperty("windowColors", mWindowColors);
        mRoot->setSize(QSizeF(mWindow->size()));
        return true;
    }

    void load(const QString &text, const QString &name)
    {
        if (!mRoot && !makeRoot()) {
            stop(QStringLiteral("its scene could not be made"));
            return;
        }
        QQuickItem *container = mRoot->findChild<QQuickItem *>(QStringLiteral("container"));
        if (!container || mCode) {
            return;
        }
        QQmlComponent component(mEngine);
        gCodeUrl = QUrl(QStringLiteral("qrc:/boardcode/%1.qml").arg(name));
        component.setData(text.toUtf8(), gCodeUrl);
        // A component with errors is not created at all: the engine would
        // only add a warning of its own about it. The user gets one sentence
        // with the line the code failed at, not the engine's list.
        QObject *object = component.isError() ? nullptr : component.beginCreate(mEngine->rootContext());
        if (!object) {
            const QList<QQmlError> errors = component.errors();
            QString first = QStringLiteral("its code made nothing");
            if (!errors.isEmpty()) {
                QString said = BoardCodeText::plain(errors.first().description(), gCodeUrl, true);
                while (said.endsWith(QLatin1Char('?')) || said.endsWith(QLatin1Char('.'))) {
                    said.chop(1);
                }
                first = errors.first().line() > 0 ? QStringLiteral("line %1: %2").arg(errors.first().line()).arg(said)
                                                  : said;
            }
            if (!gRefusal.isEmpty()) {
                first = gRefusal;
            }
            stop(QStringLiteral("its code did not load: %1").arg(first));
            return;
        }
        if (auto *item = qobject_cast<QQuickItem *>(object)) {
            item->setParentItem(container);
        }
        object->setParent(container);
        component.completeCreate();
        mCode = object;
        QQmlProperty title(object, QStringLiteral("tabTitle"));
        if (title.isValid()) {
            title.connectNotifySignal(this, SLOT(sendTitle()));
        }
        mChannel.send(Loaded, Writer().text(object->objectName().left(kMaxTitleChars)).data());
        sendTitleNow();
        scheduleRender();
    }

    void sendTitleNow()
    {
        if (!mCode) {
            return;
        }
        const QVariant title = mCode->property("tabTitle");
        if (title.isValid()) {
            mChannel.send(Title, Writer().text(title.toString().left(kMaxTitleChars)).data());
        }
    }

    void unmap()
    {
        if (mMapped) {
            ::munmap(mMapped, size_t(mMappedBytes));
            mMapped = nullptr;
            mMappedBytes = 0;
        }
    }

    void surface(int fd, quint32 serial, QSizeF logical, QSize pixels, int stride, double dpr)
    {
        struct stat st
        {
        };
        if (pixels.width() < 1 || pixels.height() < 1 || pixels.width() > BoardCodeWorker::kMaxSide
            || pixels.height() > BoardCodeWorker::kMaxSide || stride != pixels.width() * 4 || !(dpr > 0 && dpr < 16)
            || ::fstat(fd, &st) != 0 || qint64(st.st_size) < qint64(stride) * pixels.height()) {
            return;
        }
        void *mapped = ::mmap(nullptr, size_t(st.st_size), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        if (mapped == MAP_FAILED) {
            return;
        }
        // The scene draws straight into the program's memory (new memory
        // is cleared, so transparent): no picture of its own beside it and
        // no copy of each. The old memory goes once nothing draws into it.
        mImage = QImage(static_cast<uchar *>(mapped), pixels.width(), pixels.height(), stride,
                        QImage::Format_ARGB32_Premultiplied);
        mImage.setDevicePixelRatio(dpr);
        unmap();
        mMapped = static_cast<uchar *>(mapped);
        mMappedBytes = qint64(st.st_size);
        mSerial = serial;
        mStride = stride;
        mAwaitingTake = false;
        const QSize size = logical.toSize().expandedTo(QSize(1, 1));
        mWindow->setGeometry(QRect(QPoint(0, 0), size));
        // The platform tells the window its new size later; input that
        // comes before that must already find the scene at this size.
        mWindow->contentItem()->setSize(QSizeF(size));
        if (mRoot) {
            mRoot->setSize(QSizeF(size));
        }
        mWindow->setRenderTarget(QQuickRenderTarget::fromPaintDevice(&mImage));
        mDirty = true;
        scheduleRender();
    }

    void scheduleRender()
    {
        mRestTimer.stop();
        mDirty = true;
        if (mRenderTimer.isActive() || mAwaitingTake || !mMapped) {
            return;
        }
        mRenderTimer.start(int(qMax<qint64>(1, kFrameIntervalMs - mSinceFrame.elapsed())));
    }

    void render()
    {
        if (!mMapped || mAwaitingTake) {
            return;
        }
        mDirty = false;
        mRenderControl.polishItems();
        mRenderControl.beginFrame();
        mRenderControl.sync();
        mRenderControl.render();
        mRenderControl.endFrame();
        mAwaitingTake = true;
        mSinceFrame.restart();
        mChannel.send(FrameReady, Writer().u32(mSerial).i32(mImage.width()).i32(mImage.height()).i32(mStride).data());
    }

    Q_OBJECT
private slots:
    void sendTitle() { sendTitleNow(); }

private:
    BoardCodeChannel mChannel;
    QString mFolder;
    BoardCodeEngine *mEngine = nullptr;
    BoardKelbFacade *mKelb = nullptr;
    QQuickRenderControl mRenderControl;
    QQuickWindow *mWindow = nullptr;
    QQuickItem *mRoot = nullptr;
    // The window the scene is shown in draws in colours of its own.
    bool mWindowColors = false;
    QPointer<QObject> mCode;
    QImage mImage;
    QTimer mRenderTimer;
    QTimer mRestTimer;
    QElapsedTimer mSinceFrame;
    // Event times for the input handed on: the scene tells clicks from
    // double clicks and taps from presses by them.
    QElapsedTimer mClock;
    uchar *mMapped = nullptr;
    qint64 mMappedBytes = 0;
    quint32 mSerial = 0;
    int mStride = 0;
    bool mAwaitingTake = false;
    bool mDirty = false;
};

// A file in the folder that has a second name elsewhere (a hard link made
// from outside) would be written where the walls allow the folder alone:
// that name goes before the walls are up. The sweep goes by directory
// descriptors and follows no link, so that a tree made to lead it out of
// the folder does not; past its bounds it stops, and the program counts
// such a folder as over its own.
void dropSecondNames(const QString &folder)
{
    DescriptorWalk::walk(folder, {}, [](int dirFd, const char *name, const struct stat &st) {
        if (S_ISREG(st.st_mode) && st.st_nlink > 1) {
            ::unlinkat(dirFd, name, 0);
        }
    });
}

} // namespace

BoardKelbFacade *BoardCodeWorker::furnish(BoardCodeEngine *engine)
{
    auto *kelb = new BoardKelbFacade(engine);
    const std::pair<QString, QObject *> facades[] = {{QStringLiteral("KelbIf"), kelb},
                                                     {QStringLiteral("Utility"), new BoardUtilityFacade(engine)},
                                                     {QStringLiteral("QmlUi"), new BoardQmlUiFacade(engine)}};
    for (const auto &[name, facade] : facades) {
        engine->rootContext()->setContextProperty(name, facade);
        // What the engine says of a facade names it as the code does.
        BoardCodeText::knowAs(facade->metaObject(), name);
    }
    return kelb;
}

int BoardCodeWorker::run(int &argc, char **argv, TypeRegistration registerTypes)
{
    if (argc < 4) {
        return 2;
    }
    gRegisterTypes = registerTypes;
    bool ok = false;
    const int fd = QByteArray(argv[2]).toInt(&ok);
    if (!ok || fd < 3) {
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[3]);
    // Whatever the environment asks of Qt elsewhere: no display, software
    // drawing, no compiled copies kept, no local files through requests.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_QUICK_BACKEND", "software");
    qputenv("QML_DISABLE_DISK_CACHE", "1");
    qunsetenv("QML_XHR_ALLOW_FILE_READ");
    qunsetenv("QML_XHR_ALLOW_FILE_WRITE");
    // None of the program's settings: what the code keeps stays in its folder.
    QCoreApplication::setOrganizationName(QStringLiteral("board-code"));
    QCoreApplication::setApplicationName(QStringLiteral("board-code"));
    for (const auto format : {QSettings::NativeFormat, QSettings::IniFormat}) {
        for (const auto scope : {QSettings::UserScope, QSettings::SystemScope}) {
            QSettings::setPath(format, scope, folder + QStringLiteral("/.settings"));
        }
    }
    // No compiled code from what it runs: the engine interprets.
    qputenv("QV4_FORCE_INTERPRETER", "1");
    // The one folder it may write in is there before the walls name it.
    QDir().mkpath(folder);
    dropSecondNames(folder);

    // The walls go up while this is the process's one thread: before the
    // application object, the engine (whose loader starts at once) or
    // anything else starts another, as kernels before Landlock version 8
    // wall only the calling thread and those it starts later. What Qt,
    // its plugins and the fonts read later lies within the read-only walls.
    ProcessSandbox::Walls limits;
    limits.readWriteFolder = folder;
    limits.addressSpaceBytes = kAddressSpaceBytes;
    limits.maxDescriptors = kMaxDescriptors;
    limits.maxFileBytes = kMaxFileBytes;
    const ProcessSandbox::Outcome walls = ProcessSandbox::confine(limits);

    QGuiApplication app(argc, argv);
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    Worker worker(fd, folder);
    qInstallMessageHandler(forwardLog);
    // Without every wall the board's code does not run at all.
    if (!walls.complete()) {
        worker.stop(QStringLiteral("this system cannot wall it in: %1").arg(walls.reason()));
    }
    if (!worker.prepare()) {
        worker.stop(QStringLiteral("its scene could not be made"));
    }
    worker.ready();
    return app.exec();
}

#include "boardcodeworker.moc"
