/*
 * Fetches JPEG pictures from a camera board one after another and keeps the newest for display,
 * with its age and frame rate. Requests go out over a link the feed owns or, when shared, through
 * the outgoing signal, with replies handed to takePacket. A picture reply opens the assembler,
 * chunk requests fill it, and finishPicture decodes the result and schedules the next request.
 * mPhase decides which replies and timeouts count. Errors funnel through fail, whose retry timer
 * asks again or rebuilds the link, and closeLink must run before a new link is made.
 */
#include "camerafeed.h"

#include "cameratcplink.h"
#include "packet.h"

#include <QtCore/QFile>
#include <QtCore/QTimer>
#include <QtCore/QUrl>
#include <QtGui/QImageReader>

CameraFeed::CameraFeed(QObject *parent)
    : QObject(parent)
    , mFramer(new Packet(this))
    , mRequestTimer(new QTimer(this))
    , mRetryTimer(new QTimer(this))
    , mAgeTimer(new QTimer(this))
{
    mClock.start();
    connect(mFramer, &Packet::dataToSend, this, [this](QByteArray &bytes) {
        if (mLink) {
            mLink->send(bytes);
        }
    });
    connect(mFramer, &Packet::packetReceived, this, [this](QByteArray &payload) { handlePacket(payload); });
    mRequestTimer->setSingleShot(true);
    mRetryTimer->setSingleShot(true);
    mAgeTimer->setInterval(kAgeTickMs);
    connect(mRequestTimer, &QTimer::timeout, this, &CameraFeed::onRequestTimeout);
    connect(mRetryTimer, &QTimer::timeout, this, &CameraFeed::onRetryTimeout);
    connect(mAgeTimer, &QTimer::timeout, this, &CameraFeed::onAgeTick);
}

CameraFeed::~CameraFeed()
{
    // The shared stop has to go out before signals are blocked. The stop closeLink emits
    // afterwards is then silent, while one for an owned link still leaves, because mFramer's
    // signals are not blocked.
    if (mSharedOpen) {
        emit outgoing(CameraWire::stopRequest());
    }
    blockSignals(true);
    closeLink(true);
}

void CameraFeed::setLinkFactory(LinkFactory factory)
{
    CameraLinkFactory::set(std::move(factory));
}

CameraFeed::HostPort CameraFeed::splitHostPort() const
{
    // Splits only on a single colon, so an IPv6 address stays whole. "cam:8080" gives host "cam"
    // and port 8080; "cam:99999" is out of range and falls through to the full text with mPort.
    const qsizetype colon = mHost.indexOf(QLatin1Char(':'));
    if (colon > 0 && mHost.count(QLatin1Char(':')) == 1) {
        const QString tail = mHost.mid(colon + 1);
        bool digits = !tail.isEmpty();
        for (QChar c : tail) {
            // toInt alone would also accept a sign, as in "+80", so each character is checked as
            // well.
            digits = digits && c >= QLatin1Char('0') && c <= QLatin1Char('9');
        }
        bool ok = false;
        const int port = tail.toInt(&ok, 10);
        if (digits && ok && port >= 1 && port <= 65535) {
            return {mHost.left(colon), port};
        }
    }
    return {mHost, mPort};
}

bool CameraFeed::configured() const
{
    return mVia == QLatin1String("hub") ? !mHubName.isEmpty() : !mHost.isEmpty();
}

QString CameraFeed::shareKey() const
{
    if (!configured()) {
        return QString();
    }
    if (mVia == QLatin1String("hub")) {
        return QStringLiteral("hub:") + mHubName;
    }
    const HostPort hp = splitHostPort();
    return QStringLiteral("tcp:%1:%2").arg(hp.host).arg(hp.port);
}

int CameraFeed::ageMs() const
{
    if (mPicture.isNull()) {
        return -1;
    }
    // Minus one is kept for "no picture", so a real age is clamped to zero or more; the upper cap
    // keeps the cast to int from overflowing.
    return int(qBound(qint64(0), now() - mPictureAt, qint64(kAgeCapMs)));
}

bool CameraFeed::stale() const
{
    if (mPicture.isNull()) {
        return false;
    }
    // A picture kept after the feed is switched off counts as stale at once, whatever its age.
    return !mActive || ageMs() > mStaleAfterMs;
}

// The order of the checks sets the priority: a picture in hand hides a running error or reconnect,
// which then shows only as the picture going stale.
QString CameraFeed::state() const
{
    if (!mActive) {
        return QStringLiteral("off");
    }
    if (!configured()) {
        return QStringLiteral("unset");
    }
    if (!mPicture.isNull()) {
        return ageMs() > mStaleAfterMs ? QStringLiteral("stale") : QStringLiteral("live");
    }
    if (mPhase == Phase::Waiting && !mMessage.isEmpty()) {
        return QStringLiteral("error");
    }
    return mPhase == Phase::Connecting ? QStringLiteral("connecting") : QStringLiteral("starting");
}

void CameraFeed::setActive(bool active)
{
    if (active == mActive) {
        return;
    }
    mActive = active;
    emit activeChanged();
    if (mActive) {
        restart();
    } else {
        closeLink(true);
    }
}

void CameraFeed::setVia(const QString &via)
{
    // Any value other than "hub" becomes "local", so later code needs to tell only two cases
    // apart.
    const QString v = via == QLatin1String("hub") ? via : QStringLiteral("local");
    if (v == mVia) {
        return;
    }
    mVia = v;
    emit configChanged();
    if (mActive) {
        restart();
    }
}

void CameraFeed::setHost(const QString &host)
{
    const QString h = host.trimmed();
    if (h == mHost) {
        return;
    }
    mHost = h;
    emit configChanged();
    if (mActive && mVia == QLatin1String("local")) {
        restart();
    }
}

void CameraFeed::setPort(int port)
{
    if (port < 1 || port > 65535 || port == mPort) {
        return;
    }
    mPort = port;
    emit configChanged();
    if (mActive && mVia == QLatin1String("local")) {
        restart();
    }
}

void CameraFeed::setHubName(const QString &name)
{
    if (name == mHubName) {
        return;
    }
    mHubName = name;
    emit configChanged();
    if (mActive && mVia == QLatin1String("hub")) {
        restart();
    }
}

void CameraFeed::setSize(const QString &size)
{
    const QString s = size.toLower();
    if (s.isEmpty() || s == mSize) {
        return;
    }
    // No restart is needed: requestPicture reads the size and quality afresh, so a change applies
    // from the next picture.
    mSize = s;
    emit configChanged();
}

void CameraFeed::setQuality(int quality)
{
    const int q = qBound(1, quality, 100);
    if (q == mQuality) {
        return;
    }
    mQuality = q;
    emit configChanged();
}

void CameraFeed::setStaleAfterMs(int ms)
{
    if (ms <= 0 || ms == mStaleAfterMs) {
        return;
    }
    mStaleAfterMs = ms;
    emit configChanged();
    emit ageChanged();
}

void CameraFeed::setMinIntervalMs(int ms)
{
    if (ms < 0 || ms == mMinIntervalMs) {
        return;
    }
    mMinIntervalMs = ms;
    emit configChanged();
}

void CameraFeed::setShared(bool shared)
{
    if (shared == mShared) {
        return;
    }
    mShared = shared;
    emit configChanged();
    if (mActive) {
        restart();
    }
}

void CameraFeed::setPhase(Phase phase)
{
    if (phase == mPhase) {
        return;
    }
    mPhase = phase;
    emit stateChanged();
}

void CameraFeed::setMessage(const QString &message)
{
    if (message == mMessage) {
        return;
    }
    mMessage = message;
    emit stateChanged();
}

// Records the staleness just announced, so that onAgeTick emits stateChanged only when it flips.
void CameraFeed::announceAge()
{
    mStaleShown = stale();
    emit ageChanged();
    emit stateChanged();
}

void CameraFeed::restart()
{
    // An active feed keeps its message and picture through this call, so the reason for a
    // reconnect survives until something replaces it.
    closeLink(false);
    if (!mActive) {
        return;
    }
    // Runs even if no link can be made below, so a picture already shown goes on ageing.
    mAgeTimer->start();
    const bool viaHub = mVia == QLatin1String("hub");
    if (!configured()) {
        setMessage(viaHub ? tr("Choose the paired camera board.") : tr("Set the camera board's address."));
        // setMessage is silent when the text has not changed, yet state() may just have moved from
        // "off" to "unset".
        emit stateChanged();
        return;
    }
    if (mShared) {
        mSharedOpen = true;
        mMisses = 0;
        requestPicture();
        return;
    }

    CameraLink *link = nullptr;
    if (viaHub) {
        const LinkFactory &factory = CameraLinkFactory::get();
        if (!factory) {
            // The hub link is installed from outside; a build without it
            // says so rather than blaming the pairing.
            setMessage(tr("Watching a camera through the hub is not part of this build."));
            setPhase(Phase::Waiting);
            emit stateChanged();
            return;
        }
        link = factory(mHubName, this);
    } else {
        const HostPort hp = splitHostPort();
        link = new CameraTcpLink(hp.host, hp.port, this);
    }
    if (!link) {
        setMessage(tr("No paired board is called %1.").arg(mHubName));
        // No retry timer is started here: the feed stays in error until a changed setting or a new
        // activation calls restart.
        setPhase(Phase::Waiting);
        emit stateChanged();
        return;
    }
    mLink = link;
    connect(link, &CameraLink::opened, this, [this]() {
        mMisses = 0;
        requestPicture();
    });
    connect(link, &CameraLink::closed, this, [this](const QString &why) {
        if (mActive) {
            fail(kRetryMs, why);
        }
    });
    connect(link, &CameraLink::received, mFramer, &Packet::processData);
    setPhase(Phase::Connecting);
    // Phase and timer are set before open, so a link that reports opened from within that call
    // moves on to Requesting without being put back to Connecting.
    mRequestTimer->start(kConnectTimeoutMs);
    link->open();
}

void CameraFeed::closeLink(bool withStop)
{
    mRequestTimer->stop();
    mRetryTimer->stop();
    mAssembler.reset();
    if (mSharedOpen) {
        if (withStop) {
            emit outgoing(CameraWire::stopRequest());
        }
        mSharedOpen = false;
    }
    if (mLink) {
        CameraLink *link = mLink;
        // The stop must be sent while mLink is still set, since the framer's bytes reach the link
        // through that pointer.
        if (withStop && link->isOpen()) {
            mFramer->sendPacket(CameraWire::stopRequest());
        }
        mLink = nullptr;
        // Disconnecting before close keeps the closed signal from reaching fail and starting a
        // retry for a link dropped on purpose.
        link->disconnect(this);
        link->disconnect(mFramer);
        link->close();
        // Deletion is put off because one of the link's own signals may still be on the call
        // stack.
        QTimer::singleShot(kCloseDelayMs, link, &QObject::deleteLater);
    }
    mFramer->resetState();
    setPhase(Phase::Idle);
    // Holds only when setActive has cleared mActive first; a restart skips this and keeps its
    // message and age timer.
    if (!mActive) {
        mAgeTimer->stop();
        mMessage.clear();
        announceAge();
    }
}

// Without an open path the payload is dropped silently; the request timer, started by the callers,
// picks up the missing answer.
void CameraFeed::sendPayload(const QByteArray &payload)
{
    if (mSharedOpen) {
        emit outgoing(payload);
    } else if (mLink && mLink->isOpen()) {
        mFramer->sendPacket(payload);
    }
}

void CameraFeed::requestPicture()
{
    mAssembler.reset();
    mLastRequestAt = now();
    setPhase(Phase::Requesting);
    sendPayload(CameraWire::pictureRequest(mQuality, mLastFrameId, mSize));
    mRequestTimer->start(kPictureTimeoutMs);
}

void CameraFeed::takePacket(const QByteArray &packet)
{
    if (mSharedOpen) {
        handlePacket(packet);
    }
}

// A reply counts only in the phase that waits for it, so late or repeated ones are ignored. An
// unreadable reply is ignored too and leaves the request timer running.
void CameraFeed::handlePacket(const QByteArray &payload)
{
    const int kind = CameraWire::replyKind(payload);
    if (kind == CameraWire::KindPicture && mPhase == Phase::Requesting) {
        CameraPictureReply reply;
        if (!CameraWire::parsePictureReply(payload, reply)) {
            return;
        }
        if (reply.status == 7) {
            // The empty text keeps state() from turning to "error" while the feed waits to ask
            // again.
            fail(kBusyRetryMs, QString());
        } else if (reply.status == 9) {
            fail(0, CameraWire::errorText(reply.status));
        } else if (reply.status != 0) {
            fail(kRetryMs, CameraWire::errorText(reply.status));
        } else {
            mMisses = 0;
            // Dates the picture by when it was taken: a reply at 10000 with an age of 300 gives
            // 9700. It is held apart from mPictureAt so the picture on display keeps its own age
            // until the new one is decoded.
            mPictureTime = now() - reply.ageMs;
            if (!mAssembler.begin(reply)) {
                fail(kBadPictureRetryMs, tr("The camera sent a picture that did not add up."));
                return;
            }
            setPhase(Phase::Receiving);
            if (mAssembler.isComplete()) {
                finishPicture();
            } else {
                requestChunks();
            }
        }
        return;
    }
    if (kind == CameraWire::KindChunk && mPhase == Phase::Receiving) {
        CameraChunkReply reply;
        if (!CameraWire::parseChunkReply(payload, reply) || reply.frameId != mAssembler.frameId()) {
            return;
        }
        // A frame that can't be completed is given up for a fresh picture request, with no error
        // shown.
        if (reply.status == 9 || !mAssembler.addChunk(reply)) {
            requestPicture();
            return;
        }
        mMisses = 0;
        if (mAssembler.isComplete()) {
            finishPicture();
        } else {
            requestChunks();
        }
    }
}

void CameraFeed::requestChunks()
{
    // Tops the outstanding requests up to the limit after each accepted chunk. The timer restarts
    // each time too, so it measures silence and not the whole transfer.
    const QList<quint32> offsets = mAssembler.takeMissing(kMaxChunksInFlight - mAssembler.inFlight());
    for (quint32 offset : offsets) {
        sendPayload(CameraWire::chunkRequest(mAssembler.frameId(), offset, CameraWire::kChunkLen));
    }
    mRequestTimer->start(kChunkTimeoutMs);
}

void CameraFeed::finishPicture()
{
    mRequestTimer->stop();
    // Bytes and frame id are taken out before the reset, which readies the assembler for the next
    // picture on every path below.
    const QByteArray bytes = mAssembler.isComplete() ? mAssembler.data() : QByteArray();
    const quint32 frameId = mAssembler.frameId();
    mAssembler.reset();

    if (!CameraWire::looksLikeJpeg(bytes)) {
        fail(kDamagedRetryMs, tr("A picture came through damaged."));
        return;
    }
    const QImage image = QImage::fromData(bytes, "JPEG");
    if (image.isNull()) {
        // A null image has two causes, so the plugin list is consulted to tell bad data from a Qt
        // without JPEG support.
        if (QImageReader::supportedImageFormats().contains("jpeg")) {
            fail(kDamagedRetryMs, tr("A picture came through damaged."));
        } else {
            fail(kRetryMs, tr("This build cannot show JPEG pictures: Qt's JPEG image plugin was not found."));
        }
        return;
    }

    mLastFrameId = frameId;
    mLastBytes = int(bytes.size());
    mPicture = image;
    mPictureAt = mPictureTime;
    if (mPreviousPictureAt >= 0) {
        const double dt = double(mPictureTime - mPreviousPictureAt) / 1000.0;
        if (dt > 0) {
            // The first interval sets the rate directly and later ones pull it by a fraction.
            // Pictures taken at 9000 and 9500 give 1 / 0.5 = 2 per second; equal times are skipped
            // to avoid dividing by zero.
            mFps = mFps <= 0 ? 1.0 / dt : mFps + kRateSmoothing * (1.0 / dt - mFps);
        }
    }
    mPreviousPictureAt = mPictureTime;
    mFrames++;
    mMessage.clear();
    emit frameChanged();
    announceAge();

    // The interval counts from the request, not from arrival. Asked at 1000 with a minimum of 500
    // and done at 1200, it waits 300; done at 1700, it asks again at once.
    const qint64 wait = mLastRequestAt + mMinIntervalMs - now();
    if (wait > 0) {
        setPhase(Phase::Waiting);
        mRetryTimer->start(int(wait));
    } else {
        requestPicture();
    }
}

// Leaves the link and the last picture alone; onRetryTimeout decides whether the link can be used
// again. Being in Waiting makes handlePacket ignore replies still under way.
void CameraFeed::fail(int delayMs, const QString &text)
{
    mRequestTimer->stop();
    mAssembler.reset();
    setMessage(text);
    setPhase(Phase::Waiting);
    mRetryTimer->start(delayMs);
}

void CameraFeed::onRequestTimeout()
{
    if (!mActive) {
        return;
    }
    if (mPhase == Phase::Connecting) {
        fail(kRetryMs, tr("No answer from the camera board."));
        return;
    }
    const int before = mMisses++;
    // The first two misses in a row repeat the request and the third rebuilds the link. A shared
    // feed has no link of its own to rebuild, so it keeps asking.
    if (before < 2 || mSharedOpen) {
        if (mPhase == Phase::Receiving) {
            // Chunks asked for but never received must count as missing again, or takeMissing
            // would not offer them.
            mAssembler.forgetRequests();
            requestChunks();
        } else {
            requestPicture();
        }
        return;
    }
    mMisses = 0;
    setMessage(tr("The camera board stopped answering."));
    restart();
}

void CameraFeed::onRetryTimeout()
{
    if (!mActive) {
        return;
    }
    if (mSharedOpen || (mLink && mLink->isOpen())) {
        requestPicture();
    } else {
        restart();
    }
}

void CameraFeed::onAgeTick()
{
    const bool s = stale();
    emit ageChanged();
    if (s != mStaleShown) {
        mStaleShown = s;
        emit stateChanged();
    }
}

bool CameraFeed::showStill(const QString &path, int ageMs)
{
    const QString file = path.startsWith(QLatin1String("file:")) ? QUrl(path).toLocalFile() : path;
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) {
        return false;
    }
    // No format is named, so Qt detects it and a still need not be a JPEG.
    const QImage image = QImage::fromData(f.readAll());
    if (image.isNull()) {
        return false;
    }
    mPicture = image;
    // Backdates the still so that it ages like a received picture; a negative age counts as zero.
    mPictureAt = now() - qMax(ageMs, 0);
    emit frameChanged();
    announceAge();
    mAgeTimer->start();
    return true;
}

void CameraFeed::clearFrame()
{
    mPicture = QImage();
    mFrames = 0;
    mFps = 0;
    // Keeps the gap before the next picture out of the frame rate, which starts again from two new
    // pictures.
    mPreviousPictureAt = -1;
    emit frameChanged();
    emit ageChanged();
    emit stateChanged();
}
