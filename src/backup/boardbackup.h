#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QMap>
#include <QtCore/QString>

class KelbInterface;

// What a firmware update must keep that lives on the board itself: its code
// (the installed packages as a bundle, else the plain script) and the
// script's settings, read before the update and put back after it.
//
// Reading the code and the settings goes through the code loader and the
// script console, which this build does not have yet: the reads report
// failure and the restore reports that it cannot run, so that no caller
// takes a script for saved or restored when it is not.

// The board's code for an update backup; ok tells whether the read worked
// (an empty result with ok true: the board holds no code).
QByteArray readBoardCodeForBackup(KelbInterface *kelb, bool *ok);
// The script's settings, addresses 0 to 255; true when all were read.
bool readBoardEeprom(KelbInterface *kelb, QMap<int, qint32> *values);
// After an update: puts the code (and, when given, the settings) back where
// the update erased them; report says what was done.
bool restoreUpdateBackup(KelbInterface *kelb, const QByteArray &script, const QMap<int, qint32> *settings,
                         QString *report);
