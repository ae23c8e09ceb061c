/*
 * Sorts a log message by severity first, then by category, then by how its text starts; the first
 * test that matches decides, and what matches none is left for the terminal.
 */
#include "terminalnotes.h"

#include <cstring>

Q_LOGGING_CATEGORY(lcDeveloper, "fw.developer")

bool TerminalNotes::logOnly(QtMsgType type, const QMessageLogContext &context, const QString &msg)
{
    if (type == QtCriticalMsg || type == QtFatalMsg) {
        return false;
    }
    // A context may carry a null category, which strcmp must not get.
    const char *category = context.category ? context.category : "";
    // The 12 characters compared are the whole of "qt.bluetooth", so "qt.bluetooth.bluez" matches
    // too.
    if (std::strcmp(category, "fw.developer") == 0 || std::strncmp(category, "qt.bluetooth", 12) == 0) {
        return true;
    }
    // Qt raises these in its default category, with no adapter, scene
    // graph or plugin choice the user could change.
    static const char *const kPlatformNotes[] = {
        "QSGPlainTexture: Mipmap settings changed",
        "This plugin does not support propagateSizeHints()",
        "Cannot find a compatible running Bluez",
        "Cannot open Bluetooth Management socket",
        "Cannot find Bluez 5 adapter",
        "QStandardPaths: XDG_RUNTIME_DIR not set",
    };
    for (const char *note : kPlatformNotes) {
        if (msg.startsWith(QLatin1String(note))) {
            return true;
        }
    }
    return false;
}
