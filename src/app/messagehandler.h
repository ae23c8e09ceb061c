#pragma once

#include <QtCore/QMessageLogContext>
#include <QtCore/QString>

// The process-wide message handler of every mode except the desktop window:
// each message goes to standard error and, once --debugOutFile opened it, to
// the debug log file; a fatal message also leaves a crash text report in the
// application-data folder before the process aborts.

void messageHandler(QtMsgType type, const QMessageLogContext &context, const QString &msg);

// At most ten reports are kept: the oldest go before the new one is written.
void writeCrashReport(const QMessageLogContext &context, const QString &msg);

// The crash folder, created with its parents when missing.
QString crashDirectory();

// Opens the debug log file on its first call, emptying an existing file; later
// calls change nothing and report success. On failure the reason is printed
// and false returned.
bool openDebugLogFile(const QString &path);
bool isDebugLogFileOpen();
void closeDebugLogFile();
