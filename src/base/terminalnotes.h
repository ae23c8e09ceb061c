#pragma once

#include <QtCore/QLoggingCategory>
#include <QtCore/QString>

// Lines a developer reads in the debug log but a user cannot act on: timings
// and capture sizes of our own (logged in the category below), and Qt's notes
// about the platform (Bluetooth without an adapter, the scene graph, the
// window plugin). The message handlers keep them off the terminal.
Q_DECLARE_LOGGING_CATEGORY(lcDeveloper)

class TerminalNotes
{
public:
    // True when the message belongs in the debug log only. Critical and
    // fatal messages always reach the terminal.
    static bool logOnly(QtMsgType type, const QMessageLogContext &context, const QString &msg);
};
