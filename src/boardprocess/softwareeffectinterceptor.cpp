/*
 * Swaps one Material style file for a flat one while the engine resolves its address.
 * installWhenSoftware() first checks how the scene is rendered, and install() adds the interceptor
 * without asking. From then on the engine passes addresses through intercept(), which returns all
 * but that one unchanged.
 */
#include "softwareeffectinterceptor.h"

#include <QtCore/QObject>
#include <QtQml/QQmlEngine>
#include <QtQuick/QQuickWindow>
#include <QtQuick/QSGRendererInterface>

namespace {

const char *const kElevationEffectPath = "/qt-project.org/imports/QtQuick/Controls/Material/impl/ElevationEffect.qml";
const char *const kFlatElevationEffect = "qrc:/mobile/impl/FlatElevationEffect.qml";

bool rendersInSoftware()
{
    if (QQuickWindow::graphicsApi() == QSGRendererInterface::Software) {
        return true;
    }
    const QByteArray backend = qgetenv("QT_QUICK_BACKEND");
    return backend == "software" || qgetenv("QMLSCENE_DEVICE") == "softwarecontext";
}

} // namespace

QUrl SoftwareEffectInterceptor::intercept(const QUrl &path, DataType type)
{
    if (type == QmlFile && path.path() == QLatin1String(kElevationEffectPath)) {
        return QUrl(QLatin1String(kFlatElevationEffect));
    }
    return path;
}

void SoftwareEffectInterceptor::installWhenSoftware(QQmlEngine *engine)
{
    if (rendersInSoftware()) {
        install(engine);
    }
}

void SoftwareEffectInterceptor::install(QQmlEngine *engine)
{
    if (!engine) {
        return;
    }
    auto *interceptor = new SoftwareEffectInterceptor;
    engine->addUrlInterceptor(interceptor);
    // The engine does not own its interceptors, so its destroyed signal frees this one, at a point
    // where the engine's own destructor has already run.
    QObject::connect(engine, &QObject::destroyed, [interceptor]() { delete interceptor; });
}
