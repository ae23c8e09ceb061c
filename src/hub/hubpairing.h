#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QString>

QByteArray hubCertFingerprint(const QByteArray &certPem);

// One board paired with this installation: what it is called, its
// certificate (PEM), the rendezvous secret shared with it, where it meets
// tools, and whether this installation is only its friend.
struct HubPairing
{
    static constexpr int kDefaultRelayPort = 65103;
    // The maker's relay server, where pairing sends a device unless told
    // otherwise: the command line, the connection page and the touch
    // screens offer the same one.
    static constexpr const char *kMakerRelayHost = "relay.fernwick-tool.org";
    static constexpr int kMakerRelayPort = 4001;
    static constexpr int kSecretLen = 32;

    QString name;
    QByteArray cert;
    QByteArray secret;
    QString relayHost;
    int relayPort = kDefaultRelayPort;
    bool isFriend = false;

    // SHA-256 of the certificate's DER form; the record's identity.
    QByteArray fingerprint() const { return hubCertFingerprint(cert); }
    bool isValid() const { return secret.size() == kSecretLen && !fingerprint().isEmpty(); }
    bool isComplete() const
    {
        return !cert.isEmpty() && secret.size() == kSecretLen && !relayHost.isEmpty() && relayPort >= 1
            && relayPort <= 65535;
    }
};
