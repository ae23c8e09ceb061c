#pragma once

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QVariantList>
#include <QtCore/QVariantMap>

class KelbInterface;

// What the connection page asks of the hub: logins, relay links, this
// installation's identity, paired boards, invites and the board's list of
// tools, all forwarded to the connection manager. Tests replace the whole
// object with a scripted one.
class HubPageAccess : public QObject
{
    Q_OBJECT

public:
    explicit HubPageAccess(KelbInterface *kelb, QObject *parent = nullptr);

    virtual void connectTcpHub(const QString &server, int port, const QString &id, const QString &pass);
    virtual bool tcpServerConnectToHub(const QString &server, int port, const QString &id, const QString &pass);
    virtual bool connectHubRelay(const QString &fingerprint);
    virtual bool hubStartPairing(const QString &name, const QString &relayHost, int relayPort, bool regenerate);

    virtual QString hubIdentityFingerprint();
    virtual QString hubIdentityCheckCode();
    virtual QVariantList hubPairedDevices();
    virtual bool hubForgetDevice(const QString &fingerprint);
    virtual QString hubFriendId();
    virtual QString hubFriendIdCheckCode(const QString &text);
    virtual QVariantMap hubPreviewInvite(const QString &text);
    virtual bool hubAcceptInvite(const QString &text, const QString &name);
    virtual bool hubStartInvite(const QString &friendId, const QString &name, const QString &relayHost, int relayPort);
    virtual void hubRequestToolList();
    virtual void hubRemoveTool(const QString &fingerprint);

signals:
    void hubPairingProgress(QString message);
    void hubPairingFinished(bool ok, QString message, QString fingerprint);
    void hubInviteReady(QString inviteText, QString deviceCode);
    void hubToolListRx(QVariantList tools, bool ok);
    void hubToolRemoved(bool ok);

protected:
    KelbInterface *kelb() const;

private:
    QPointer<KelbInterface> mKelb;
};
