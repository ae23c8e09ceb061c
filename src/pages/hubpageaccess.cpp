/*
 * Forwards calls to the connection manager behind a guarded pointer and relays its hub signals
 * under the same names, so a page can connect to this object alone. Without a manager, calls that
 * return a value answer false or empty, and a login through connectTcpHub does nothing. The two
 * tool requests have no return value and report by signal, so there the failure is emitted
 * instead.
 */
#include "hubpageaccess.h"

#include "kelbinterface.h"

HubPageAccess::HubPageAccess(KelbInterface *kelb, QObject *parent)
    : QObject(parent)
    , mKelb(kelb)
{
    // A null manager is accepted: there is nothing to relay then, and the methods fall back to
    // their failure answers.
    if (kelb) {
        connect(kelb, &KelbInterface::hubPairingProgress, this, &HubPageAccess::hubPairingProgress);
        connect(kelb, &KelbInterface::hubPairingFinished, this, &HubPageAccess::hubPairingFinished);
        connect(kelb, &KelbInterface::hubInviteReady, this, &HubPageAccess::hubInviteReady);
        connect(kelb, &KelbInterface::hubToolListRx, this, &HubPageAccess::hubToolListRx);
        connect(kelb, &KelbInterface::hubToolRemoved, this, &HubPageAccess::hubToolRemoved);
    }
}

KelbInterface *HubPageAccess::kelb() const
{
    // Null also once the manager has been destroyed, since QPointer clears itself; check it on
    // each use rather than keeping the raw pointer.
    return mKelb;
}

void HubPageAccess::connectTcpHub(const QString &server, int port, const QString &id, const QString &pass)
{
    if (mKelb) {
        mKelb->connectTcpHub(server, port, id, pass);
    }
}

bool HubPageAccess::tcpServerConnectToHub(const QString &server, int port, const QString &id, const QString &pass)
{
    return mKelb && mKelb->tcpServerConnectToHub(server, port, id, pass);
}

bool HubPageAccess::connectHubRelay(const QString &fingerprint)
{
    return mKelb && mKelb->connectHubRelay(fingerprint);
}

bool HubPageAccess::hubStartPairing(const QString &name, const QString &relayHost, int relayPort, bool regenerate)
{
    return mKelb && mKelb->hubStartPairing(name, relayHost, relayPort, regenerate);
}

QString HubPageAccess::hubIdentityFingerprint()
{
    return mKelb ? mKelb->hubIdentityFingerprint() : QString();
}

QString HubPageAccess::hubIdentityCheckCode()
{
    return mKelb ? mKelb->hubIdentityCheckCode() : QString();
}

QVariantList HubPageAccess::hubPairedDevices()
{
    return mKelb ? mKelb->hubPairedDevices() : QVariantList();
}

bool HubPageAccess::hubForgetDevice(const QString &fingerprint)
{
    return mKelb && mKelb->hubForgetDevice(fingerprint);
}

QString HubPageAccess::hubFriendId()
{
    return mKelb ? mKelb->hubFriendId() : QString();
}

QString HubPageAccess::hubFriendIdCheckCode(const QString &text)
{
    return mKelb ? mKelb->hubFriendIdCheckCode(text) : QString();
}

QVariantMap HubPageAccess::hubPreviewInvite(const QString &text)
{
    return mKelb ? mKelb->hubPreviewInvite(text) : QVariantMap();
}

bool HubPageAccess::hubAcceptInvite(const QString &text, const QString &name)
{
    return mKelb && mKelb->hubAcceptInvite(text, name);
}

bool HubPageAccess::hubStartInvite(const QString &friendId, const QString &name, const QString &relayHost,
                                   int relayPort)
{
    return mKelb && mKelb->hubStartInvite(friendId, name, relayHost, relayPort);
}

void HubPageAccess::hubRequestToolList()
{
    if (mKelb) {
        mKelb->hubRequestToolList();
    } else {
        // Emitted before this call returns, so a caller must be connected and have its waiting
        // state set beforehand. The false tells a failed request from a list that is merely empty.
        emit hubToolListRx(QVariantList(), false);
    }
}

void HubPageAccess::hubRemoveTool(const QString &fingerprint)
{
    if (mKelb) {
        mKelb->hubRemoveTool(fingerprint);
    } else {
        emit hubToolRemoved(false);
    }
}
