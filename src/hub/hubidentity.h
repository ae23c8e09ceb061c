#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QObject>
#include <QtCore/QString>

#include <functional>
#include <memory>

class QLockFile;

// This installation's identity for remote access: a P-256 key and a
// self-signed certificate, kept as two PEM files in the hub folder. Boards
// learn the certificate when paired and accept a TLS client only with it.
class HubIdentity : public QObject
{
    Q_OBJECT

public:
    explicit HubIdentity(QObject *parent = nullptr);
    ~HubIdentity() override;

    // Both end with one NUL byte in memory (never in the files).
    QByteArray certPem;
    QByteArray keyPem;

    Q_INVOKABLE bool load();
    Q_INVOKABLE bool regenerate();
    Q_INVOKABLE QString fingerprintText() const;

    bool isUsable() const { return !certPem.isEmpty() && !keyPem.isEmpty(); }
    // False when either file is missing, unreadable, open to others or does
    // not parse; lastReadBlocked() then tells whether files that exist were
    // left alone because they could not be read.
    bool readFiles();
    bool lastReadBlocked() const { return mReadBlocked; }
    bool generate();
    bool writeFiles();

    static QString hubDataDir();
    static QString certPath();
    static QString keyPath();

    // The subject's common name from a host name: outside [A-Za-z0-9_.-]
    // becomes "-", empty becomes "kelb-tool", cut to 48 characters.
    static QString subjectNameFor(const QString &hostName);
    // Replaces the machine's host name (tests); an empty function restores it.
    static void setHostNameSource(std::function<QString()> source);
    // A fresh key and self-signed certificate as PEM texts with their NULs.
    static bool makeKeyAndCert(const QString &commonName, QByteArray *certPem, QByteArray *keyPem);
    // True when the PEM text is an EC private key.
    static bool keyParses(const QByteArray &keyPem);

    // How long an instance waits for another that is reading or making the
    // identity.
    static constexpr int kLockWaitMs = 20000;

private:
    // The lock that one instance at a time holds over the files: locked, or
    // unlocked when the folder takes no lock (then the files may only be
    // read); null when it could not be had.
    std::unique_ptr<QLockFile> lockFiles();

    bool mReadBlocked = false;
};
