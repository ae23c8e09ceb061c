#pragma once

#include "hubpairing.h"

#include <QtCore/QList>
#include <QtCore/QString>

// The boards this installation may reach through the relay, in the order
// they were added, kept in pairings.json in the hub folder (owner-only).
// A file that could not be loaded is never replaced: the store refuses to
// change until a later load succeeds.
class HubPairings
{
public:
    static QString filePath();

    bool load();
    bool save() const;
    // Replaces the record with the same fingerprint, else the one with the
    // same name, else appends; the list changes only when the save succeeds.
    bool addOrReplace(const HubPairing &record);
    bool removeByFingerprint(const QByteArray &fingerprint);
    HubPairing find(const QByteArray &fingerprint) const;

    bool isUsable() const { return mUsable; }
    const QList<HubPairing> &records() const { return mRecords; }
    QList<HubPairing>::const_iterator begin() const { return mRecords.cbegin(); }
    QList<HubPairing>::const_iterator end() const { return mRecords.cend(); }

    // The records of a JSON text; false when it is not a JSON array.
    static bool parse(const QByteArray &json, QList<HubPairing> *records, QString *error = nullptr);

private:
    QList<HubPairing> mRecords;
    bool mUsable = true;
};
