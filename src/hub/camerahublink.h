#pragma once

#include "cameralink.h"

#include <QtCore/QTimer>

class HubClient;
class HubIdentity;

// A camera link through the relay to a board paired with this installation,
// over a hub client of its own, so the tool's controller link is never
// disturbed. Only an owner of the board may watch its camera.
class CameraHubLink : public CameraLink
{
    Q_OBJECT

public:
    explicit CameraHubLink(QObject *parent = nullptr);
    ~CameraHubLink() override;

    void open() override;
    void close() override;
    bool isOpen() const override { return mIsUp; }
    void send(const QByteArray &bytes) override;

    // Filled from the pairing record by the maker.
    QString name;
    QString relayHost;
    int relayPort = 0;
    QByteArray secret;
    QByteArray cert;
    bool isFriend = false;

private:
    void reportLater(const QString &why);
    void goDown();

    HubClient *mClient;
    HubIdentity *mIdentity;
    QTimer mPump;
    bool mIsUp = false;
};

// The hub link maker for CameraFeed::setLinkFactory: a link to the paired
// board of exactly this name, read afresh from the pairing store; null when
// the name is empty, the store cannot be read or no board has the name.
CameraLink *makeCameraHubLink(const QString &name, QObject *parent);
