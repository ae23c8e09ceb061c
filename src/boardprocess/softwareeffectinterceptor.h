#pragma once

#include <QtQml/QQmlAbstractUrlInterceptor>

class QQmlEngine;

// Where Qt Quick renders without shaders (the software scene graph, as in a
// window capture without a display), the controls' shader effects would
// leave them undrawn: buttons without their background, switches without
// their handle. This points the Material style's elevation effect at a
// stand-in that draws the control without its shadow.
class SoftwareEffectInterceptor : public QQmlAbstractUrlInterceptor
{
public:
    QUrl intercept(const QUrl &path, DataType type) override;

    // Installs one on the engine when the scene graph renders in software;
    // the interceptor lives as long as the engine.
    // For an engine whose scene draws with the software renderer whatever
    // the rest of the program uses (a board view without OpenGL).
    static void install(QQmlEngine *engine);
    static void installWhenSoftware(QQmlEngine *engine);
};
