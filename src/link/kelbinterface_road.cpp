#include "kelbinterface.h"

#include "blelink.h"
#include "bridgefence.h"
#include "bridgequeue.h"
#include "commands.h"
#include "configparams.h"
#include "discoverybroadcaster.h"
#include "fwhandshake.h"
#include "fwuploader.h"
#include "hubclient.h"
#include "link.h"
#include "linksettings.h"
#include "packet.h"
#include "seriallink.h"
#include "tcplink.h"
#include "tcpserversimple.h"
#include "udplink.h"
#include "updatemigration.h"

#include <QtNetwork/QNetworkInterface>

namespace {

// Firmware-version requests left unanswered before the link is given up.
constexpr int kFwVersionMaxMisses = 25;
// What a link may have unsent before bridge requests wait: little, so that
// what a bridge client leaves behind is dropped with its queue instead of
// going out long after it left.
constexpr qint64 kBridgeLinkAheadBytes = 4096;

}

bool KelbInterface::bleConnected() const
{
    return mBle->isOpen();
}

bool KelbInterface::anyLinkOpen() const
{
    for (const LinkEntry &entry : mLinks) {
        if (entry.link->isOpen()) {
            return true;
        }
    }
    return false;
}

void KelbInterface::drainLinks()
{
    for (const LinkEntry &entry : std::as_const(mLinks)) {
        entry.link->drain();
    }
}

void KelbInterface::packetsReceived(const QList<QByteArray> &packets)
{
    // Clients of the TCP and UDP servers get what one read brought before it
    // is handled here, in one write and without waiting for the handling.
    QList<QByteArray> ours;
    ours.reserve(packets.size());
    mTcpServer->gatherAnswers();
    for (const QByteArray &data : packets) {
        if (mTcpFence->take(data)) {
            continue;
        }
        if (!mTcpFence->holding()) {
            mTcpServer->packet()->sendPacket(data);
        }
        mUdpServer->packet()->sendPacket(data);
        ours.append(data);
    }
    mTcpServer->flushClient();
    for (const QByteArray &data : std::as_const(ours)) {
        mCommands->processPacket(data);
        emit packetReceived(data);
    }
}

void KelbInterface::restartDecoder()
{
    mPacket->resetState();
}

bool KelbInterface::replyArriving()
{
    return mPacket->receiving();
}

void KelbInterface::cmdDataToSend(QByteArray &data)
{
    mPacket->sendPacket(data);
}

void KelbInterface::packetDataToSend(QByteArray &data)
{
    if (mGatherFrames) {
        mGatheredFrames += data;
        return;
    }
    writeToLinks(data);
}

void KelbInterface::writeToLinks(const QByteArray &data)
{
    for (const LinkEntry &entry : std::as_const(mLinks)) {
        if (entry.link->isOpen()) {
            entry.link->write(data);
        }
    }

    if (mHubRelayConnected) {
        relayWrite(data);
    }
}

void KelbInterface::bridgeToBoard(BridgeQueue *queue, QByteArray &payload)
{
    if (queue->isEmpty() && boardTakesMore() && !fenced(queue)) {
        mPacket->sendPacket(payload);
        return;
    }
    // Past the queue's limit the request is dropped: only a client that
    // cannot be held gets there.
    queue->push(payload);
    // The link may have caught up without writing since: the queue goes on
    // now instead of at the next tick.
    pumpBridges();
}

void KelbInterface::bridgeAllToBoard(BridgeQueue *queue, const QList<QByteArray> &payloads)
{
    // What one read from a client brought goes out in one write, at once.
    mGatherFrames = true;
    for (QByteArray payload : payloads) {
        bridgeToBoard(queue, payload);
    }
    mGatherFrames = false;
    QByteArray frames;
    frames.swap(mGatheredFrames);
    if (!frames.isEmpty()) {
        writeToLinks(frames);
    }
    flushLinks();
}

void KelbInterface::flushLinks()
{
    for (const LinkEntry &entry : std::as_const(mLinks)) {
        if (entry.link->isOpen()) {
            entry.link->flush();
        }
    }
}

void KelbInterface::pumpBridges()
{
    for (BridgeQueue *queue : {mTcpBridgeQueue, mUdpBridgeQueue}) {
        while (!queue->isEmpty() && boardTakesMore() && !fenced(queue)) {
            QByteArray payload = queue->takeFirst();
            mPacket->sendPacket(payload);
        }
    }
}

bool KelbInterface::fenced(const BridgeQueue *queue) const
{
    // Until the board has answered everything of a client that left, its
    // answers are dropped: the next client's requests wait, so that none of
    // their answers is dropped with them.
    return queue == mTcpBridgeQueue && mTcpFence->holding();
}

bool KelbInterface::boardTakesMore() const
{
    // Until a link opens, what a bridge client sends would be written to
    // nowhere: it waits in its queue and goes out once one is open.
    if (!anyLinkOpen() && !mHubRelayConnected) {
        return false;
    }
    for (const LinkEntry &entry : mLinks) {
        if (entry.link->isOpen() && entry.link->bytesToWrite() + mGatheredFrames.size() >= kBridgeLinkAheadBytes) {
            return false;
        }
    }
    return true;
}

qint64 KelbInterface::linkBytesWaiting() const
{
    // Every open link holds a copy of what it has not passed on: the sum is
    // what the program holds for them.
    qint64 waiting = mGatheredFrames.size();
    for (const LinkEntry &entry : mLinks) {
        if (entry.link->isOpen()) {
            waiting += entry.link->bytesToWrite();
        }
    }
    if (mHubRelayConnected && mHubClient) {
        waiting += mHubClient->bytesToWrite();
    }
    return waiting;
}

qint64 KelbInterface::tcpServerQueuedBytes() const
{
    return mTcpBridgeQueue->queuedBytes();
}

void KelbInterface::clearFwDependentState()
{
    mFetch->clear();
}

void KelbInterface::setFwRx(bool rx)
{
    const bool changed = rx != mFwRx;
    mFwRx = rx;

    if (changed) {
        if (mFwRx) {
            mMigration->firmwareTaken();
        }
        emit fwRxChanged(mFwRx, mCommands->isLimitedMode());
        // A listener may have taken the firmware as received again.
        if (!mFwRx) {
            clearFwDependentState();
        }
    } else if (!rx) {
        clearFwDependentState();
    }
}

void KelbInterface::reloadFirmware()
{
    setFwRx(false);
}

void KelbInterface::ignoreCanChange(bool ignore)
{
    mIgnoreCanChanges = ignore;
}

bool KelbInterface::isIgnoringCanChanges() const
{
    return mIgnoreCanChanges;
}

bool KelbInterface::deserializeFailedSinceConnected() const
{
    return mDeserializeFailed;
}

QString KelbInterface::configTargetKey() const
{
    const bool fwd = mCommands->getSendCan();
    return QStringLiteral("%1:%2:%3").arg(mLinkCounter).arg(fwd).arg(fwd ? mCommands->getCanSendId() : -1);
}

void KelbInterface::timerSlot()
{
    drainLinks();
    pumpBridges();
    flushLinks();

    relayPump();

    if (!mIgnoreCanChanges) {
        if (isPortConnected()) {
            if (mCommands->getSendCan() != mLastCanFwd
                || (mCommands->getSendCan() && mCommands->getCanSendId() != mLastCanId)) {
                setFwRx(false);
                mFwVersionMisses = 0;
            }

            const int tick = mPollTick++;
            if (tick >= 3) {
                mPollTick = 0;
                if (!mFwRx) {
                    mCommands->getFwVersion();
                    mFwVersionMisses++;

                    if (mCommands->isEraseInProgress()) {
                        mFwVersionMisses = 0;
                    } else if (mFwVersionMisses >= kFwVersionMaxMisses) {
                        if (mUploader->progress() > -0.1) {
                            mFwVersionMisses = 0;
                        } else {
                            noFirmwareAnswer();
                        }
                    }
                }
            }
        } else {
            setFwRx(false);
            mFwVersionMisses = 0;
        }

        mLastCanFwd = mCommands->getSendCan();
        mLastCanId = mCommands->getCanSendId();
    }

    if (mUploader->progress() > -0.1) {
        mFwUploadWasRunning = true;
        emit fwUploadStatus(mUploader->status(), mUploader->progress(), true);
    } else if (mFwUploadWasRunning) {
        mFwVersionMisses = 0;
        // Only the closing repeat for the listeners that follow the ticks:
        // the uploader reports its own end, and a short upload may start
        // and end between two ticks.
        const QString status = mUploader->status();
        emit fwUploadStatus(status, status == FwUploader::doneText() ? 1.0 : 0.0, false);
        mFwUploadWasRunning = false;
    }

    const bool open = isPortConnected();
    if (open != mPortWasConnected) {
        mPortWasConnected = open;
        mLinkCounter++;
        if (!open) {
            mDeserializeFailed = false;
            mTcpFence->reset();
            mPacket->resetState();
            mHandshake->linkClosed();
        }
        mLiveController = -3;
        emit portConnectedChanged();
    }
}

QStringList KelbInterface::networkAddresses()
{
    // What PlatformServices::getNetworkAddresses will give once the platform services
    // are in: every IPv4 address that is not loopback, in interface order.
    QStringList res;
    const QList<QHostAddress> addresses = QNetworkInterface::allAddresses();
    for (const QHostAddress &address : addresses) {
        if (address.protocol() == QAbstractSocket::IPv4Protocol && !address.isLoopback()) {
            res.append(address.toString());
        }
    }
    return res;
}

void KelbInterface::sendDiscovery()
{
    if (!mTcpServer->isServerRunning() || !isPortConnected()) {
        return;
    }
    const QStringList addresses = networkAddresses();
    if (addresses.isEmpty()) {
        return;
    }
    mDiscovery->announce(mHandshake->lastParams().hw, addresses, mTcpServer->lastPort());
}

void KelbInterface::fetchMissingCustomConfigs()
{
    if (!isPortConnected()) {
        return;
    }
    mFetch->fetchMissingCustomConfigs();
}

void KelbInterface::noFirmwareAnswer()
{
    // The serial port's advice (its wiring, its rate) misleads on a network
    // link: a silent address is told by the table's advice for its link.
    QString over;
    if (mUdp->isOpen()) {
        over = QStringLiteral("UDP");
        setLinkError(tr("no board answered"), ConnectAdvice::Cause::UdpNoAnswer, mLinkSettings->getLastUdpServer(),
                     mLinkSettings->getLastUdpPort());
    } else if (mTcp->isOpen()) {
        over = QStringLiteral("TCP");
        const bool hub = !mLinkSettings->getLastTcpHubKelbID().isEmpty();
        setLinkError(tr("no board answered"), ConnectAdvice::Cause::Silent,
                     hub ? mLinkSettings->getLastTcpHubServer() : mLinkSettings->getLastTcpServer(),
                     hub ? mLinkSettings->getLastTcpHubPort() : mLinkSettings->getLastTcpPort());
    } else if (mSerial->isOpen()) {
        setLinkError(tr("no board answered"), ConnectAdvice::Cause::Serial, mLinkSettings->getLastSerialPort());
    }
    emit statusMessage(tr("No firmware read response"), false);
    emit messageDialog(tr("Read Firmware Version"),
                       over.isEmpty() ? tr("Could not read firmware version. Make sure that the selected port really "
                                           "belongs to the KELB. If you are using UART, make sure that the port is "
                                           "enabled, connected correctly (rx to tx and tx to rx) and uses the correct "
                                           "baudrate")
                                      : tr("Could not read firmware version over %1. %2").arg(over, linkAdvice()),
                       false, false);
    disconnectPort();
}
