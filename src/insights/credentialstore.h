#pragma once

#include <QtCore/QString>

// The per-user credential store of this program: named secrets (the
// chat-model keys, "insights/<provider>/key") kept apart from the settings
// file, each sealed with SettingsSecret, in a file readable by the owner
// only. Stands in for a desktop keyring, which this platform does not offer.
class CredentialStore
{
public:
    // The clear secret, or an empty text when there is none or it cannot be
    // opened (a file others may read is not trusted).
    static QString read(const QString &name);
    // Seals and stores the secret, replacing the file whole; an empty secret
    // removes the entry. False when nothing was stored.
    static bool write(const QString &name, const QString &secret);
    static bool remove(const QString &name);

    // "credentials.json" in the application configuration folder.
    static QString path();
};
