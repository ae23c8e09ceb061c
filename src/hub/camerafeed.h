/*
 * Declares a feed with its settings, progress and picture exposed as Qt properties, so QML can
 * both configure and watch it. The change signals are split by topic: settings, state, frame and
 * age each have their own, so a listener reacts only to what it needs. CameraView, for example,
 * repaints on frameChanged alone and reads the image through picture(). Incoming picture data
 * gathers in a single CameraFrameAssembler, which holds one picture at a time. Times are kept as
 * qint64 milliseconds on one QElapsedTimer.
 */
#pragma once

#include "cameraframeassembler.h"
#include "cameralinkfactory.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtGui/QImage>

#include <functional>

class CameraLink;
class Packet;
class QTimer;

// One camera board picture kept fresh: asks for one JPEG at a time over a
// link of its own (or the tool's connection in shared mode), reassembles and
// decodes it, and says how old the held picture is.
class CameraFeed : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool active READ active WRITE setActive NOTIFY activeChanged)
    Q_PROPERTY(QString via READ via WRITE setVia NOTIFY configChanged)
    Q_PROPERTY(QString host READ host WRITE setHost NOTIFY configChanged)
    Q_PROPERTY(int port READ port WRITE setPort NOTIFY configChanged)
    Q_PROPERTY(QString hubName READ hubName WRITE setHubName NOTIFY configChanged)
    Q_PROPERTY(QString size READ size WRITE setSize NOTIFY configChanged)
    Q_PROPERTY(int quality READ quality WRITE setQuality NOTIFY configChanged)
    Q_PROPERTY(int staleAfterMs READ staleAfterMs WRITE setStaleAfterMs NOTIFY configChanged)
    Q_PROPERTY(int minIntervalMs READ minIntervalMs WRITE setMinIntervalMs NOTIFY configChanged)
    Q_PROPERTY(bool configured READ configured NOTIFY configChanged)
    Q_PROPERTY(bool shared READ shared WRITE setShared NOTIFY configChanged)
    Q_PROPERTY(QString shareKey READ shareKey NOTIFY configChanged)
    Q_PROPERTY(QString state READ state NOTIFY stateChanged)
    Q_PROPERTY(QString message READ message NOTIFY stateChanged)
    Q_PROPERTY(bool hasFrame READ hasFrame NOTIFY frameChanged)
    Q_PROPERTY(int frameWidth READ frameWidth NOTIFY frameChanged)
    Q_PROPERTY(int frameHeight READ frameHeight NOTIFY frameChanged)
    Q_PROPERTY(int frames READ frames NOTIFY frameChanged)
    Q_PROPERTY(int lastBytes READ lastBytes NOTIFY frameChanged)
    Q_PROPERTY(double fps READ fps NOTIFY frameChanged)
    Q_PROPERTY(int ageMs READ ageMs NOTIFY ageChanged)
    Q_PROPERTY(bool stale READ stale NOTIFY ageChanged)

public:
    // Makes the link to a board paired through the hub, by the pairing's
    // name; null when there is none.
    using LinkFactory = CameraLinkFactory::Maker;

    enum class Phase {
        Idle = 0,
        Connecting = 1,
        Requesting = 2,
        Receiving = 3,
        Waiting = 4
    };

    // Fits the quint16 to which CameraTcpLink narrows its port argument.
    static constexpr int kDefaultPort = 65102;
    static constexpr int kRetryMs = 2000;
    static constexpr int kBusyRetryMs = 150;
    static constexpr int kBadPictureRetryMs = 500;
    static constexpr int kDamagedRetryMs = 200;
    static constexpr int kConnectTimeoutMs = 6000;
    static constexpr int kPictureTimeoutMs = 6000;
    static constexpr int kChunkTimeoutMs = 2000;
    // At CameraWire::kChunkLen bytes a chunk, four chunks make 4 * 480 = 1920 bytes of picture.
    static constexpr int kMaxChunksInFlight = 4;
    static constexpr int kAgeTickMs = 250;
    // One day, 24 * 3600 * 1000 ms. It lies well below the int limit of 2147483647, which matters
    // because ageMs() returns an int while the clock counts in qint64.
    static constexpr int kAgeCapMs = 86400000;
    static constexpr int kCloseDelayMs = 1000;
    static constexpr double kRateSmoothing = 0.2;

    explicit CameraFeed(QObject *parent = nullptr);
    ~CameraFeed() override;

    // Static, so the maker belongs to no single feed. makeCameraHubLink has the signature wanted
    // here.
    static void setLinkFactory(LinkFactory factory);

    bool active() const { return mActive; }
    QString via() const { return mVia; }
    QString host() const { return mHost; }
    int port() const { return mPort; }
    QString hubName() const { return mHubName; }
    QString size() const { return mSize; }
    int quality() const { return mQuality; }
    int staleAfterMs() const { return mStaleAfterMs; }
    int minIntervalMs() const { return mMinIntervalMs; }
    bool configured() const;
    bool shared() const { return mShared; }
    QString shareKey() const;
    QString state() const;
    QString message() const { return mMessage; }
    // Derived from the image itself, so there is no separate flag to keep in step. A null image
    // also gives 0 for frameWidth() and frameHeight().
    bool hasFrame() const { return !mPicture.isNull(); }
    int frameWidth() const { return mPicture.width(); }
    int frameHeight() const { return mPicture.height(); }
    int frames() const { return mFrames; }
    int lastBytes() const { return mLastBytes; }
    double fps() const { return mFps; }
    int ageMs() const;
    bool stale() const;

    // A reference to the feed's own image, not a snapshot: it shows whatever the feed holds at the
    // time of reading. A caller that wants to keep one picture should copy the QImage, which
    // shares the pixels and is cheap.
    const QImage &picture() const { return mPicture; }
    // For C++ callers only; the property system offers the state() text instead.
    Phase phase() const { return mPhase; }

    void setActive(bool active);
    void setVia(const QString &via);
    void setHost(const QString &host);
    void setPort(int port);
    void setHubName(const QString &name);
    void setSize(const QString &size);
    void setQuality(int quality);
    void setStaleAfterMs(int ms);
    void setMinIntervalMs(int ms);
    void setShared(bool shared);

    Q_INVOKABLE void takePacket(const QByteArray &packet);
    Q_INVOKABLE bool showStill(const QString &path, int ageMs);
    Q_INVOKABLE void clearFrame();

signals:
    void activeChanged();
    void configChanged();
    void stateChanged();
    // Every replacement of the picture must be announced here: CameraView drops its cached grey
    // copy and repaints on this signal and has no other way to learn of a new image.
    void frameChanged();
    // Separate from frameChanged because a picture grows older without being replaced. Views that
    // only paint the image are thus not redrawn as it ages.
    void ageChanged();
    void outgoing(const QByteArray &payload);

private:
    struct HostPort
    {
        // A default-built value has an empty host and port 0, which is not kDefaultPort and cannot
        // be connected to.
        QString host;
        int port = 0;
    };
    HostPort splitHostPort() const;

    void restart();
    void closeLink(bool withStop);
    void sendPayload(const QByteArray &payload);
    void requestPicture();
    void handlePacket(const QByteArray &payload);
    void requestChunks();
    void finishPicture();
    void fail(int delayMs, const QString &text);
    void onRequestTimeout();
    void onRetryTimeout();
    void onAgeTick();

    void setPhase(Phase phase);
    void setMessage(const QString &message);
    void announceAge();
    // Milliseconds since mClock was started. The clock must be running before the first call, as
    // elapsed() is undefined on a QElapsedTimer that was never started.
    qint64 now() const { return mClock.elapsed(); }

    bool mActive = false;
    QString mVia = QStringLiteral("local");
    QString mHost;
    int mPort = kDefaultPort;
    QString mHubName;
    QString mSize = QStringLiteral("qvga");
    // CameraWire::pictureRequest limits the quality it encodes to 1 to 100, so this default goes
    // out unchanged.
    int mQuality = 60;
    int mStaleAfterMs = 1500;
    int mMinIntervalMs = 100;
    bool mShared = false;

    QString mMessage;
    QImage mPicture;
    int mFrames = 0;
    int mLastBytes = 0;
    double mFps = 0;

    Phase mPhase = Phase::Idle;
    // Turns null by itself when the link object is deleted, so it must be tested before use. It
    // does not own the link.
    QPointer<CameraLink> mLink;
    // A raw pointer that, unlike mLink, does not clear itself when its object goes away.
    Packet *mFramer = nullptr;
    CameraFrameAssembler mAssembler;
    bool mSharedOpen = false;
    quint32 mLastFrameId = 0;
    QElapsedTimer mClock;
    qint64 mLastRequestAt = 0;
    qint64 mPictureTime = 0;
    qint64 mPictureAt = 0;
    // The clock counts up from 0, so -1 cannot be mistaken for a real time.
    qint64 mPreviousPictureAt = -1;
    int mMisses = 0;
    bool mStaleShown = false;

    QTimer *mRequestTimer = nullptr;
    QTimer *mRetryTimer = nullptr;
    QTimer *mAgeTimer = nullptr;
};
