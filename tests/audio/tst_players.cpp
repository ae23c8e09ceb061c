/*
 * Runs the players against a simulated controller and judges them by the requests that arrive
 * there and the signals they emit. init() gives a test a fresh peer, a fresh session and an empty
 * log; incoming payloads are then logged with their arrival time, and the tests filter them by
 * command byte. Connecting may send script commands too, so tests that count these note the number
 * first and look at what follows. The QTRY macros keep the event loop running during a wait, which
 * sockets and timers need.
 */
#include "audioplayer.h"
#include "commands.h"
#include "kbytearray.h"
#include "simpeer.h"
#include "testsession.h"
#include "tonechunk.h"
#include "toneplayer.h"
#include "vorarirsounds.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QSettings>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>
#include <QtCore/QtEndian>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>

#include <cmath>
#include <memory>

// The tone player, the audio player and the card sounds against the
// simulated controller on loopback TCP, judged by what it received.
class TstPlayers : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void toneSettingsAndRefusals();
    void toneMidiParts();
    void tonePlaysPaced();
    void toneLimitedPlayStopsAtTheTotal();
    void toneStopWhenIdle();
    void toneLinkLost();
    void audioStopWhileStreaming();
    void audioStreamsEndToEnd();
    void audioSilentPeer();
    void audioRefusedStream();
    void audioExport();
    void audioExportFailures();
    void cardSounds();
    void cardWithoutLink();
    void stagingNames();

private:
    // The time counts from init() of the running test, and the payload starts with the command
    // byte.
    struct Received
    {
        qint64 atMs;
        QByteArray payload;
    };
    QList<Received> replSends() const;
    QList<QByteArray> audioRequests() const;
    QString writeWav(const QString &name, int rate, double seconds);

    std::unique_ptr<QTemporaryDir> mDir;
    std::unique_ptr<SimPeer> mPeer;
    std::unique_ptr<BoardSession> mKelb;
    QList<Received> mReceived;
    QElapsedTimer mClock;
};

namespace {

// The payload is the command byte, the text and a closing zero; this cuts off both ends.
QString replText(const QByteArray &payload)
{
    return QString::fromLatin1(payload.mid(1)).section(QChar(0), 0, 0);
}

QByteArray le16(int v)
{
    QByteArray b(2, 0);
    qToLittleEndian<quint16>(quint16(v), b.data());
    return b;
}

QByteArray le32(qint64 v)
{
    QByteArray b(4, 0);
    qToLittleEndian<quint32>(quint32(v), b.data());
    return b;
}

} // namespace

void TstPlayers::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    mDir = std::make_unique<QTemporaryDir>();
    // Set before a session is made, so that settings used in the tests stay in the temporary
    // folder and not among the user's own.
    QSettings::setDefaultFormat(QSettings::IniFormat);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, mDir->path());
}

void TstPlayers::init()
{
    mReceived.clear();
    mPeer = std::make_unique<SimPeer>();
    QVERIFY(mPeer->listenTcp());
    // The clock and the log are ready before the session dials in, so requests sent while
    // connecting are logged as well and the times share one origin.
    mClock.start();
    connect(mPeer.get(), &SimPeer::requestReceived, this, [this](const QByteArray &payload) {
        mReceived.append({mClock.elapsed(), payload});
    });
    mKelb = testsession::make();
    testsession::connectTcp(mKelb.get(), mPeer->tcpPort());
    QTRY_VERIFY_WITH_TIMEOUT(mKelb->isPortConnected(), 5000);
}

void TstPlayers::cleanup()
{
    // The session goes first, while its peer still exists; in the reverse order it would see a
    // lost link.
    mKelb.reset();
    mPeer.reset();
}

QList<TstPlayers::Received> TstPlayers::replSends() const
{
    QList<Received> out;
    for (const Received &r : mReceived) {
        if (!r.payload.isEmpty() && quint8(r.payload.at(0)) == COMM_LISP_SEND_REPL_CMD) {
            out.append(r);
        }
    }
    return out;
}

// The second byte of a stream request tells its kind, as the tests use it: 0 starts, 1 carries
// samples, 2 asks for the status, 3 stops.
QList<QByteArray> TstPlayers::audioRequests() const
{
    QList<QByteArray> out;
    for (const Received &r : mReceived) {
        if (!r.payload.isEmpty() && quint8(r.payload.at(0)) == COMM_AUDIO_STREAM) {
            out.append(r.payload);
        }
    }
    return out;
}

// Writes a 440 Hz tone as 16-bit mono and returns its path, or an empty string when the file
// cannot be opened. Two bytes a sample keep the data chunk even, so it needs no pad byte. The file
// is closed on return, before a player opens it.
QString TstPlayers::writeWav(const QString &name, int rate, double seconds)
{
    QByteArray pcm;
    const int count = int(rate * seconds);
    for (int i = 0; i < count; ++i) {
        pcm += le16(int(10000 * std::sin(2 * M_PI * 440 * i / rate)));
    }
    const QByteArray fmt = le16(1) + le16(1) + le32(rate) + le32(rate * 2) + le16(2) + le16(16);
    const QByteArray body = "WAVE" + QByteArray("fmt ") + le32(16) + fmt + "data" + le32(pcm.size()) + pcm;
    const QString path = mDir->filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        return {};
    }
    file.write("RIFF" + le32(body.size()) + body);
    return path;
}

void TstPlayers::toneSettingsAndRefusals()
{
    TonePlayer player;
    QSignalSpy settings(&player, &TonePlayer::settingsChanged);
    player.setCurrentA(100);
    QCOMPARE(player.currentA(), 60.0);
    player.setCurrentA(0);
    QCOMPARE(player.currentA(), 0.1);
    player.setCurrentA(0);
    player.setMaxVolts(30);
    QCOMPARE(player.maxVolts(), 24.0);
    player.setLimitSeconds(-5);
    QCOMPARE(player.limitSeconds(), 0.0);
    // Five calls, five signals: the repeated setCurrentA(0) is announced as well, although the
    // value stays at its lower bound of 0.1.
    QCOMPARE(settings.count(), 5);

    QSignalSpy errors(&player, &TonePlayer::error);
    QSignalSpy finished(&player, &TonePlayer::finished);
    QVERIFY(!player.playRtttl(QStringLiteral("a:c")));
    QVERIFY(errors.takeFirst().at(0).toString().startsWith(QLatin1String("RTTTL has three sections")));
    QCOMPARE(finished.count(), 0);
    // Without a connection a good tune is accepted, then fails.
    QVERIFY(player.playRtttl(QStringLiteral("x::c")));
    // Empty defaults, as in x::c, are allowed. The call returns true because the tune is good, yet
    // the missing link has already ended the play: the error and finished() are both in by the
    // time it returns.
    QCOMPARE(errors.takeFirst().at(0).toString(), QStringLiteral("Not connected."));
    QCOMPARE(finished.count(), 1);
    QVERIFY(!player.playing());

    QVERIFY(!player.playMidi());
    QCOMPARE(errors.takeFirst().at(0).toString(), QStringLiteral("No MIDI file loaded."));
    QCOMPARE(player.midiPreview(), QString());
    const QString missing = mDir->filePath(QStringLiteral("none.mid"));
    QVERIFY(!player.loadMidiFile(missing));
    QCOMPARE(errors.takeFirst().at(0).toString(), QStringLiteral("Could not open %1.").arg(missing));
}

void TstPlayers::toneMidiParts()
{
    // Track 0 named "Piano left" with a program 2 note on channel 2; track 1
    // unnamed on channel 0 without program.
    const auto be32 = [](quint32 v) {
        QByteArray b(4, 0);
        qToBigEndian(v, b.data());
        return b;
    };
    // The name event ff 03 has length 0a for its ten letters. Note 3c starts at tick 0 and ends
    // 0x60 = 96 ticks later. The hex is split in the middle of byte 82, so the two literals have
    // to stay next to each other.
    const QByteArray t0 = QByteArray::fromHex("00ff030a5069616e6f206c656674")
        + QByteArray::fromHex("00c20200923c40608"
                              "23c0000ff2f00");
    // Two notes one after the other, 40 and then 3c, so this track has at most 1 at once.
    const QByteArray t1 = QByteArray::fromHex("009040406080400000903c4060803c0000ff2f00");
    const QByteArray file = QByteArray("MThd") + be32(6) + QByteArray::fromHex("000100020060") + "MTrk"
        + be32(quint32(t0.size())) + t0 + "MTrk" + be32(quint32(t1.size())) + t1;
    const QString path = mDir->filePath(QStringLiteral("two.mid"));
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(file);
    f.close();

    TonePlayer player;
    QSignalSpy parts(&player, &TonePlayer::midiPartsChanged);
    QVERIFY(player.loadMidiFile(QUrl::fromLocalFile(path).toString()));
    QCOMPARE(parts.count(), 1);
    const QVariantList list = player.midiParts();
    QCOMPARE(list.size(), 2);
    // Labels count from 1 where the file counts from 0: channel 2 shows as channel 3.
    QCOMPARE(list.at(0).toMap().value("label").toString(), QStringLiteral("Track 1, channel 3: Piano left"));
    QCOMPARE(list.at(1).toMap().value("label").toString(), QStringLiteral("Track 2, channel 1"));
    QCOMPARE(list.at(1).toMap().value("detail").toString(), QStringLiteral("2 notes, up to 1 at once, from 0.0 s"));
    // The first notes of the two tracks sound together, so 2 at once share the default 5 A: 5 / 2
    // = 2.5 A.
    QCOMPARE(player.midiPreview(), QStringLiteral("3 notes, up to 2 at once: each note gets 2.5 A."));

    player.setMidiPartEnabled(0, false);
    player.setMidiPartEnabled(0, false);
    player.setMidiPartEnabled(7, false);
    // One signal came from loading and one from the first switch; repeating it and using index 7,
    // beyond the two parts, change nothing and stay silent.
    QCOMPARE(parts.count(), 2);
    player.setMidiPartEnabled(1, false);
    QCOMPARE(player.midiPreview(), QStringLiteral("No part chosen."));
    QSignalSpy errors(&player, &TonePlayer::error);
    QVERIFY(!player.playMidi());
    QCOMPARE(errors.takeFirst().at(0).toString(), QStringLiteral("No part chosen."));
}

void TstPlayers::tonePlaysPaced()
{
    TonePlayer player;
    player.setKelb(mKelb.get());
    player.setCurrentA(8);
    QSignalSpy finished(&player, &TonePlayer::finished);
    QSignalSpy errors(&player, &TonePlayer::error);
    const int before = int(replSends().size());
    QVERIFY(player.playRtttl(QStringLiteral("x:d=8,o=5,b=100:c,p,4e.")));
    QVERIFY(player.playing());
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 15000);
    QCOMPARE(errors.count(), 0);
    const qint64 finishedAt = mClock.elapsed();
    // At b=100 a quarter lasts 600 ms, so the eighths c and p take 300 ms each and the dotted
    // quarter 900 ms: 1.5 s together.
    QCOMPARE(player.summary(), QStringLiteral("x: 1.5 s at 8.0 A"));

    const QList<Received> sends = replSends().mid(before);
    // Three set-up texts and one chunk, as the tune fits into a single one. No stop expression
    // follows when a tune ends by itself.
    QCOMPARE(sends.size(), 4);
    const QStringList setup = toneLoopScript(1);
    QCOMPARE(replText(sends.at(0).payload), setup.at(0));
    QCOMPARE(replText(sends.at(1).payload), setup.at(1));
    QVERIFY(replText(sends.at(2).payload).startsWith(QLatin1String("(progn (def fwk-tone-gen ")));
    // Frequencies are in tenths of a hertz and lengths in milliseconds: c is 5233 for 523.3 Hz
    // with 300, the pause is 0 with 300, and e is 6593 with 900.
    QCOMPARE(replText(sends.at(3).payload),
             QStringLiteral("(send fwk-tone-pid '(fwk-tone-chunk (0 0 5233 289 300 0 0 0 300 0 6593 352 900 0 0 0)))"));
    for (int i = 1; i < sends.size(); ++i) {
        QVERIFY2(sends.at(i).atMs - sends.at(i - 1).atMs >= 550,
                 qPrintable(QString::number(sends.at(i).atMs - sends.at(i - 1).atMs)));
    }
    // The end comes once the tune's 1.5 s and the 0.3 s margin have passed
    // after the first chunk.
    QVERIFY(finishedAt - sends.at(3).atMs >= 1700);
}

void TstPlayers::toneLimitedPlayStopsAtTheTotal()
{
    // Twelve seconds of whole notes, limited to 2 s: the chunks starting
    // from 2 s on are dropped, the kept ones reach 4 s, and the stop
    // expression ends the play there.
    TonePlayer player;
    player.setKelb(mKelb.get());
    player.setLimitSeconds(2.0);
    QSignalSpy finished(&player, &TonePlayer::finished);
    const int before = int(replSends().size());
    // With b=60 a quarter lasts one second, and d=1 makes the three notes whole ones of 4 s.
    QVERIFY(player.playRtttl(QStringLiteral("%2:b=60,d=1:c,d,e")));
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 20000);
    const QList<Received> sends = replSends().mid(before);
    // Three set-up texts, two chunks and the stop expression.
    QCOMPARE(sends.size(), 6);
    QCOMPARE(replText(sends.at(5).payload), toneStopScript());
    // A name holding a place marker stays as it is.
    QVERIFY(player.summary().startsWith(QLatin1String("%2: 4.0 s at 5.0 A")));
    // Sent at the total (4 s after the first chunk), not 3 s ahead of it.
    QVERIFY(sends.at(5).atMs - sends.at(3).atMs >= 3900);
}

void TstPlayers::toneStopWhenIdle()
{
    TonePlayer player;
    player.setKelb(mKelb.get());
    QSignalSpy finished(&player, &TonePlayer::finished);
    QSignalSpy playing(&player, &TonePlayer::playingChanged);
    const int before = int(replSends().size());
    // An idle player still sends the stop expression, so a sound left running on the board can be
    // ended. With no play of its own to end, it emits neither signal.
    player.stop();
    QTRY_COMPARE_WITH_TIMEOUT(replSends().size(), before + 1, 3000);
    QCOMPARE(replText(replSends().last().payload), toneStopScript());
    QCOMPARE(finished.count(), 0);
    QCOMPARE(playing.count(), 0);
}

void TstPlayers::toneLinkLost()
{
    TonePlayer player;
    player.setKelb(mKelb.get());
    QSignalSpy finished(&player, &TonePlayer::finished);
    QSignalSpy errors(&player, &TonePlayer::error);
    QVERIFY(player.playRtttl(QStringLiteral("x:b=60,d=1:c,d,e")));
    // Pulls the link while the player is still sending, so the loss hits a running play. That play
    // has to end with one error and one finished(), however many texts were still due.
    QTRY_VERIFY_WITH_TIMEOUT(replSends().size() >= 2, 5000);
    mKelb->disconnectPort();
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 5000);
    QCOMPARE(errors.count(), 1);
    QCOMPARE(errors.first().at(0).toString(), QStringLiteral("The connection went away."));
    QVERIFY(!player.playing());
}

void TstPlayers::audioStopWhileStreaming()
{
    AudioPlayer player;
    player.setKelb(mKelb.get());
    player.setRate(8000);
    QSignalSpy finished(&player, &AudioPlayer::finished);
    QSignalSpy progress(&player, &AudioPlayer::progress);
    QVERIFY(player.playFile(writeWav(QStringLiteral("long.wav"), 8000, 5.0)));
    QTRY_VERIFY_WITH_TIMEOUT(progress.count() >= 3, 10000);
    player.stop();
    // stop() ends the play on the spot: finished() and the summary are there without running the
    // event loop, while the stop requests reach the peer later and are waited for.
    QCOMPARE(finished.count(), 1);
    QVERIFY(!player.playing());
    QVERIFY(player.summary().contains(QLatin1String(", played in ")));
    const auto stops = [this]() {
        const QList<QByteArray> requests = audioRequests();
        return int(std::count_if(requests.cbegin(), requests.cend(), [](const QByteArray &r) { return r.at(1) == 3; }));
    };
    // Once for the stop itself and once as the stream's end.
    QTRY_COMPARE_WITH_TIMEOUT(stops(), 2, 3000);
}

void TstPlayers::audioStreamsEndToEnd()
{
    const QString wav = writeWav(QStringLiteral("one.wav"), 8000, 1.0);
    AudioPlayer player;
    player.setKelb(mKelb.get());
    player.setRate(8000);
    QSignalSpy finished(&player, &AudioPlayer::finished);
    QSignalSpy errors(&player, &AudioPlayer::error);
    QVERIFY(player.playFile(wav));
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 15000);
    QCOMPARE(errors.count(), 0);

    const QList<QByteArray> requests = audioRequests();
    QVERIFY(!requests.isEmpty());
    QCOMPARE(requests.first().at(1), char(0));
    qsizetype data = 0;
    int stops = 0;
    // A data request has 2 bytes of header and up to 400 samples of one byte. One second at 8000
    // Hz is 8000 bytes, so it takes at least 20 of them; the player's rate equals the file's, so
    // resampling does not change the count.
    for (const QByteArray &r : requests) {
        if (r.at(1) == 1) {
            QVERIFY(r.size() - 2 <= 400);
            data += r.size() - 2;
        }
        stops += r.at(1) == 3;
    }
    QCOMPARE(data, 8000);
    // One stop here, against two when stop() is called during the stream.
    QCOMPARE(stops, 1);
    QCOMPARE(requests.last().at(1), char(3));
    QVERIFY2(player.summary().startsWith(QLatin1String("one.wav: 1.0 s at 8000 Hz, 10.0 A (")),
             qPrintable(player.summary()));
    QVERIFY(player.summary().contains(QLatin1String(" V), smoothed, played in ")));
}

void TstPlayers::audioSilentPeer()
{
    // An empty reply list for the bare command byte keeps the peer quiet on stream requests of
    // whatever kind.
    mPeer->addScript(QByteArray(1, char(COMM_AUDIO_STREAM)), {});
    const QString wav = writeWav(QStringLiteral("quiet.wav"), 8000, 0.5);
    AudioPlayer player;
    player.setKelb(mKelb.get());
    QSignalSpy finished(&player, &AudioPlayer::finished);
    QSignalSpy errors(&player, &AudioPlayer::error);
    QVERIFY(player.playFile(wav));
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 10000);
    QCOMPARE(errors.count(), 1);
    QCOMPARE(errors.first().at(0).toString(),
             QStringLiteral("The controller stopped answering. Does its firmware have the audio stream?"));
    // Status polls went out while waiting, and no stop.
    int polls = 0;
    for (const QByteArray &r : audioRequests()) {
        QVERIFY(r.at(1) != 3);
        polls += r.at(1) == 2;
    }
    QVERIFY(polls >= 2);
}

void TstPlayers::audioRefusedStream()
{
    SimPeer::Reply refuse;
    QVERIFY(SimPeer::parseReply(QStringLiteral("A4 00 0C 00 0000 00 0000"), refuse));
    // The key holds two bytes, so this reply goes just to requests that start a stream. A refused
    // stream was never opened, hence the loop below that expects no stop.
    mPeer->addScript(QByteArray::fromHex("A400"), {refuse});
    AudioPlayer player;
    player.setKelb(mKelb.get());
    QSignalSpy finished(&player, &AudioPlayer::finished);
    QSignalSpy errors(&player, &AudioPlayer::error);
    QVERIFY(player.playFile(writeWav(QStringLiteral("r.wav"), 8000, 0.2)));
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 10000);
    QCOMPARE(errors.first().at(0).toString(), QStringLiteral("The controller refused the stream."));
    for (const QByteArray &r : audioRequests()) {
        QVERIFY(r.at(1) != 3);
    }
}

void TstPlayers::audioExport()
{
    const QString wav = writeWav(QStringLiteral("three.wav"), 12000, 3.0);
    const QString out = mDir->filePath(QStringLiteral("three.fwkaudio"));
    AudioPlayer player;
    player.setKelb(mKelb.get());
    QSignalSpy finished(&player, &AudioPlayer::finished);
    QVERIFY(player.exportFile(wav, out));
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 10000);
    // This argument is 0 for a good export and, as audioExportFailures() shows, for a failed write
    // too; the error signal tells them apart.
    QCOMPARE(finished.first().at(0).toInt(), 0);
    QFile file(out);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // A header of 21 bytes and 3 s * 12000 = 36000 samples of one byte.
    QCOMPARE(bytes.size(), 36021);
    QCOMPARE(bytes.left(12).toHex(' '), QByteArray("46 57 4b 41 01 0b a4 00 46 3b 80 00"));
    // The rate as a big-endian number: 0x2ee0 = 12000.
    QCOMPARE(bytes.mid(17, 4).toHex(), QByteArray("00002ee0"));
    QVERIFY(!bytes.mid(21).contains(char(-128)));
    QVERIFY(player.summary().startsWith(QStringLiteral("Wrote %1: three.wav: 3.0 s at 12000 Hz").arg(out)));
    // No stream was started for an export.
    QVERIFY(audioRequests().isEmpty());

    // Bounds show in the summary: 3000 Hz streams at 4000.
    player.setRate(3000);
    QVERIFY(player.exportFile(wav, out));
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 2, 10000);
    QVERIFY(player.summary().contains(QLatin1String(" at 4000 Hz, ")));
}

void TstPlayers::audioExportFailures()
{
    const QString wav = writeWav(QStringLiteral("f.wav"), 8000, 0.5);
    const QString out = mDir->filePath(QStringLiteral("keep.fwkaudio"));
    {
        QFile old(out);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("old clip");
    }
    AudioPlayer player;
    player.setKelb(mKelb.get());
    QSignalSpy finished(&player, &AudioPlayer::finished);
    QSignalSpy errors(&player, &AudioPlayer::error);
    // A folder in the target's place cannot be replaced.
    const QString folder = mDir->filePath(QStringLiteral("folder.fwkaudio"));
    QVERIFY(QDir().mkpath(folder));
    // Reading the WAV works, so the call returns true and the write fails later, with an error and
    // a finished(). takeFirst() empties both spies, which lets the next checks count from zero.
    QVERIFY(player.exportFile(wav, folder));
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 10000);
    QCOMPARE(errors.takeFirst().at(0).toString(), QStringLiteral("Could not write %1.").arg(folder));
    QCOMPARE(finished.takeFirst().at(0).toInt(), 0);

    // A file that is not audio: its own message and no finished.
    const QString text = mDir->filePath(QStringLiteral("notes.txt"));
    QFile(text).open(QIODevice::WriteOnly);
    QTest::ignoreMessage(QtWarningMsg, "Invalid file ending");
    // Here the input fails before anything is written: the call returns false at once, and the old
    // clip at the target path is left as it was.
    QVERIFY(!player.exportFile(text, out));
    QCOMPARE(errors.takeFirst().at(0).toString(),
             QStringLiteral("%1 is neither a WAV file nor an MP3 this can decode.").arg(text));
    QCOMPARE(finished.count(), 0);
    QFile kept(out);
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), QByteArray("old clip"));

    // Without a connection.
    AudioPlayer alone;
    QSignalSpy aloneErrors(&alone, &AudioPlayer::error);
    // An export streams nothing but still asks for a connection.
    QVERIFY(!alone.exportFile(wav, out));
    QCOMPARE(aloneErrors.first().at(0).toString(), QStringLiteral("Not connected."));
}

void TstPlayers::cardSounds()
{
    Commands *commands = mKelb->commands();
    // Forwarding to CAN id 5 is on from the start, and the checks after the calls see that it
    // still is. The card sounds talk to the connected board itself, so they must leave this
    // setting as they found it.
    commands->setSendCan(true, 5);
    VorarirSounds sounds;
    sounds.setKelb(mKelb.get());
    QSignalSpy status(&sounds, &VorarirSounds::status);
    QSignalSpy errors(&sounds, &VorarirSounds::error);

    QCOMPARE(sounds.list(), QStringList());
    QCOMPARE(errors.takeFirst().at(0).toString(),
             QStringLiteral("Nothing on the card under sounds/ or tunes/ -- or no card, or not an Vorarir."));
    QVERIFY(commands->getSendCan());

    for (const QString &name :
         {QStringLiteral("b.fwktune"), QStringLiteral("A.fwktune"), QStringLiteral("z.fwkaudio")}) {
        QFile f(mDir->filePath(name));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(name.toUtf8());
        f.close();
        // The ending decides the folder: .fwktune goes to tunes/ and .fwkaudio to sounds/.
        // Uploaded as b, A, z, the names come back sorted in the list further down.
        QVERIFY(sounds.upload(f.fileName()));
        QCOMPARE(status.takeFirst().at(0).toString(), QStringLiteral("Saved %1 to the Vorarir's card.").arg(name));
    }
    QCOMPARE(mPeer->kelb() != nullptr, true);
    // Only the two card formats are sent.
    QFile other(mDir->filePath(QStringLiteral("clip.wav")));
    QVERIFY(other.open(QIODevice::WriteOnly));
    other.close();
    QVERIFY(!sounds.upload(other.fileName()));
    QVERIFY(errors.takeFirst().at(0).toString().startsWith(QLatin1String("Only .fwkaudio and .fwktune")));

    QCOMPARE(sounds.list(),
             (QStringList{QStringLiteral("sounds/z.fwkaudio"), QStringLiteral("tunes/A.fwktune"),
                          QStringLiteral("tunes/b.fwktune")}));
    QVERIFY(errors.isEmpty());
    QVERIFY(commands->getSendCan());
    QCOMPARE(commands->getCanSendId(), 5);

    const int before = int(replSends().size());
    // The typed path is sounds\z".fwkaudio. In the sent texts the backslash has become a slash and
    // the quote is gone, since a quote would end the string literal inside the expression. The
    // status still shows the name as typed.
    const QString typed = QStringLiteral("sounds\\z\".fwkaudio");
    sounds.play(typed);
    QCOMPARE(status.takeFirst().at(0).toString(),
             QStringLiteral("Playing %1 on the Vorarir.").arg(QFileInfo(typed).fileName()));
    QTRY_COMPARE_WITH_TIMEOUT(replSends().size(), before + 2, 5000);
    const QList<Received> sends = replSends().mid(before);
    // The same request goes out in two spellings, first as a Lisp call and then in function
    // syntax, at least 500 ms apart.
    QCOMPARE(replText(sends.at(0).payload), QStringLiteral("(tone-seq-play-audio \"sounds/z.fwkaudio\")"));
    QCOMPARE(replText(sends.at(1).payload), QStringLiteral("tone_seq_play_audio(\"sounds/z.fwkaudio\")"));
    // Sent to the board itself, not forwarded.
    QCOMPARE(sends.at(0).payload.at(0), char(COMM_LISP_SEND_REPL_CMD));
    QVERIFY(sends.at(1).atMs - sends.at(0).atMs >= 500);
    QVERIFY(commands->getSendCan());
    commands->setSendCan(false, -1);
}

void TstPlayers::cardWithoutLink()
{
    VorarirSounds sounds;
    QSignalSpy status(&sounds, &VorarirSounds::status);
    QSignalSpy errors(&sounds, &VorarirSounds::error);
    QCOMPARE(sounds.list(), QStringList());
    QCOMPARE(errors.takeFirst().at(0).toString(), QStringLiteral("Not connected."));
    QFile f(mDir->filePath(QStringLiteral("x.fwktune")));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.close();
    QVERIFY(!sounds.upload(f.fileName()));
    QCOMPARE(errors.takeFirst().at(0).toString(), QStringLiteral("Not connected."));
    // The status comes at once although there is no link; the errors may come later, so their
    // count is waited for.
    sounds.stop();
    QCOMPARE(status.takeFirst().at(0).toString(), QStringLiteral("Stopped."));
    QTRY_COMPARE_WITH_TIMEOUT(errors.count(), 2, 3000);
}

void TstPlayers::stagingNames()
{
    VorarirSounds sounds;
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    // The path is worked out from the name, so the source file need not exist. Blanks and brackets
    // become underscores one by one, which gives two in a row between Song and live.
    QCOMPARE(sounds.stagingPath(QUrl::fromLocalFile(QStringLiteral("/music/My Song (live).mp3")).toString()),
             cache + QStringLiteral("/My_Song__live_.fwkaudio"));
    // Nothing is left of .wav once the ending is cut, so a fixed name steps in.
    QCOMPARE(sounds.stagingPath(QStringLiteral("/x/.wav")), cache + QStringLiteral("/sound.fwkaudio"));
    QCOMPARE(sounds.stagingPath(QStringLiteral("a.b.mp3")), cache + QStringLiteral("/a.b.fwkaudio"));
    // %2F is decoded to a slash before the folders are cut off. The other way round, the decoded
    // slashes would stay in the name and lead out of the cache folder.
    QCOMPARE(sounds.stagingPath(QStringLiteral("..%2F..%2Fetc%2Fpasswd.mp3")),
             cache + QStringLiteral("/passwd.fwkaudio"));
    QVERIFY(QDir(cache).exists());
}

QTEST_GUILESS_MAIN(TstPlayers)
#include "tst_players.moc"
