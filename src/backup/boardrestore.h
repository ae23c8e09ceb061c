#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QMap>
#include <QtCore/QString>
#include <QtCore/QStringList>

class BoardCodeStore;
class BoardSession;

// Puts what a firmware update erased back on the board: saved code (a
// package bundle or a plain script) and, when given, the script's settings.
// true when the code is on the board as saved and, with settings, they were
// read and restored; report is one sentence saying what happened. The code
// goes through store, made on the same board as session.
bool restoreUpdateBackup(BoardSession *session, BoardCodeStore *store, const QByteArray &code,
                         const QMap<int, qint32> *settings, QString *report);

// The saved entries that current lacks or holds with another value.
QMap<int, qint32> changedSettings(const QMap<int, qint32> &saved, const QMap<int, qint32> &current);

// Lower-case phrases joined by ", " into one sentence.
QString joinReportPhrases(const QStringList &phrases);
