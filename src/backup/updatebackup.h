#pragma once

#include "eepromtext.h"
#include "savedpackage.h"

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QMap>
#include <QtCore/QString>

// What a board held beside its firmware, in the forms it is kept in: the
// package bundle and the dated update-backup folder (its script-settings
// text is that of eepromtext.h).
// Free functions without state.

// All packages of a board in one byte array, in list order. Empty for a list
// too long for the bundle's one-byte count.
QByteArray writePackageBundle(const QList<SavedPackage> &packages);
// True when data is one complete, well-formed bundle; packages then holds it.
bool parsePackageBundle(const QByteArray &data, QList<SavedPackage> &packages);
// The package names for messages, "script" standing for the unnamed one.
QString savedPackageNames(const QList<SavedPackage> &packages);

// Writes script.bin and, when settings is not null, eeprom.txt into a new
// dated folder of name under the application data folder's "update-backups".
// Returns the folder, or an empty text when the name is not a safe folder
// name or a file could not be written.
QString writeUpdateBackup(const QString &name, const QByteArray &script, const QMap<int, qint32> *settings);
// The newest update-backup folder of name under base (empty: the default
// folder) that holds a script.bin; empty when there is none.
QString latestUpdateBackup(const QString &name, const QString &base = QString());
// Reads an update-backup folder; true when it holds a non-empty script.bin.
bool readUpdateBackup(const QString &folder, QByteArray &script, QMap<int, qint32> &settings, bool &hasSettings);
