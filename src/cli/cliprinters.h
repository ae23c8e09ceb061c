#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtCore/QVariantMap>

#include <cstdio>

// What the command-line modes print of the connection manager's reports:
// status messages, dialogs, upload status, file transfer progress, the
// settings an update changed and the app data a board sends.
class CliPrinters
{
public:
    // A status message at debug level when good, else at warning level;
    // serial port errors are dropped when asked (an upload resets the port).
    static void status(const QString &msg, bool isGood, bool dropSerialErrors);
    static void dialog(const QString &title, const QString &msg, bool isGood);
    // While held, a status that is not good is kept instead of printed: a
    // job that tells the failure in its own sentence takes it from here.
    static void holdFailures(bool hold);
    static QString heldFailure();
    // The progress line is rewritten in place and only when it has moved by a
    // whole percent; lastPercent is the share last written, kept by the caller.
    static void uploadStatus(std::FILE *out, double &lastPercent, const QString &status, double progress,
                             bool isOngoing);
    static void transferProgress(std::FILE *out, double percentage, double bytesPerSec);
    // Ends a progress line left open by transferProgress, so that what is
    // printed next starts on a line of its own; nothing when none is open.
    static void endProgressLine(std::FILE *out);
    // One setting that differs after a firmware update, as
    // "  <config> <name>: <before> -> <now> (<kind>)"; both values of a
    // secret-looking name show as "***".
    static QString migrationRow(const QVariantMap &row);
    // Whether a setting's name looks like it holds a secret: "pass", "key"
    // or "pin" anywhere in it, in any case.
    static bool isSecretName(const QString &name);
    // Text from a board with every control character replaced by "?", so
    // that no terminal escape reaches the console through it.
    static QString printable(const QString &text);
    // A text made for a rich-text label as a terminal shows it: without its
    // tags, its entities as the characters they stand for.
    static QString plainText(const QString &text);
    // The last status line said text, so that a result that comes both as a
    // status and from its job is said once.
    static bool justSaid(const QString &text);
    // App data that a board's script sends, written up to its first zero
    // byte and flushed at once, so a reading pipe sees each packet whole.
    static void appData(std::FILE *out, const QByteArray &data);
};
