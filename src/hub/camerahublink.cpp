/*
 * Runs a camera link over a HubClient and turns that client's signals into opened, received and
 * closed. makeCameraHubLink() fills the public fields from a pairing record, and they must be set
 * before open() uses them. mIsUp gates sending and decides whether a lost connection is reported.
 */
#include "camerahublink.h"

#include "hubclient.h"
#include "hubidentity.h"
#include "hubpairings.h"

CameraHubLink::CameraHubLink(QObject *parent)
    : CameraLink(parent)
    , mClient(new HubClient(this))
    , mIdentity(new HubIdentity(this))
{
    mPump.setInterval(20);
    // Polls the client for pending data every 20 ms, but only between connected and goDown().
    connect(&mPump, &QTimer::timeout, mClient, &HubClient::readPending);
}

CameraHubLink::~CameraHubLink()
{
    mPump.stop();
    // Cut the signals first, so that the disconnect below cannot emit closed from a link being
    // destroyed.
    mClient->disconnect(this);
    mClient->disconnectFromDevice();
}

void CameraHubLink::reportLater(const QString &why)
{
    // The zero timer delays the signal to the event loop, keeping the promise that open() never
    // reports from within itself. With this as context, it is dropped if the link is deleted
    // first.
    QTimer::singleShot(0, this, [this, why]() { emit closed(why); });
}

void CameraHubLink::goDown()
{
    mIsUp = false;
    mPump.stop();
}

void CameraHubLink::open()
{
    mIsUp = false;
    if (isFriend) {
        reportLater(tr("Only the owner of %1 may watch its camera.").arg(name));
        return;
    }
    // A second open() would otherwise double each connection and report everything twice. The
    // pump's connection is not affected, as its sender is the timer.
    mClient->disconnect(this);
    connect(mClient, &HubClient::connected, this, [this]() {
        mIsUp = true;
        mPump.start();
        emit opened();
    });
    connect(mClient, &HubClient::dataReceived, this, [this](const QByteArray &data) { emit received(data); });
    connect(mClient, &HubClient::error, this, [this](const QString &message) {
        goDown();
        emit closed(tr("Could not reach %1 through the hub: %2").arg(name, message));
    });
    connect(mClient, &HubClient::disconnectedFromDevice, this, [this]() {
        // Before the link is up, or after an error has already taken it down, this stays silent,
        // so one loss gives one closed.
        if (mIsUp) {
            goDown();
            emit closed(tr("%1 left the hub.").arg(name));
        }
    });
    // If the identity fails to load, no connection is attempted.
    if (!mIdentity->load() || !mClient->connectToDevice(relayHost, relayPort, secret, cert, mIdentity)) {
        mClient->disconnect(this);
        reportLater(tr("Could not start connecting to %1.").arg(name));
    }
}

void CameraHubLink::close()
{
    goDown();
    mClient->disconnect(this);
    mClient->disconnectFromDevice();
}

void CameraHubLink::send(const QByteArray &bytes)
{
    if (mIsUp) {
        mClient->writeData(bytes);
    }
}

CameraLink *makeCameraHubLink(const QString &name, QObject *parent)
{
    if (name.isEmpty()) {
        return nullptr;
    }
    HubPairings pairings;
    if (!pairings.load()) {
        return nullptr;
    }
    // The first record with exactly this name wins.
    for (const HubPairing &record : pairings) {
        if (record.name == name) {
            auto *link = new CameraHubLink(parent);
            link->name = record.name;
            link->relayHost = record.relayHost;
            link->relayPort = record.relayPort;
            link->secret = record.secret;
            link->cert = record.cert;
            link->isFriend = record.isFriend;
            return link;
        }
    }
    return nullptr;
}
