#include "qmlwindowcapture.h"

#include "kelbinterface.h"
#include "qmlui.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDebug>
#include <QtCore/QTimer>
#include <QtGui/QGuiApplication>
#include <QtGui/QImage>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickItemGrabResult>
#include <QtQuick/QQuickWindow>

#include <memory>

namespace {

constexpr int kQmlGrabDeadlineMs = 10000;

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

void reportQmlCapture(bool saved, const QString &path, const QSize &size)
{
    qDebug() << (saved ? "Saved" : "Could not save") << path << size;
    QCoreApplication::exit(saved ? 0 : 1);
}

void runQmlCapture(const QString &path)
{
    QQuickWindow *window = qmlCaptureWindow();
    if (!window) {
        qWarning() << "--screenshot: no QML window to capture";
        QCoreApplication::exit(1);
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

void captureQmlWindow(const QmlCaptureRequest &request)
{
    if (QQuickWindow *window = qmlCaptureWindow()) {
        if (request.width > 0 && request.height > 0) {
            window->resize(request.width, request.height);
        }
        if (!request.page.isEmpty() && window->property("page").isValid()) {
            // Only switches the window declares: setting one it lacks would
            // add a property the interface never reads.
            for (const char *name : {"showBoot", "showPreviewNotice"}) {
                if (window->metaObject()->indexOfProperty(name) >= 0) {
                    window->setProperty(name, false);
                }
            }
            window->setProperty("page", request.page);
        }
    }
    const bool withHost = !request.tcpHost.isEmpty();
    if (withHost) {
        if (KelbInterface *kelb = QmlUi::kelbInstance()) {
            kelb->connectTcp(request.tcpHost, request.tcpPort);
        }
    }
    const QString path = request.path;
    QTimer::singleShot(qmlCaptureWaitMs(withHost), [path]() { runQmlCapture(path); });
}
