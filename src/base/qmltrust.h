#pragma once

class QObject;
class QUrl;
class QQmlContext;
class QQmlEngine;

// Which QML may use the program's powers over files, uploads, servers and
// trust settings. QML a board or a package supplies is created in a context
// marked here. Every power asks allowed() first, and the answer follows the
// code that calls: the program's own objects (the connection object, the
// utility object, the host) serve the program's QML and the user's own file,
// never code running in a marked context, whichever object it calls. Calls
// from C++ alone pass. While outside code is loaded the check fails closed:
// whenever a QML engine is running, the call passes only when the innermost
// JavaScript frame is the program's own QML (its resources or the file the
// user named) and no outside frame lies below it. A call the engine makes
// with no frame of its own (a Promise job, Qt.callLater, a signal connected
// to a bound native), a frame without a QML context (a new Function body) or
// a stack that cannot be read counts as outside.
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
    // True while any live context is marked as outside code.
    static bool outsideCodeLoaded();
    // The context of the innermost outside frame on the calling stack of a
    // prepared engine; null when no outside frame is there (plain C++, the
    // program's own code, or a job the engine runs with no frame). Only what
    // links the QML side of these rules may ask.
    static QQmlContext *callerOutsideContext();
    // The user's own QML file (named on the command line): its code counts
    // as the program's own, like the program's resources.
    static void markOwn(const QUrl &file);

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

    // Tests only: the stack reader sees nothing from now on, and the
    // start-up check of the reader runs again (and so fails).
    static void blindReaderForTesting(bool blind);

private:
    // How isOutside asks QML contexts and engines. The first markOutside
    // installs it (and only what hosts QML links that), so that the modes
    // without QML need nothing of Qt Qml: there, no code is outside code.
    using OutsideCheck = bool (*)(const QObject *object);
    using OutsideLoaded = bool (*)();
    static void setOutsideCheck(OutsideCheck check, OutsideLoaded loaded);
    static int sCreatingOutside;
};
