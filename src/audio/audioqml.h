#pragma once

class QObject;
class QQmlEngine;

// The QML face of the tone and audio types, and the gate that keeps their
// file operations from QML the program did not write itself.
class AudioQml
{
public:
    // Registers TonePlayer, AudioPlayer, VorarirSounds, QMiniMp3 and
    // MiniMp3Dec, version 1.0, one module each.
    static void registerTypes();

    // Lets objects created in this engine read and write local files; the
    // program's own QML hosts call it, engines that run a board's QML don't.
    static void grantFileAccess(QQmlEngine *engine);
    // True for objects made from C++ and for those of a granted engine.
    // Refusals are logged.
    static bool fileAccessAllowed(const QObject *object);

private:
    // Whether an object's QML engine, if it has one, was granted access.
    // registerTypes and grantFileAccess install it (before either, no QML can
    // make these types or be granted anything), so that the modes without
    // QML need nothing of Qt Qml for the gate.
    using EngineCheck = bool (*)(const QObject *object);
    static void setEngineCheck(EngineCheck check);
};
