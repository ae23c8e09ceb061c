// Hub pairing, friend invites, the store of paired boards and the relay link
// to them, as the connection object offers them.
#include "kelbinterface.h"

#include "hubpairing.h"

#include "boardfetch.h"
#include "commands.h"
#include "configparams.h"
#include "friendids.h"
#include "hubclient.h"
#include "hubidentity.h"
#include "hubpairings.h"
#include "hubpairingsession.h"
#include "hubprovisioning.h"
#include "linksettings.h"
#include "packet.h"
#include "settingsfolder.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDateTime>

namespace {

constexpr int kHubProvisionCommand = 160;
constexpr qint64 kFriendNoticeGapMs = 1000;
// Two internet paths and the relay between them: a resend on either stalls
// a frame longer than a direct link does.
constexpr int kRelayFrameGapMs = 1000;

// One for the whole process: the time of the last friend-refusal notice.
qint64 gLastFriendNoticeMs = 0;

// Hex digits only, either letter case; everything else is skipped, so the
// plain and the colon-separated forms name the same board.
QByteArray decodeFingerprint(const QString &text)
{
    QByteArray hex;
    for (const QChar c : text) {
        if (c.isDigit() || (c.toLower() >= QLatin1Char('a') && c.toLower() <= QLatin1Char('f'))) {
            hex.append(char(c.toLatin1()));
        }
    }
    return QByteArray::fromHex(hex);
}

}

bool KelbInterface::hubEnsureReady()
{
    if (!mHubIdentity) {
        mHubIdentity = new HubIdentity(this);
        if (!mHubIdentity->load()) {
            const QString dir = HubIdentity::hubDataDir();
            const QString reason = SettingsFolder::writeProblem(dir);
            emit messageDialog(tr("Hub"),
                               reason.isEmpty()
                                   ? tr("Could not create an identity for this installation, so it cannot pair with a "
                                        "device. Check that %1 is writable.")
                                         .arg(dir)
                                   : tr("Could not create an identity for this installation, so it cannot pair with a "
                                        "device: %1 cannot be written: %2. Free some space on its disk (or make it "
                                        "writable) and start the program again.")
                                         .arg(dir, reason),
                               false, false);
            return false;
        }
    }
    if (mHubPairingsUnusable) {
        return false;
    }
    if (!mHubPairings) {
        mHubPairings = std::make_unique<HubPairings>();
        if (!mHubPairings->load()) {
            mHubPairingsUnusable = true;
            emit messageDialog(tr("Hub"),
                               tr("The list of paired devices at %1 could not be read, so it has been left alone "
                                  "rather than replaced. Nothing is lost, but no device can be connected to until it "
                                  "is either fixed or removed.")
                                   .arg(HubPairings::filePath()),
                               false, false);
            return false;
        }
    }
    if (!mHubClient) {
        mHubClient = new HubClient(this);
        connect(mHubClient, &HubClient::connected, this, &KelbInterface::hubRelayUp);
        connect(mHubClient, &HubClient::disconnectedFromDevice, this, &KelbInterface::hubRelayDown);
        connect(mHubClient, &HubClient::dataReceived, mPacket, &Packet::processData, Qt::QueuedConnection);
        connect(mHubClient, &HubClient::error, this,
                [this](const QString &message) { emit statusMessage(message, false); });
        connect(mCommands, &Commands::refusedForFriend, this, &KelbInterface::hubRefusedForFriend);
    }
    return mHubIdentity->isUsable();
}

HubPairingSession *KelbInterface::hubEnsureSession()
{
    if (!mHubSession) {
        mHubSession = new HubPairingSession(this);
        connect(mHubSession, &HubPairingSession::progress, this, &KelbInterface::hubPairingProgress);
        connect(mHubSession, &HubPairingSession::finished, this,
                [this](bool ok, const QString &message, const QString &fingerprint) {
                    emit statusMessage(message, ok);
                    emit hubPairingFinished(ok, message, fingerprint);
                });
        connect(mHubSession, &HubPairingSession::inviteReady, this, &KelbInterface::hubInviteReady);
        connect(mHubSession, &HubPairingSession::paired, this, &KelbInterface::hubSetUpDevice);
        connect(mCommands, &Commands::hubProvisionRx, this, &KelbInterface::hubProvisionReceived);
        connect(mCommands, &Commands::printReceived, this, &KelbInterface::hubPrintReceived);
    }
    return mHubSession;
}

bool KelbInterface::hubLocalLink() const
{
    const int type = mLinkSettings->getConnectionType();
    return anyLinkOpen() && !mHubRelayConnected && !mCommands->getSendCan() && (type == 1 || type == 4 || type == 8);
}

bool KelbInterface::hubOwnerRelayLink() const
{
    return mHubRelayConnected && !mHubFriend && !mCommands->getSendCan();
}

bool KelbInterface::hubProvisioningBlocked() const
{
    return mCommands->isLimitedMode() && !mCommands->getLimitedCompatibilityCommands().contains(kHubProvisionCommand);
}

bool KelbInterface::hubStartPairing(QString name, QString relayHost, int relayPort, bool regenerate)
{
    if (!hubEnsureReady()) {
        return false;
    }
    const QString title = tr("Pair a device");
    QString refusal;
    if (!isPortConnected()) {
        refusal = tr("Connect to the device first, over USB or Bluetooth.");
    } else if (mHubRelayConnected) {
        refusal = tr("Pairing has to happen over a local connection -- USB or Bluetooth -- not through the hub. "
                     "Connect the device directly and try again.");
    } else if (!hubLocalLink()) {
        refusal = tr("The board takes this only from a device in hand, not over WiFi, its access point or CAN. Pair "
                     "over USB or Bluetooth.");
    } else if (hubProvisioningBlocked()) {
        refusal = tr("This firmware is running in limited mode and did not list the pairing command as supported, "
                     "so it cannot be paired.");
    }
    if (!refusal.isEmpty()) {
        emit messageDialog(title, refusal, false, false);
        return false;
    }
    HubPairingSession *session = hubEnsureSession();
    if (session->isRunning()) {
        return false;
    }
    return session->start(mCommands, mHubIdentity, mHubPairings.get(), name, relayHost, relayPort, regenerate);
}

void KelbInterface::hubCancelPairing()
{
    if (mHubSession) {
        mHubSession->cancel();
    }
}

bool KelbInterface::isHubPairing() const
{
    return mHubSession && mHubSession->isRunning();
}

QString KelbInterface::hubFriendId()
{
    return hubEnsureReady() ? friendIdFromCert(mHubIdentity->certPem) : QString();
}

QString KelbInterface::hubIdentityCheckCode()
{
    return hubEnsureReady() ? checkCodeText(hubCertFingerprint(mHubIdentity->certPem)) : QString();
}

QString KelbInterface::hubFriendIdCheckCode(QString text) const
{
    return checkCodeText(hubCertFingerprint(certFromFriendId(text)));
}

QString KelbInterface::hubIdentityFingerprint()
{
    return hubEnsureReady() ? mHubIdentity->fingerprintText() : QString();
}

bool KelbInterface::hubStartInvite(QString friendIdText, QString name, QString relayHost, int relayPort)
{
    if (!hubEnsureReady()) {
        return false;
    }
    const QString title = tr("Invite a friend");
    const QByteArray friendCert = certFromFriendId(friendIdText);
    QString refusal;
    if (friendCert.isEmpty()) {
        refusal = tr("That is not a friend ID. Ask your friend to copy it again from their app, all of it.");
    } else if (mHubFriend) {
        refusal = tr("You are connected as a friend. Only the board's owner can invite people.");
    } else if (!isPortConnected()) {
        refusal = tr("Connect to the board first.");
    } else if (!hubLocalLink() && !hubOwnerRelayLink()) {
        refusal = tr("The board takes invites only from a device in hand or from its owner through the hub, not over "
                     "WiFi, its access point or CAN. Connect over USB or Bluetooth, or through the hub.");
    } else if (hubProvisioningBlocked()) {
        refusal = tr("This firmware is running in limited mode and did not list the pairing command as supported.");
    }
    if (!refusal.isEmpty()) {
        emit messageDialog(title, refusal, false, false);
        return false;
    }
    HubPairingSession *session = hubEnsureSession();
    if (session->isRunning()) {
        return false;
    }
    return session->startInvite(mCommands, friendCert, name, relayHost, relayPort);
}

QVariantMap KelbInterface::hubPreviewInvite(QString text) const
{
    const HubPairing p = parseInvite(text);
    if (!p.isComplete()) {
        return {};
    }
    QVariantMap map;
    map.insert(QStringLiteral("name"), p.name);
    map.insert(QStringLiteral("relayHost"), p.relayHost);
    map.insert(QStringLiteral("relayPort"), p.relayPort);
    map.insert(QStringLiteral("checkCode"), checkCodeText(p.fingerprint()));
    return map;
}

bool KelbInterface::hubAcceptInvite(QString text, QString name)
{
    if (!hubEnsureReady()) {
        return false;
    }
    const QString title = tr("Accept an invite");
    const HubPairing invite = parseInvite(text);
    if (!invite.isComplete()) {
        emit messageDialog(title, tr("That is not an invite. Ask for it again, and copy all of it."), false, false);
        return false;
    }
    HubPairing record = invite;
    const QString trimmed = name.trimmed();
    record.name = trimmed.isEmpty() ? invite.name : trimmed;
    record.isFriend = true;
    const HubPairing stored = mHubPairings->find(record.fingerprint());
    if (stored.isValid() && !stored.isFriend) {
        emit messageDialog(title, tr("You are already paired with %1 as its owner.").arg(stored.name), false, false);
        return false;
    }
    if (record.isValid() && mHubPairings->addOrReplace(record)) {
        emit statusMessage(tr("You can now connect to %1 through the hub.").arg(record.name), true);
        return true;
    }
    emit messageDialog(title, tr("The invite could not be saved."), false, false);
    return false;
}

QVariantList KelbInterface::hubPairedDevices()
{
    QVariantList list;
    if (!hubEnsureReady()) {
        return list;
    }
    for (const HubPairing &p : *mHubPairings) {
        const QByteArray fp = p.fingerprint();
        QVariantMap map;
        map.insert(QStringLiteral("name"), p.name);
        map.insert(QStringLiteral("fingerprint"), QString::fromLatin1(fp.toHex()));
        map.insert(QStringLiteral("fingerprintText"), fingerprintToText(fp));
        map.insert(QStringLiteral("relayHost"), p.relayHost);
        map.insert(QStringLiteral("relayPort"), p.relayPort);
        map.insert(QStringLiteral("friend"), p.isFriend);
        list.append(map);
    }
    return list;
}

HubPairing KelbInterface::hubPairingNamed(const QString &name)
{
    if (hubEnsureReady()) {
        for (const HubPairing &p : *mHubPairings) {
            if (p.name == name) {
                return p;
            }
        }
    }
    return HubPairing();
}

bool KelbInterface::hubForgetDevice(QString fingerprintHex)
{
    if (!hubEnsureReady()) {
        return false;
    }
    if (!mHubPairings->removeByFingerprint(decodeFingerprint(fingerprintHex))) {
        return false;
    }
    emit statusMessage(tr("Forgotten on this computer. The device still has this tool in its own list."), true);
    return true;
}

bool KelbInterface::hubRenameDevice(QString fingerprintHex, QString name)
{
    if (!hubEnsureReady()) {
        return false;
    }
    name = name.trimmed();
    const QByteArray fp = decodeFingerprint(fingerprintHex);
    HubPairing record = mHubPairings->find(fp);
    if (name.isEmpty() || !record.isValid()) {
        return false;
    }
    for (const HubPairing &p : *mHubPairings) {
        if (p.name == name && p.fingerprint() != fp) {
            emit messageDialog(tr("Rename"), tr("Another paired device is already called %1.").arg(name), false, false);
            return false;
        }
    }
    record.name = name;
    return mHubPairings->addOrReplace(record);
}

void KelbInterface::hubRequestToolList()
{
    if (hubEnsureReady() && isPortConnected()) {
        hubEnsureSession();
        mCommands->sendHubProvision(hubProvListTools());
        return;
    }
    emit hubToolListRx(QVariantList(), false);
}

void KelbInterface::hubRemoveTool(QString fingerprintHex)
{
    const QByteArray fp = decodeFingerprint(fingerprintHex);
    if (!hubEnsureReady() || !isPortConnected() || fp.size() != 32) {
        emit hubToolRemoved(false);
        return;
    }
    if (!hubLocalLink() && !hubOwnerRelayLink()) {
        emit messageDialog(tr("Remove a tool"),
                           tr("The board removes tools only for a device in hand or its owner through the hub, not "
                              "over WiFi, its access point or CAN. Connect over USB or Bluetooth, or through the "
                              "hub."),
                           false, false);
        emit hubToolRemoved(false);
        return;
    }
    hubEnsureSession();
    mCommands->sendHubProvision(hubProvRemoveTool(fp));
}

void KelbInterface::hubProvisionReceived(QByteArray payload)
{
    if (payload.isEmpty() || (mHubSession && mHubSession->isRunning())) {
        return;
    }
    const int sub = quint8(payload.at(0));
    if (sub == 11) {
        emit hubToolRemoved(hubProvReplyOk(payload, 11));
    } else if (sub == 10) {
        bool ok = false;
        const QList<HubProvToolEntry> entries = hubProvParseToolList(payload, &ok);
        const QByteArray own = mHubIdentity ? hubCertFingerprint(mHubIdentity->certPem) : QByteArray();
        QVariantList tools;
        for (const HubProvToolEntry &e : entries) {
            QVariantMap map;
            map.insert(QStringLiteral("fingerprint"), QString::fromLatin1(e.fingerprint.toHex()));
            map.insert(QStringLiteral("fingerprintText"), fingerprintToText(e.fingerprint));
            map.insert(QStringLiteral("checkCode"), checkCodeText(e.fingerprint));
            map.insert(QStringLiteral("isFriend"), e.isFriend);
            map.insert(QStringLiteral("isThis"), !own.isEmpty() && e.fingerprint == own);
            tools.append(map);
        }
        emit hubToolListRx(tools, ok);
    }
}

void KelbInterface::hubSetUpDevice(QString relayHost, int relayPort)
{
    if (mHubSetUpWait) {
        disconnect(mHubSetUpWait);
        mHubSetUpWait = {};
    }
    if (!customConfigRxDone()) {
        mHubSetUpWait = connect(this, &KelbInterface::customConfigLoadDone, this, [this, relayHost, relayPort] {
            disconnect(mHubSetUpWait);
            mHubSetUpWait = {};
            hubSetUpDevice(relayHost, relayPort);
        });
        return;
    }
    ConfigParams *conf = customConfigsLoaded() ? customConfig(0) : nullptr;
    if (!conf || !conf->hasParam(QStringLiteral("use_tcp_hub")) || !conf->hasParam(QStringLiteral("tcp_hub_url"))
        || !conf->hasParam(QStringLiteral("tcp_hub_port"))) {
        return;
    }
    if (conf->getParamBool(QStringLiteral("use_tcp_hub"))
        && conf->getParamQString(QStringLiteral("tcp_hub_url")) == relayHost
        && conf->getParamInt(QStringLiteral("tcp_hub_port")) == relayPort) {
        emit hubDeviceSetUp(false,
                            tr("The device's hub was already on, waiting at %1:%2.").arg(relayHost).arg(relayPort));
        return;
    }
    conf->updateParamBool(QStringLiteral("use_tcp_hub"), true);
    conf->updateParamString(QStringLiteral("tcp_hub_url"), relayHost);
    conf->updateParamInt(QStringLiteral("tcp_hub_port"), relayPort);
    mCommands->customConfigSet(0, conf);
    const QString message
        = tr("Turned the device's hub on, waiting at %1:%2. It takes effect when the device restarts.")
              .arg(relayHost)
              .arg(relayPort);
    emit statusMessage(message, true);
    emit hubDeviceSetUp(true, message);
}

bool KelbInterface::connectHubRelay(QString fingerprintHex)
{
    if (!hubEnsureReady()) {
        return false;
    }
    const HubPairing record = mHubPairings->find(decodeFingerprint(fingerprintHex));
    if (!record.isValid()) {
        emit statusMessage(tr("No device is paired with that fingerprint."), false);
        return false;
    }
    disconnectPort();
    mHubRelayFriend = record.isFriend;
    mHubRelayName = record.name;
    if (mHubClient->connectToDevice(record.relayHost, record.relayPort, record.secret, record.cert, mHubIdentity)) {
        emit statusMessage(tr("Looking for %1 at %2...").arg(record.name, record.relayHost), true);
        return true;
    }
    emit statusMessage(tr("Could not start connecting to %1.").arg(record.name), false);
    return false;
}

void KelbInterface::hubRelayUp()
{
    mHubRelayConnected = true;
    mPacket->setGapTime(kRelayFrameGapMs);
    mCommands->setFriendLink(mHubRelayFriend);
    if (mHubFriend != mHubRelayFriend) {
        mHubFriend = mHubRelayFriend;
        emit hubFriendChanged(mHubFriend);
    }
    mLinkSettings->rememberRelay();
    setFwRx(false);
    if (mHubFriend) {
        emit statusMessage(tr("Connected as a friend: settings can be changed, firmware, scripts and packages cannot."),
                           true);
    }
}

void KelbInterface::hubRelayDown()
{
    mHubRelayConnected = false;
    mCommands->setFriendLink(false);
    if (mHubFriend) {
        mHubFriend = false;
        emit hubFriendChanged(false);
    }
    setFwRx(false);
}

void KelbInterface::hubRefusedForFriend(int packetId)
{
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // Within a second of the last notice, or before it (the clock went
    // back), the refusal is not shown again.
    if (now - gLastFriendNoticeMs <= kFriendNoticeGapMs) {
        return;
    }
    gLastFriendNoticeMs = now;
    emit statusMessage(tr("Not open to friends (packet %1): ask the board's owner to do this.").arg(packetId), false);
}

void KelbInterface::hubPrintReceived(const QString &text)
{
    if (!text.startsWith(QLatin1String("hub_prov:")) || !text.contains(QLatin1String("refused on this link"))) {
        return;
    }
    const QString message = tr("The board takes this only from a device in hand, not over WiFi, its access point or "
                               "CAN. Pair over USB or Bluetooth.");
    if (mHubSession && mHubSession->isRunning()) {
        mHubSession->abort(message);
    } else {
        emit messageDialog(tr("Hub"), message, false, false);
    }
}

void KelbInterface::relayPump()
{
    if (mHubClient) {
        mHubClient->readPending();
    }
}

void KelbInterface::relayPullWaiting()
{
    if (!mHubRelayConnected || !mHubClient) {
        return;
    }
    // The relay's bytes wait in its TLS socket until the event loop tells
    // the socket, which may come after the gap's timer.
    mHubClient->pullWaiting();
    // They reach the decoder through the event queue; what is queued for it
    // goes now, in order.
    QCoreApplication::sendPostedEvents(mPacket, QEvent::MetaCall);
}

void KelbInterface::relayWrite(const QByteArray &data)
{
    if (mHubClient) {
        mHubClient->writeData(data);
    }
}

void KelbInterface::relayDisconnect()
{
    if (mHubClient) {
        mHubClient->disconnectFromDevice();
    }
}

QString KelbInterface::hubMakerRelayHost() const
{
    return QString::fromLatin1(HubPairing::kMakerRelayHost);
}

int KelbInterface::hubMakerRelayPort() const
{
    return HubPairing::kMakerRelayPort;
}
