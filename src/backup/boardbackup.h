#pragma once

#include "savedpackage.h"

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QMap>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVariantMap>

class BoardCodeStore;
class BoardSession;

// Reads what a board keeps beside its configurations: the stored script,
// the settings the script keeps (addresses 0 to 255, through the script
// console) and the installed packages. Each call blocks in nested event
// loops and keeps nothing between calls; none reports to the user itself.
// Package reads go through a store the caller made on the same board.

// The stored script as the board serves it. ok false when a part did not
// come, the board announced more than any code area holds, or its replies
// stopped adding bytes; ok true with an empty result: no script is stored.
QByteArray readBoardScript(BoardSession *session, bool *ok);
// Saved code that is a whole stored image: its length word counts the bytes
// after the head and flags word.
bool isStoredScriptImage(const QByteArray &code);
// A script as the board's engine sees it: without a stored image's head and
// flags word, so that a saved image and the board's served script compare.
QByteArray scriptBody(const QByteArray &code);

// What the script engine printed in answer to command, one line per printed
// piece; ends quietMs after the last piece or timeoutMs after sending.
QString runReplCommand(BoardSession *session, const QString &command, int quietMs, int timeoutMs);

// The console command that reads count settings from first on.
QString eepromReadCommand(int first, int count);
// Takes the last parenthesised list of reply: exactly count pieces, each
// "nil" (unset, left out) or a 32-bit integer with an optional "i32".
// Values taken before a failing piece stay in values.
bool parseEepromReply(const QString &reply, int first, int count, QMap<int, qint32> &values);
// All 256 settings, 16 per command (8 per command for a block that did not
// parse); true when every block was read. values is not cleared first.
bool readBoardEeprom(BoardSession *session, QMap<int, qint32> *values);
// Console commands that store values, each at most maxLength characters
// (unless one store alone is longer) and answered by "t".
QStringList eepromStoreCommands(const QMap<int, qint32> &values, int maxLength);

// The package report, asked up to tries times until one says "supported".
QVariantMap queryPackageReport(BoardCodeStore *store, int tries);
// Every installed package with its code and QML, in report order; true when
// each was read whole. supported tells whether the board lists packages.
bool readInstalledPackages(BoardCodeStore *store, QList<SavedPackage> &packages, bool &supported, int reportTries);
// The board's code for an update backup: a package bundle when the board
// lists packages, else its plain stored script; empty with ok true when it
// holds nothing.
QByteArray readBoardCodeForBackup(BoardSession *session, BoardCodeStore *store, bool *ok);
