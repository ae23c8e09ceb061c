#pragma once

#include <QtCore/QMessageLogContext>
#include <QtCore/QString>

// The process-wide message handler of every mode except the desktop window:
// each message goes to standard error and, once --debugOutFile opened it, to
// the debug log file; a fatal message also leaves a crash text report in the
// application-data folder before the process aborts.

void messageHandler(QtMsgType type, const QMessageLogContext &context, const QString &msg);

// What the handler keeps beyond standard error: the line in the debug log
// file and, for a fatal message, the crash report. It neither prints nor
// aborts, so the desktop window's own handler calls it as well.
void keepMessage(QtMsgType type, const QMessageLogContext &context, const QString &msg);

// While a window mode opens its display (exitCode not 0), a fatal message
// means the platform could not start there: no crash, so the handler prints
// the message and hint, writes no crash report and ends the process with
// exitCode. 0 ends that stretch.
void setDisplayOpening(int exitCode, const QString &hint = QString());

// At most ten reports are kept: the oldest go before the new one is written.
void writeCrashReport(const QMessageLogContext &context, const QString &msg);

// The crash folder, created with its parents when missing.
QString crashDirectory();

// The debug log of --debugOutFile while the command line is read: the file is
// opened without touching what it holds, and the messages wait. Later calls
// change nothing and report success. On failure the reason is printed and
// false returned.
bool holdDebugLogFile(const QString &path);
// Ends the wait: with replace (a valid command line) the old content gives
// way, in one rename, to the waiting messages; otherwise they are appended
// after it, so a mistyped command line never costs the old log.
void settleDebugLogFile(bool replace);
// Both at once: opens the debug log file, replacing an existing one.
bool openDebugLogFile(const QString &path);
bool isDebugLogFileOpen();
// False when a write to the log failed since it was opened (said so then on
// standard error): a run asked to keep every message that could not fails.
bool closeDebugLogFile();
