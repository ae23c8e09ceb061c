#include "hubpageaccess.h"

#include "kelbinterface.h"

HubPageAccess::HubPageAccess(KelbInterface *kelb, QObject *parent)
    : QObject(parent)
    , mKelb(kelb)
{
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
    return mKelb;
}

QString HubPageAccess::notBuiltText()
{
    return tr("Hub pairing is not part of this build.");
}

void HubPageAccess::refuse(const QString &title)
{
    if (mKelb) {
        mKelb->emitMessageDialog(title, notBuiltText(), false, false);
    }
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
    return QString();
}

QString HubPageAccess::hubIdentityCheckCode()
{
    return QString();
}

QVariantList HubPageAccess::hubPairedDevices()
{
    return QVariantList();
}

bool HubPageAccess::hubForgetDevice(const QString &fingerprint)
{
    Q_UNUSED(fingerprint)
    refuse(tr("Hub"));
    return false;
}

QString HubPageAccess::hubFriendId()
{
    return QString();
}

QString HubPageAccess::hubFriendIdCheckCode(const QString &text)
{
    Q_UNUSED(text)
    return QString();
}

QVariantMap HubPageAccess::hubPreviewInvite(const QString &text)
{
    Q_UNUSED(text)
    return QVariantMap();
}

bool HubPageAccess::hubAcceptInvite(const QString &text, const QString &name)
{
    Q_UNUSED(text)
    Q_UNUSED(name)
    refuse(tr("Accept an invite"));
    return false;
}

bool HubPageAccess::hubStartInvite(const QString &friendId, const QString &name, const QString &relayHost,
                                   int relayPort)
{
    Q_UNUSED(friendId)
    Q_UNUSED(name)
    Q_UNUSED(relayHost)
    Q_UNUSED(relayPort)
    refuse(tr("Invite a friend"));
    return false;
}

void HubPageAccess::hubRequestToolList()
{
    emit hubToolListRx(QVariantList(), false);
}

void HubPageAccess::hubRemoveTool(const QString &fingerprint)
{
    Q_UNUSED(fingerprint)
    refuse(tr("Remove a tool"));
    emit hubToolRemoved(false);
}
