#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QString>

// Keeps secrets (hub device passwords) out of the settings store in clear
// text: a value is sealed with AES-256-GCM under a key that lives in a file
// readable by the user only, and stored as "enc1:" followed by base64 of the
// nonce, the tag and the cipher text. A value without that prefix is a clear
// text left by an earlier store and is read as it is.
class SettingsSecret
{
public:
    // The sealed form of clear; empty for an empty text. When no key can be
    // had, the secret is not stored at all (an empty text comes back).
    static QString protect(const QString &clear);
    // The clear text of a stored value; empty when it cannot be opened.
    static QString reveal(const QString &stored);
    // Whether a stored value is in sealed form.
    static bool isProtected(const QString &stored);

    // The key file: "settings_secret.key" in the application configuration
    // folder.
    static QString keyPath();

private:
    // The 32-byte key, made on first use; empty when the file cannot be
    // written or others may read it.
    static QByteArray key();
};
