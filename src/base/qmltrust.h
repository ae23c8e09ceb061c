#pragma once

class QObject;
class QQmlContext;
class QQmlEngine;

// Which QML may use the program's powers over files, uploads and servers.
// QML a board or a package supplies is created in a context marked here, and
// every type that writes files, uploads or listens asks allowed() first; the
// program's own QML and objects made from C++ pass.
class QmlTrust
{
public:
    // Objects created in this context, or in any context below it, are
    // outside code.
    static void markOutside(QQmlContext *context);
    static bool isOutside(const QObject *object);
    // False, with a warning naming what was refused, for outside code.
    static bool allowed(const QObject *object, const char *what);

    // Every engine the program makes: its own modules in qrc:/qt/qml, and no
    // network request ever leaves it.
    static void prepareEngine(QQmlEngine *engine);

private:
    // How isOutside asks an object's QML context. The first markOutside
    // installs it (and only what hosts QML links that), so that the modes
    // without QML need nothing of Qt Qml: there, no object is outside code.
    using OutsideCheck = bool (*)(const QObject *object);
    static void setOutsideCheck(OutsideCheck check);
};
