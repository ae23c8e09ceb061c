/*
 * Plays RTTTL, PTTTL and MIDI tunes as tones on the motor of a connected board. The chosen tune is
 * stored in members first; startPlayback then asks for the motor configuration, buildAndStart
 * turns the notes into chunks once it arrives, and onTick sends the loop setup and the chunks one
 * by one against mClock. mSeveralVoices decides whether mVoiceNotes or mNotes is used. From
 * startPlayback on, failures go through failPlay, and stop can end the run at each stage.
 */
#include "toneplayer.h"

#include "audioqml.h"
#include "boardsession.h"
#include "commands.h"
#include "configparams.h"
#include "ptttltune.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QRandomGenerator>
#include <QtCore/QUrl>
#include <QtCore/QVariantMap>

#include <algorithm>
#include <cmath>

TonePlayer::TonePlayer(QObject *parent)
    : QObject(parent)
{
    mTickTimer.setInterval(kTickMs);
    connect(&mTickTimer, &QTimer::timeout, this, &TonePlayer::onTick);
    mConfigTimer.setSingleShot(true);
    connect(&mConfigTimer, &QTimer::timeout, this,
            [this]() { failPlay(tr("Could not read the motor configuration.")); });
}

BoardSession *TonePlayer::kelb() const
{
    return mKelb.data();
}

void TonePlayer::setKelb(BoardSession *kelb)
{
    mKelb = kelb;
}

void TonePlayer::setCurrentA(double a)
{
    // NaN passes through std::min and then fails the comparison, so it ends as 0.1 like a value
    // that is too small; 80 becomes 60.
    a = std::min(a, 60.0);
    mCurrentA = (a > 0.1) ? a : 0.1;
    emit settingsChanged();
}

void TonePlayer::setMaxVolts(double v)
{
    v = std::min(v, 24.0);
    mMaxVolts = (v > 0.1) ? v : 0.1;
    emit settingsChanged();
}

void TonePlayer::setLimitSeconds(double s)
{
    // 0 means no limit, and negative values and NaN are turned into it.
    mLimitSeconds = (s > 0.0) ? s : 0.0;
    emit settingsChanged();
}

QVariantList TonePlayer::midiParts() const
{
    QVariantList out;
    for (int i = 0; i < mMidiParts.size(); ++i) {
        const MidiPart &p = mMidiParts.at(i);
        QStringList names;
        if (!p.name.isEmpty()) {
            names << p.name;
        }
        const QString family = midiFamilyName(p.program);
        // The family is left out when the track name already contains it, in upper or lower case.
        if (!family.isEmpty() && !p.name.contains(family, Qt::CaseInsensitive)) {
            names << family;
        }
        const QString tail = names.isEmpty() ? QString() : QStringLiteral(": ") + names.join(QStringLiteral(", "));
        QVariantMap m;
        m.insert(QStringLiteral("label"),
                 tr("Track %1, channel %2%3").arg(QString::number(p.track + 1), QString::number(p.channel + 1), tail));
        m.insert(QStringLiteral("detail"),
                 tr("%1 notes, up to %2 at once, from %3 s")
                     .arg(QString::number(p.noteCount), QString::number(p.polyphony),
                          QString::number(p.startMs / 1000.0, 'f', 1)));
        m.insert(QStringLiteral("notes"), p.noteCount);
        m.insert(QStringLiteral("polyphony"), p.polyphony);
        m.insert(QStringLiteral("enabled"), i < mPartEnabled.size() && mPartEnabled.at(i));
        out.append(m);
    }
    return out;
}

bool TonePlayer::playRtttl(QString text)
{
    QString error;
    if (looksLikePtttl(text)) {
        bool vibrato = false;
        const QList<MidiNote> notes = parsePtttlTune(text, &error, &mTuneName, nullptr, &vibrato);
        if (notes.isEmpty()) {
            // The local string hides the signal of the same name, hence this->.
            emit this->error(error);
            return false;
        }
        mVoiceNotes = notes;
        mSeveralVoices = true;
        mVibratoSuffix = vibrato ? tr(" (with vibrato)") : QString();
        startPlayback();
        return true;
    }
    mVibratoSuffix.clear();
    const QList<ToneNote> notes = parseRtttl(text, &error, &mTuneName);
    if (!error.isEmpty()) {
        emit this->error(error);
        return false;
    }
    mNotes = notes;
    mSeveralVoices = false;
    // The return value tells whether the tune could be read; a missing connection is reported by
    // startPlayback through the error signal.
    startPlayback();
    return true;
}

bool TonePlayer::playMidiFile(QString path)
{
    return loadMidiFile(path) && playMidi();
}

bool TonePlayer::loadMidiFile(QString path)
{
    // A file URL is turned into a path here, and a plain path passes unchanged.
    const QUrl url(path, QUrl::TolerantMode);
    if (url.isLocalFile()) {
        path = url.toLocalFile();
    }
    QFile file(path);
    if (!AudioQml::fileAccessAllowed(this) || !file.open(QIODevice::ReadOnly)) {
        emit error(tr("Could not open %1.").arg(path));
        return false;
    }
    QString parseError;
    QStringList names;
    // From here on the earlier file is gone, even when parsing fails. Notes, parts and switches
    // are replaced together before the signal, because switch i belongs to part i.
    mMidiNotes = parseMidiFile(file.readAll(), &parseError, &names);
    mMidiParts = analyseMidiParts(mMidiNotes, names);
    mPartEnabled = QList<bool>(mMidiParts.size(), true);
    mMidiFileName = QFileInfo(path).fileName();
    emit midiPartsChanged();
    if (!parseError.isEmpty()) {
        emit error(parseError);
    }
    return parseError.isEmpty();
}

void TonePlayer::setMidiPartEnabled(int index, bool enabled)
{
    if (index < 0 || index >= mPartEnabled.size() || mPartEnabled.at(index) == enabled) {
        return;
    }
    mPartEnabled[index] = enabled;
    emit midiPartsChanged();
}

QList<MidiNote> TonePlayer::enabledPartNotes() const
{
    QList<MidiNote> out;
    for (const MidiNote &n : mMidiNotes) {
        for (int i = 0; i < mMidiParts.size(); ++i) {
            // A part is one pair of track and channel. The break keeps a note from being added
            // twice.
            if (mPartEnabled.value(i) && mMidiParts.at(i).track == n.track && mMidiParts.at(i).channel == n.channel) {
                out.append(n);
                break;
            }
        }
    }
    return out;
}

QString TonePlayer::midiPreview() const
{
    const QList<MidiNote> notes = enabledPartNotes();
    if (notes.isEmpty()) {
        return mMidiParts.isEmpty() ? QString() : tr("No part chosen.");
    }
    int left = 0;
    // Called for the count in left, and the steps are discarded. Fixed motor values are passed in,
    // so the preview needs no connection.
    midiToToneSteps(notes, 0.05, 0.0001, mCurrentA, mMaxVolts, 4, &left);
    const int most = maxPolyphony(notes);
    // With 20 A and six notes at once the divisor is min(6, 4), so each note gets 5.0 A.
    QString text = tr("%1 notes, up to %2 at once: each note gets %3 A")
                       .arg(QString::number(notes.size()), QString::number(most),
                            QString::number(mCurrentA / std::max(1, std::min(most, 4)), 'f', 1));
    if (left > 0) {
        text += tr(", and %1 are left out (more than 4 at once)").arg(left);
    }
    return text + QLatin1Char('.');
}

bool TonePlayer::playMidi()
{
    const QList<MidiNote> notes = enabledPartNotes();
    if (notes.isEmpty()) {
        emit error(mMidiParts.isEmpty() ? tr("No MIDI file loaded.") : tr("No part chosen."));
        return false;
    }
    mVoiceNotes = notes;
    mSeveralVoices = true;
    mVibratoSuffix.clear();
    mTuneName = mMidiFileName;
    startPlayback();
    return true;
}

bool TonePlayer::linkOpen() const
{
    return mKelb && mKelb->isPortConnected();
}

void TonePlayer::setPlaying(bool on)
{
    if (mPlaying != on) {
        mPlaying = on;
        emit playingChanged();
    }
}

void TonePlayer::failPlay(const QString &message)
{
    // Timers, connection and playing state are settled first, so a slot run by the last two
    // signals finds the player idle. Nothing is sent to the controller; a loop still running there
    // ends after 5 s without a chunk.
    mTickTimer.stop();
    mConfigTimer.stop();
    disconnect(mConfigConnection);
    setPlaying(false);
    emit error(message);
    emit finished();
}

void TonePlayer::send(const QString &expression)
{
    // mKelb is used without a test, so the caller has to check linkOpen first, as onTick does.
    mKelb->commands()->lispSendReplCmd(expression);
    mLastSend = mClock.elapsed();
}

void TonePlayer::startPlayback()
{
    if (!linkOpen()) {
        failPlay(tr("Not connected."));
        return;
    }
    mTickTimer.stop();
    setPlaying(true);
    // An earlier start may still be waiting for its configuration. Without this, the assignment
    // below would overwrite its handle and leave an old slot that could no longer be disconnected.
    disconnect(mConfigConnection);
    // Connected before the request goes out, so the answer cannot be missed. The slot disconnects
    // itself, which keeps later configuration updates from restarting the tune.
    mConfigConnection = connect(mKelb->mcConfig(), &ConfigParams::updated, this, [this]() {
        disconnect(mConfigConnection);
        mConfigTimer.stop();
        buildAndStart();
    });
    mConfigTimer.start(kConfigTimeoutMs);
    mKelb->commands()->getMcconf();
}

void TonePlayer::buildAndStart()
{
    if (!linkOpen()) {
        failPlay(tr("The connection went away."));
        return;
    }
    const double r = mKelb->mcConfig()->getParamDouble(QStringLiteral("foc_motor_r"));
    const double l = mKelb->mcConfig()->getParamDouble(QStringLiteral("foc_motor_l"));
    QString message;
    if (!checkMotorRl(r, l, &message)) {
        failPlay(message);
        return;
    }
    int left = 0;
    const QList<ToneStep> steps = mSeveralVoices ? midiToToneSteps(mVoiceNotes, r, l, mCurrentA, mMaxVolts, 4, &left)
                                                 : notesToToneSteps(mNotes, r, l, mCurrentA, mMaxVolts);
    // Chunks stay within 380 characters and 2 s unless a single step is longer; the loop waits up
    // to 5 s for the next one.
    mChunks = toneChunkScripts(steps, 380, 2.0);
    mTotal = 0.0;
    for (const ToneStep &s : steps) {
        mTotal += s.delayS;
    }
    mEndsWithStop = false;
    if (mLimitSeconds > 0.0) {
        // The limit cuts at chunk borders. With a limit of 5 s, a chunk from 3.7 to 5.7 s is
        // played whole, one starting at 5.7 s is dropped, and the stop expression is due at 5.7 s.
        while (!mChunks.isEmpty() && mChunks.last().startS >= mLimitSeconds) {
            mChunks.removeLast();
        }
        const double end = mChunks.isEmpty() ? 0.0 : mChunks.last().startS + mChunks.last().durationS;
        mTotal = std::min(mTotal, end);
        mChunks.append({toneStopScript(), mTotal, 0.0});
        mEndsWithStop = true;
    }
    const QString leftText = left > 0 ? tr(", %1 notes left out (more than 4 at once)").arg(left) : QString();
    // One multi-argument substitution: a tune name holding "%2" stays as is.
    mSummary = tr("%1%5: %2 s at %3 A%4")
                   .arg(mTuneName, QString::number(mTotal, 'f', 1), QString::number(mCurrentA, 'f', 1), leftText,
                        mVibratoSuffix);
    // The range is 1 to 1000000. 0 is left out because toneStopScript sets it to end a loop.
    const int generation = int(QRandomGenerator::global()->bounded(1, 1000001));
    mSetup = toneLoopScript(generation);
    mSetupIndex = 0;
    mChunkIndex = 0;
    mPlayStart = -1;
    mClock.restart();
    // Lets the first onTick send at once: 0 - (-kSendGapMs) is not less than kSendGapMs.
    mLastSend = -kSendGapMs;
    // Started before onTick, which may stop it again through failPlay.
    mTickTimer.start();
    onTick();
}

void TonePlayer::onTick()
{
    if (!linkOpen()) {
        failPlay(tr("The connection went away."));
        return;
    }
    const qint64 now = mClock.elapsed();
    if (now - mLastSend < kSendGapMs) {
        return;
    }
    // A tick sends at most one expression. The setup goes first, as the chunks are addressed to
    // the loop it spawns.
    if (mSetupIndex < mSetup.size()) {
        send(mSetup.at(mSetupIndex++));
        return;
    }
    // Tune time begins once the setup is out, so the time spent sending it does not count against
    // the first chunk.
    if (mPlayStart < 0) {
        mPlayStart = now;
    }
    const double t = double(now - mPlayStart) / 1000.0;
    emit progress(std::min(t, mTotal), mTotal);
    if (mChunkIndex >= mChunks.size()) {
        if (t >= mTotal + kFinishAfterS) {
            mTickTimer.stop();
            setPlaying(false);
            emit finished();
        }
        return;
    }
    // Tone chunks go out early so that the loop has the next one waiting. The stop acts as soon as
    // it is evaluated, so sending it early would cut off the last notes.
    const bool stopChunk = mEndsWithStop && mChunkIndex == mChunks.size() - 1;
    const double due = mChunks.at(mChunkIndex).startS - (stopChunk ? 0.0 : kSendAheadS);
    if (t >= due) {
        send(mChunks.at(mChunkIndex++).expression);
    }
}

void TonePlayer::stop()
{
    mTickTimer.stop();
    mConfigTimer.stop();
    disconnect(mConfigConnection);
    if (linkOpen()) {
        // The stop keeps the same gap as other sends: 30 ms after the last one, wait is kSendGapMs
        // - 30, or 0 if that is negative. A clock that was never started also gives 0.
        const qint64 since = mClock.isValid() ? mClock.elapsed() - mLastSend : kSendGapMs;
        const qint64 wait = std::max<qint64>(0, kSendGapMs - since);
        QTimer::singleShot(int(wait), this, [this]() {
            // Tested again because the link may close during the wait.
            if (linkOpen()) {
                mKelb->commands()->lispSendReplCmd(toneStopScript());
            }
        });
    }
    // Covers the wait for the configuration too, as startPlayback has already set mPlaying. When
    // nothing was playing, finished is not emitted.
    if (mPlaying) {
        setPlaying(false);
        emit finished();
    }
}
