#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QString>

// One board paired with this installation: what it is called, its
// certificate (PEM), the rendezvous secret shared with it, where it meets
// tools, and whether this installation is only its friend.
struct HubPairing
{
    QString name;
    QByteArray cert;
    QByteArray secret;
    QString relayHost;
    int relayPort = 0;
    bool isFriend = false;

    bool isComplete() const
    {
        return !cert.isEmpty() && secret.size() == 32 && !relayHost.isEmpty() && relayPort >= 1 && relayPort <= 65535;
    }
};
