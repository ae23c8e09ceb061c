#pragma once

class QObject;
class QQmlEngine;
class QString;

// Code from a board or a package runs in a QML engine of its own, a board
// engine (BoardCodeEngine), that holds nothing of the program. A few program
// types can still be made there or handed to it as its own instances (the
// configuration model, the settings type); their powers over files ask here
// whether the object belongs to board code. The second wall (the file guard,
// the URL opener) asks whether a board engine is running code now.
class QmlTrust
{
public:
    // The object was made in a board engine or made for one.
    static bool isOutside(const QObject *object);
    // A board engine runs JavaScript on this thread now.
    static bool boardCodeRunning();
    // False, with a warning naming the call that was refused, for an object
    // of board code, or while board code runs.
    static bool allowed(const QObject *object, const char *what);
    // Marks an object the program makes for a board engine (and what it
    // owns) as board code's.
    static void markOutside(QObject *object);

    // Every engine the program makes for its own QML: its own modules in
    // qrc:/qt/qml and no network request ever leaving it.
    static void prepareEngine(QQmlEngine *engine);

private:
    // How the checks ask QML engines. What hosts QML installs them (the
    // first board engine does), so that the modes without QML need nothing
    // of Qt Qml: there, no code is board code.
    using OutsideCheck = bool (*)(const QObject *object);
    using RunningCheck = bool (*)();
    friend class BoardCodeEngine;
    static void setChecks(OutsideCheck outside, RunningCheck running);
};
