#include "qmlwindowcapture.h"

#include "boardcodeview.h"
#include "kelbinterface.h"
#include "qmlui.h"
#include "terminalnotes.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDebug>
#include <QtCore/QElapsedTimer>
#include <QtCore/QTimer>

#include <QtGui/QGuiApplication>
#include <QtGui/QImage>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickItemGrabResult>
#include <QtQuick/QQuickWindow>
#include <utility>

#include <cstdio>
#include <memory>

namespace {

constexpr int kQmlGrabDeadlineMs = 10000;
// How long a capture on a link waits for the board's answer before it
// settles anyway.
constexpr int kQmlLinkDeadlineMs = 10000;

QQuickWindow *qmlCaptureWindow()
{
    for (QWindow *w : QGuiApplication::topLevelWindows()) {
        auto *quick = qobject_cast<QQuickWindow *>(w);
        if (quick && quick->isVisible()) {
            return quick;
        }
    }
    return nullptr;
}

// The user reads what was written, as the desktop capture says it; the
// sizes in Qt's own notation are for the debug log.
void reportQmlCapture(bool saved, const QString &path, const QSize &size)
{
    if (saved) {
        qCDebug(lcDeveloper) << "Saved" << path << size;
        std::printf("wrote %s (%dx%d)\n", path.toLocal8Bit().constData(), size.width(), size.height());
        std::fflush(stdout);
    } else {
        qCritical() << "Could not save" << path;
    }
    QCoreApplication::exit(saved ? 0 : 1);
}

// The window's own name for a page asked for on the command line, where
// the window can tell one (a tab's title in another case, a sidebar title
// for its key).
QString qmlPageName(QQuickWindow *window, const QString &page)
{
    if (window->metaObject()->indexOfMethod("pageNameFor(QVariant)") < 0) {
        return page;
    }
    QVariant name;
    QMetaObject::invokeMethod(window, "pageNameFor", Q_RETURN_ARG(QVariant, name), Q_ARG(QVariant, page));
    return name.toString();
}

// A page asked for by its title that the window does not show by now: the
// picture would be of another page.
bool askedPageMissing(QQuickWindow *window, const QString &page)
{
    if (page.isEmpty() || window->metaObject()->indexOfMethod("shownPageTitle()") < 0) {
        return false;
    }
    QVariant shown;
    QVariant titles;
    QMetaObject::invokeMethod(window, "shownPageTitle", Q_RETURN_ARG(QVariant, shown));
    if (shown.toString() == qmlPageName(window, page)) {
        return false;
    }
    QMetaObject::invokeMethod(window, "pageTitles", Q_RETURN_ARG(QVariant, titles));
    // The board's own tab comes only once its consent question is answered,
    // and nobody answers it in a run the command line steers.
    const QObject *consent = window->findChild<QObject *>(QStringLiteral("qmlLoadDialog"));
    const QString waits = consent && consent->property("opened").toBool()
        ? QStringLiteral("; the board's interface waits for its question \"%1\", which nobody answers here: "
                         "askQmlLoad=false under [General] loads it without asking")
              .arg(consent->property("title").toString())
        : QString();
    qCritical().noquote() << QStringLiteral("--showPage: no page named \"%1\" in this window; its pages: %2%3")
                                 .arg(page, titles.toStringList().join(QStringLiteral(", ")), waits);
    return true;
}

// The board's own interface is still on its way: its firmware says it has
// one, and the fetch that follows a connect has not ended (a slow link or a
// busy machine takes longer than the settling time).
bool boardInterfaceComing()
{
    KelbInterface *kelb = QmlUi::kelbInstance();
    if (!kelb || !kelb->isPortConnected() || !kelb->fwRx() || kelb->customConfigRxDone()) {
        return false;
    }
    const FW_RX_PARAMS fw = kelb->getLastFwRxParams();
    return fw.hasQmlApp || fw.hasQmlHw;
}

bool pageSettled(QQuickWindow *window)
{
    if (window->metaObject()->indexOfMethod("pageSettled()") < 0) {
        return true;
    }
    QVariant settled;
    QMetaObject::invokeMethod(window, "pageSettled", Q_RETURN_ARG(QVariant, settled));
    return settled.toBool();
}

// What one capture has waited for so far: each capture waits afresh, however
// long one before it in the same process waited.
struct QmlCaptureRun
{
    QString path;
    QString page;
    QElapsedTimer boardFrames;
    QElapsedTimer sliding;
    QElapsedTimer interfaceComing;
    bool reasked = false;
    bool toldBoardLate = false;
};
using QmlCaptureRunPtr = std::shared_ptr<QmlCaptureRun>;

void runQmlCapture(const QmlCaptureRunPtr &run);

// The capture comes back in a moment for what it waits for (true), until it
// has waited the deadline from its first wait (false).
bool askAgainSoon(QElapsedTimer &since, const QmlCaptureRunPtr &run)
{
    if (!since.isValid()) {
        since.start();
    }
    if (since.elapsed() >= kQmlGrabDeadlineMs) {
        return false;
    }
    QTimer::singleShot(50, [run]() { runQmlCapture(run); });
    return true;
}

// True while a board view still owes its picture and the capture comes back
// for it; once it waited long enough, it is said and the capture goes on.
bool boardPicturesOwed(const QmlCaptureRunPtr &run)
{
    if (BoardCodeView::picturesOwed() == 0) {
        return false;
    }
    if (askAgainSoon(run->boardFrames, run)) {
        return true;
    }
    if (!std::exchange(run->toldBoardLate, true)) {
        qWarning().noquote() << "--screenshot:" << BoardCodeView::picturesOwedSentence();
    }
    return false;
}

bool pageShown(QQuickWindow *window, const QString &page)
{
    if (window->metaObject()->indexOfMethod("shownPageTitle()") < 0) {
        return true;
    }
    QVariant shown;
    QMetaObject::invokeMethod(window, "shownPageTitle", Q_RETURN_ARG(QVariant, shown));
    return shown.toString() == qmlPageName(window, page);
}

// A window opened on a page for the user: it switches to the page by itself
// as soon as the page is there (a board's tab comes with its code); this only
// says so, or that the page never came, once the settling time is over.
// Once shown, the page is the user's: moving on is not a missing page.
void watchLivePage(QQuickWindow *window, const QString &page, int settleMs)
{
    // Dies with the window; each look ends it once there is nothing left to
    // say.
    auto *timer = new QTimer(window);
    timer->setInterval(50);
    auto since = std::make_shared<QElapsedTimer>();
    since->start();
    const auto look = [timer, window, page, settleMs, since]() {
        if (pageShown(window, page)) {
            qCDebug(lcDeveloper).noquote() << "--showPage: opened" << page;
            timer->stop();
            timer->deleteLater();
            return;
        }
        // A board's interface still being fetched may bring the page, a
        // while past the settling time.
        if (since->elapsed() >= settleMs
            && !(boardInterfaceComing() && since->elapsed() < settleMs + kQmlLinkDeadlineMs)) {
            timer->stop();
            timer->deleteLater();
            if (askedPageMissing(window, page)) {
                QCoreApplication::exit(-61);
            }
        }
    };
    QObject::connect(timer, &QTimer::timeout, timer, look);
    timer->start();
    look();
}

void runQmlCapture(const QmlCaptureRunPtr &run)
{
    const QString &path = run->path;
    const QString &page = run->page;
    QQuickWindow *window = qmlCaptureWindow();
    if (!window) {
        qWarning() << "--screenshot: no QML window to capture";
        QCoreApplication::exit(1);
        return;
    }
    // A board's interface still being fetched is waited for, a while at
    // most: the page asked for may be its tab.
    if (boardInterfaceComing() && askAgainSoon(run->interfaceComing, run)) {
        return;
    }
    // Board code draws in its own process: the picture waits for each
    // board view's picture of its present size (or its end), a while at
    // most.
    if (boardPicturesOwed(run)) {
        return;
    }
    // A page of a board's code is named once its process loaded it: asked
    // again now that it is there.
    if (!page.isEmpty() && !std::exchange(run->reasked, true) && window->property("page").isValid()
        && window->property("page").toString() == page && !pageShown(window, page)) {
        window->setProperty("page", QString());
        window->setProperty("page", page);
        // The page slides in first.
        QTimer::singleShot(600, [run]() { runQmlCapture(run); });
        return;
    }
    // The picture is of the page at rest, not halfway through its slide,
    // however late a loaded machine plays the slide.
    if (!pageSettled(window)) {
        if (askAgainSoon(run->sliding, run)) {
            return;
        }
        qWarning() << "--screenshot: the page was still sliding in";
    }
    // The page at rest may have handed a board view its size only now.
    if (boardPicturesOwed(run)) {
        return;
    }
    if (askedPageMissing(window, page)) {
        QCoreApplication::exit(-61);
        return;
    }
    const QImage image = window->grabWindow();
    if (!image.isNull()) {
        reportQmlCapture(image.save(path), path, image.size());
        return;
    }
    QSharedPointer<QQuickItemGrabResult> result;
    if (QQuickItem *content = window->contentItem()) {
        result = content->grabToImage();
    }
    if (!result) {
        qWarning() << "--screenshot: the window cannot be grabbed";
        QCoreApplication::exit(1);
        return;
    }
    // The software renderer answers a grab on its next frame; a window that
    // never renders again would otherwise leave the process waiting forever.
    auto done = std::make_shared<bool>(false);
    QObject::connect(result.data(), &QQuickItemGrabResult::ready, result.data(), [result, path, done]() {
        *done = true;
        reportQmlCapture(result->saveToFile(path), path, result->image().size());
    });
    QTimer::singleShot(kQmlGrabDeadlineMs, [result, done]() {
        if (!*done) {
            *done = true;
            qWarning() << "--screenshot: the window cannot be grabbed";
            QCoreApplication::exit(1);
        }
    });
}

} // namespace

int qmlCaptureWaitMs(bool withHost)
{
    bool ok = false;
    const int fromEnv = qEnvironmentVariableIntValue("KT_SCREENSHOT_WAIT_MS", &ok);
    if (ok && fromEnv > 0) {
        return fromEnv;
    }
    return withHost ? 6000 : 1500;
}

void passQmlStartScreens(const QmlCaptureRequest &request)
{
    QQuickWindow *window = qmlCaptureWindow();
    if (!window) {
        return;
    }
    // The picture is of the interface a user works in, not of what stands
    // in front of it at start: only switches the window declares, as
    // setting one it lacks would add a property it never reads. A live
    // window the command line steers has nobody to answer the preview
    // notice either; its boot screen plays as for a user.
    for (const char *name : {"showBoot", "showPreviewNotice"}) {
        const bool off = !request.path.isEmpty() || qstrcmp(name, "showPreviewNotice") == 0;
        if (off && window->metaObject()->indexOfProperty(name) >= 0) {
            window->setProperty(name, false);
        }
    }
    // Nor the connect screen, while the command line makes the link it was
    // given; a link that fails brings it back.
    if (!request.tcpHost.isEmpty() && window->metaObject()->indexOfProperty("connectSteered") >= 0) {
        window->setProperty("connectSteered", true);
    }
}

void captureQmlWindow(const QmlCaptureRequest &request)
{
    if (QQuickWindow *window = qmlCaptureWindow()) {
        if (request.width > 0 && request.height > 0) {
            window->resize(request.width, request.height);
        }
    }
    passQmlStartScreens(request);
    const bool withHost = !request.tcpHost.isEmpty();
    const QString path = request.path;
    const QString page = request.page;
    if (QQuickWindow *window = qmlCaptureWindow(); window && !page.isEmpty() && window->property("page").isValid()) {
        window->setProperty("page", qmlPageName(window, page));
    }
    const auto settleThenCapture = [path, page](bool onBoard) {
        if (path.isEmpty()) {
            // No picture to settle for: the window is the user's at once.
            if (QQuickWindow *window = qmlCaptureWindow(); window && !page.isEmpty()) {
                watchLivePage(window, page, qmlCaptureWaitMs(onBoard));
            }
            return;
        }
        auto run = std::make_shared<QmlCaptureRun>();
        run->path = path;
        run->page = page;
        QTimer::singleShot(qmlCaptureWaitMs(onBoard), [run]() { runQmlCapture(run); });
    };
    KelbInterface *kelb = withHost ? QmlUi::kelbInstance() : nullptr;
    if (!kelb) {
        settleThenCapture(withHost);
        return;
    }
    // The picture is of the interface on the board: the settling time counts
    // from the board's answer to who it is, not from the attempt to reach it,
    // or a short settle would show the connect screen. A link that gave up
    // is told at once, and the picture shows the connect screen with its
    // reason without waiting out the deadline.
    auto waiting = new QObject(kelb);
    const QString target = QStringLiteral("%1:%2").arg(request.tcpHost).arg(request.tcpPort);
    const auto linkSettled = [waiting, settleThenCapture, kelb, target]() {
        if (waiting->property("started").toBool()) {
            return;
        }
        waiting->setProperty("started", true);
        waiting->deleteLater();
        const bool onBoard = kelb->fwRx();
        if (onBoard) {
            std::printf("Connected to %s\n", target.toLocal8Bit().constData());
            std::fflush(stdout);
        } else {
            qWarning().noquote() << kelb->connectFailedText(target, kQmlLinkDeadlineMs);
        }
        settleThenCapture(onBoard);
    };
    QObject::connect(kelb, &KelbInterface::fwRxChanged, waiting, [linkSettled](bool rx, bool) {
        if (rx) {
            linkSettled();
        }
    });
    QObject::connect(kelb, &KelbInterface::linkErrorChanged, waiting, [linkSettled, kelb](const QString &text) {
        if (!text.isEmpty() && !kelb->isPortConnected()) {
            linkSettled();
        }
    });
    QTimer::singleShot(kQmlLinkDeadlineMs, waiting, linkSettled);
    kelb->connectTcp(request.tcpHost, request.tcpPort);
}
