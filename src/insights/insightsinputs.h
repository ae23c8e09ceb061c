#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>

// Reading the inputs of the tuning-insights payload: a CSV log from this
// machine or from a board's card, split into header cells and rows, and the
// firmware line of a controller.

// The first line is the header, whatever it holds; each later line with
// anything but blanks is a row, split after its blanks are removed. False
// when the file cannot be opened.
bool readInsightsLogFile(const QString &path, QStringList *header, QList<QStringList> *rows);
// The same log read as a stream: only the rows that a payload of maxRows
// sends are kept, and *rowsTotal counts them all. A device, FIFO or folder
// is not opened (false), and overlong lines are cut.
bool readInsightsLogSample(const QString &path, int maxRows, QStringList *header, QList<QStringList> *rows,
                           qint64 *rowsTotal);
// A log read off a card: UTF-8, split at line feeds; blank lines are
// skipped, the first other line is the header. Lines are split as they are,
// so a carriage return stays in the last cell.
void splitInsightsCardLog(const QByteArray &data, QStringList *header, QList<QStringList> *rows);
// "V<major>.<minor, two digits> <fw name> hw:<hw name>".
QString insightsFirmwareLine(int major, int minor, const QString &fwName, const QString &hw);
