#pragma once

class QObject;
class QQmlContext;
class QQmlEngine;

// Which QML may use the program's powers over files, uploads, servers and
// trust settings. QML a board or a package supplies is created in a context
// marked here. Every power asks allowed() first, and the answer follows the
// code that calls: the program's own objects (the connection object, the
// utility object, the host) serve the program's QML and the user's own file,
// never code running in a marked context, whichever object it calls. Calls
// from C++ alone pass.
class QmlTrust
{
public:
    // Objects created in this context, or in any context below it, are
    // outside code.
    static void markOutside(QQmlContext *context);
    // The object was made by outside code, or outside code is running now
    // (anywhere on the calling stack of a QML engine of the program).
    static bool isOutside(const QObject *object);
    static bool callerIsOutside() { return isOutside(nullptr); }
    // False, with a warning naming the call that was refused, for outside
    // code.
    static bool allowed(const QObject *object, const char *what);

    // Every engine the program makes: its own modules in qrc:/qt/qml, no
    // network request ever leaves it, and outside code running in it opens
    // no local file or folder by URL.
    static void prepareEngine(QQmlEngine *engine);

    // While outside code is being created: its literal property values are
    // set before any of its code runs, so no calling stack shows it yet.
    class CreatingOutside
    {
    public:
        CreatingOutside();
        ~CreatingOutside();
        CreatingOutside(const CreatingOutside &) = delete;
        CreatingOutside &operator=(const CreatingOutside &) = delete;
    };

private:
    // How isOutside asks QML contexts and engines. The first markOutside
    // installs it (and only what hosts QML links that), so that the modes
    // without QML need nothing of Qt Qml: there, no code is outside code.
    using OutsideCheck = bool (*)(const QObject *object);
    static void setOutsideCheck(OutsideCheck check);
    static int sCreatingOutside;
};
