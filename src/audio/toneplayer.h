#pragma once

#include "midinote.h"
#include "midipart.h"
#include "tonechunk.h"
#include "tonenote.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QStringList>
#include <QtCore/QTimer>
#include <QtCore/QVariantList>

#include "boardsession.h"

// Plays an RTTTL or PTTTL tune or the chosen parts of a MIDI file on the
// motor: installs the tone loop on the controller, then feeds it chunks of
// tone steps through script-console expressions, paced by its own clock.
class TonePlayer : public QObject
{
    Q_OBJECT
    Q_PROPERTY(BoardSession *kelb READ kelb WRITE setKelb)
    Q_PROPERTY(bool playing READ playing NOTIFY playingChanged)
    Q_PROPERTY(double currentA READ currentA WRITE setCurrentA NOTIFY settingsChanged)
    Q_PROPERTY(double maxVolts READ maxVolts WRITE setMaxVolts NOTIFY settingsChanged)
    Q_PROPERTY(double limitSeconds READ limitSeconds WRITE setLimitSeconds NOTIFY settingsChanged)
    Q_PROPERTY(QVariantList midiParts READ midiParts NOTIFY midiPartsChanged)

public:
    explicit TonePlayer(QObject *parent = nullptr);

    BoardSession *kelb() const;
    void setKelb(BoardSession *kelb);
    bool playing() const { return mPlaying; }
    double currentA() const { return mCurrentA; }
    void setCurrentA(double a);
    double maxVolts() const { return mMaxVolts; }
    void setMaxVolts(double v);
    double limitSeconds() const { return mLimitSeconds; }
    void setLimitSeconds(double s);
    QVariantList midiParts() const;

    Q_INVOKABLE bool playRtttl(QString text);
    Q_INVOKABLE bool playMidiFile(QString path);
    Q_INVOKABLE void stop();
    Q_INVOKABLE bool loadMidiFile(QString path);
    Q_INVOKABLE void setMidiPartEnabled(int index, bool enabled);
    Q_INVOKABLE QString midiPreview() const;
    Q_INVOKABLE bool playMidi();
    Q_INVOKABLE QString summary() const { return mSummary; }

    // The pacing of the controller's script console.
    static constexpr int kTickMs = 50;
    static constexpr qint64 kSendGapMs = 600;
    static constexpr double kSendAheadS = 3.0;
    static constexpr double kFinishAfterS = 0.3;
    static constexpr int kConfigTimeoutMs = 8000;

signals:
    void playingChanged();
    void settingsChanged();
    void midiPartsChanged();
    void error(QString message);
    void progress(double atS, double totalS);
    void finished();

private slots:
    void onTick();

private:
    QList<MidiNote> enabledPartNotes() const;
    void startPlayback();
    void buildAndStart();
    void setPlaying(bool on);
    // Stops the timers, clears playing and reports message and the end.
    void failPlay(const QString &message);
    bool linkOpen() const;
    void send(const QString &expression);

    QPointer<BoardSession> mKelb;
    QTimer mTickTimer;
    QTimer mConfigTimer;
    QElapsedTimer mClock;
    QMetaObject::Connection mConfigConnection;
    bool mPlaying = false;
    double mCurrentA = 5.0;
    double mMaxVolts = 5.0;
    double mLimitSeconds = 0.0;
    QString mTuneName;
    QList<ToneNote> mNotes;
    QList<MidiNote> mVoiceNotes;
    QList<MidiNote> mMidiNotes;
    QList<MidiPart> mMidiParts;
    QList<bool> mPartEnabled;
    QString mMidiFileName;
    bool mSeveralVoices = false;
    QStringList mSetup;
    QList<ToneChunk> mChunks;
    int mSetupIndex = 0;
    int mChunkIndex = 0;
    qint64 mLastSend = 0;
    qint64 mPlayStart = -1;
    double mTotal = 0.0;
    // The appended stop chunk of a limited play acts at once, so it goes out
    // at its own start rather than ahead of it.
    bool mEndsWithStop = false;
    QString mSummary;
    QString mVibratoSuffix;
};
