#pragma once

#include "eepromtext.h"
#include "savedpackage.h"

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QMap>
#include <QtCore/QString>
#include <QtCore/QStringList>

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
// The update-backup folders of name under base (empty: the default folder)
// that hold a script.bin, newest first.
QStringList updateBackups(const QString &name, const QString &base = QString());
// The newest of them; empty when there is none.
QString latestUpdateBackup(const QString &name, const QString &base = QString());
// Writes the checksum list of a folder's kept files (script.bin, qml.bin,
// eeprom.txt, those present), so that a copy damaged on disk is known before
// it is put back. False when it could not be written.
bool sealUpdateBackup(const QString &folder);
// Why a folder's kept files are not what was kept ("script.bin ends after 10
// of 20 bytes"); empty when they are whole. A folder kept before copies
// carried checksums has none to check: *unsealed is then set (when given)
// and the answer is empty.
QString updateBackupDamage(const QString &folder, bool *unsealed = nullptr);
// Reads an update-backup folder; true when it holds a non-empty script.bin.
bool readUpdateBackup(const QString &folder, QByteArray &script, QMap<int, qint32> &settings, bool &hasSettings);
