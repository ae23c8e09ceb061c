/*
 * Declares a player that QML can create, set up through plain setters and start with one call for
 * a file. One object holds the settings, the loaded samples, the bytes to stream and the counters
 * of the current run, so it describes a single clip at a time. Results come back through signals,
 * while the summary text has to be asked for.
 */
#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QElapsedTimer>
#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QTimer>

#include "boardsession.h"

// Streams a WAV or MP3 file through the controller's audio stream, metered
// by the free slots it reports, or writes the prepared clip as a
// ".fwkaudio" file instead.
class AudioPlayer : public QObject
{
    Q_OBJECT
    Q_PROPERTY(BoardSession *kelb READ kelb WRITE setKelb)
    Q_PROPERTY(bool playing READ playing NOTIFY playingChanged)

public:
    explicit AudioPlayer(QObject *parent = nullptr);

    BoardSession *kelb() const;
    void setKelb(BoardSession *kelb);
    bool playing() const { return mPlaying; }

    Q_INVOKABLE void setCurrentA(double a);
    Q_INVOKABLE void setMaxVolts(double v);
    Q_INVOKABLE void setRate(int hz);
    Q_INVOKABLE void setLimitSeconds(double s);
    Q_INVOKABLE void setHighpassHz(double hz);
    Q_INVOKABLE void setCompress(double k);
    Q_INVOKABLE void setSmooth(bool on);
    Q_INVOKABLE bool playFile(QString path);
    Q_INVOKABLE bool exportFile(QString path, QString out);
    Q_INVOKABLE void stop();
    // Invokable and not a property, so QML gets no change notice and has to call it again for a
    // new text.
    Q_INVOKABLE QString summary() const { return mSummary; }

    // The dropped-chunk count of the controller's last reply.
    int lastDropped() const { return mLastDropped; }

    // The clip file: magic, version, the start command as sent, the rate and
    // the samples.
    static QByteArray clipFile(const QByteArray &startPayload, int rate, const QByteArray &samples);

    static constexpr int kChunkBytes = 400;
    static constexpr int kTickMs = 100;
    static constexpr int kSilentMs = 2000;
    static constexpr int kLostReplyMs = 500;
    static constexpr int kConfigTimeoutMs = 8000;

signals:
    void playingChanged();
    void error(QString message);
    void progress(double atS, double totalS);
    void finished(int underruns);

private:
    void fail(const QString &message);
    void buildAndStart();
    void onAudioStreamRx(int sub, int freeSlots, int queued, int underruns, bool playing, int dropped);
    void sendChunks(int freeSlots);
    void finishPlayback();
    void onTick();
    void setPlaying(bool on);
    void dropConnections();

    // A QPointer turns null by itself when the session is deleted elsewhere, so it needs a check
    // before use.
    QPointer<BoardSession> mKelb;
    // These handles let exactly these two connections be cut, leaving the session's others alone.
    QMetaObject::Connection mMcconfConnection;
    QMetaObject::Connection mStreamConnection;
    // Member timers die with the player, so no timeout reaches a deleted object.
    QTimer mTickTimer;
    QTimer mMcconfTimer;
    // Both elapsed timers are invalid until started; their elapsed time means nothing before that.
    QElapsedTimer mLastReplyTimer;
    QElapsedTimer mPlayTimer;
    double mCurrentA = 10.0;
    double mMaxVolts = 8.5;
    int mRate = 12000;
    double mLimitSeconds = 0.0;
    double mHighpassHz = 120.0;
    double mCompress = 0.0;
    bool mSmooth = true;
    QList<float> mFileSamples;
    int mFileRate = 0;
    QString mFileName;
    QString mExportPath;
    QByteArray mStreamBytes;
    int mSentBytes = 0;
    int mPendingReplies = 0;
    int mLastUnderruns = 0;
    int mLastDropped = 0;
    int mSlotCapacity = 0;
    int mEndUnderruns = -1;
    bool mStarted = false;
    bool mPlaying = false;
    QString mSummary;
};
