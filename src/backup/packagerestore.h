#pragma once

#include "boardcodestore.h"
#include "savedpackage.h"

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>

class BoardSession;

// Putting saved packages back into a board's code and QML areas after a
// firmware update: an area that kept them is left alone, an area holding
// something else is not overwritten, an emptied area is written whole and
// everything is read back.

// The image of one area as the board keeps its packages: entries at
// multiples of 16, filled with 0xFF; each a 64-byte header and the blob, or
// the blob alone for an unnamed script in front (or the first package when
// rawFirst). Empty with error set when it cannot be laid out or does not
// fit areaSize.
QByteArray layOutPackageArea(const QList<SavedPackage> &packages, PackageArea area, int areaSize, bool rawFirst,
                             QString *error);
// The 64-byte header of a package in an area.
QByteArray packageAreaHeader(const SavedPackage &package, PackageArea area, int blobLength);

// true when the board holds every saved package as saved; phrases gets one
// lower-case phrase per step. The areas are read and written through store,
// made on the same board as session.
bool restorePackages(BoardSession *session, BoardCodeStore *store, const QList<SavedPackage> &packages,
                     QStringList &phrases);
