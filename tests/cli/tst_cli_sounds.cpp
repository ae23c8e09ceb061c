/*
 * Runs the built tool as a child process and compares its exit code, output and exported files
 * with exact expectations for tunes, MIDI files and audio clips. A simulated controller, also a
 * child process, is started once in initTestCase and shared by the tests; its port is what runTool
 * connects to unless a test passes another. Because both ends are separate processes, the tests
 * can block while waiting. Input files are built in memory and written to a temporary directory,
 * which also holds the children's settings and data.
 */
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <QtCore/QtEndian>
#include <QtTest/QtTest>

#include <cmath>
#include <memory>

namespace {

struct RunResult
{
    // Stays at -1000 when the tool does not start or finish in time. That is outside the -128 to
    // 127 range runTool produces, so it cannot pass for a real exit code.
    int code = -1000;
    QString out;
    QString err;
};

// Keeps the low 16 bits, so negative samples come out as two's complement (-1 becomes FF FF) and
// oversized header values wrap instead of failing.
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

// MIDI files store their chunk lengths big-endian, unlike the WAV fields above.
QByteArray be32(quint32 v)
{
    QByteArray b(4, 0);
    qToBigEndian(v, b.data());
    return b;
}

} // namespace

// The tune, audio-stream and tone-stop jobs of the built program against the
// simulated controller (R 15 mOhm, L 10 uH, an audio stream of 12 slots).
class TestCliSounds : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void tuneDryRun();
    void tuneRefusals_data();
    void tuneRefusals();
    void midiParts();
    void tuneExport();
    void tunePlaysAndStops();
    void audioStatus();
    void audioStatusWithoutStream();
    void audioExportAndPlay();
    void audioFailure();
    void audioImpossibleFormats_data();
    void audioImpossibleFormats();

private:
    QProcessEnvironment childEnv() const;
    bool startPeer(QProcess &peer, int &port, const QStringList &extra = {});
    void stopPeer(QProcess &peer);
    RunResult runTool(const QStringList &args, int port = 0);
    QString writeFile(const QString &name, const QByteArray &bytes);
    QString writeWav(const QString &name, int rate, double seconds);

    QTemporaryDir mDir;
    QProcess mPeer;
    int mPeerPort = 0;
};

// Settings, data and cache go under the temporary directory, so a run neither reads nor changes
// those of the user. The offscreen platform lets the programs start without a display.
QProcessEnvironment TestCliSounds::childEnv() const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), mDir.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), mDir.filePath(QStringLiteral("data")));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), mDir.filePath(QStringLiteral("cache")));
    env.insert(QStringLiteral("HOME"), mDir.filePath(QStringLiteral("home")));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    return env;
}

// Reads the simulator's output line by line until READY, picking up the port from a PORT line on
// the way. The 10 s limit applies to each wait for output, not to the whole start. READY without a
// usable port counts as failure, provided the caller passes port in as 0.
bool TestCliSounds::startPeer(QProcess &peer, int &port, const QStringList &extra)
{
    peer.setProcessEnvironment(childEnv());
    peer.start(
        QStringLiteral(FW_SIM_PEER_PATH),
        QStringList{QStringLiteral("--no-pty"), QStringLiteral("--data-dir"), mDir.filePath(QStringLiteral("sim"))}
            + extra);
    if (!peer.waitForStarted(10000)) {
        return false;
    }
    QString line;
    while (line != QLatin1String("READY")) {
        // A partial line stays in the buffer until its end arrives, so a PORT line split over two
        // reads is not cut short.
        if (!peer.canReadLine()) {
            if (!peer.waitForReadyRead(10000)) {
                return false;
            }
            continue;
        }
        line = QString::fromUtf8(peer.readLine()).trimmed();
        if (line.startsWith(QLatin1String("PORT "))) {
            port = line.mid(5).toInt();
        }
    }
    return port > 0;
}

// Asks the simulator to end and kills it if it is still there after 5 s. A peer that is not
// running is left alone.
void TestCliSounds::stopPeer(QProcess &peer)
{
    if (peer.state() != QProcess::NotRunning) {
        peer.terminate();
        if (!peer.waitForFinished(5000)) {
            peer.kill();
            peer.waitForFinished(5000);
        }
    }
}

// Runs the tool to its end, with port 0 standing for the shared simulator. A run over two minutes
// is killed and returns the default result, with empty output.
RunResult TestCliSounds::runTool(const QStringList &args, int port)
{
    QProcess p;
    p.setProcessEnvironment(childEnv());
    p.start(QStringLiteral(FW_TOOL_PATH),
            QStringList{QStringLiteral("--kelbTcp"), QStringLiteral("127.0.0.1:%1").arg(port ? port : mPeerPort)}
                + args);
    RunResult r;
    if (!p.waitForFinished(120000)) {
        p.kill();
        p.waitForFinished(5000);
        return r;
    }
    // The system keeps the low 8 bits of an exit status, so a tool that returns -64 is seen as
    // 192; the signed 8-bit cast turns that back into -64.
    r.code = qint8(quint8(p.exitCode()));
    r.out = QString::fromLocal8Bit(p.readAllStandardOutput());
    r.err = QString::fromLocal8Bit(p.readAllStandardError());
    return r;
}

QString TestCliSounds::writeFile(const QString &name, const QByteArray &bytes)
{
    const QString path = mDir.filePath(name);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size()) {
        // Aborts the whole test program, because QVERIFY returns without a value and cannot be
        // used in a function that returns a path.
        qFatal("cannot write %s", qPrintable(path));
    }
    return path;
}

// Writes a 440 Hz sine as 16-bit mono PCM. At 12000 Hz and 1.0 s that is 12000 samples, or 24000
// bytes of data.
QString TestCliSounds::writeWav(const QString &name, int rate, double seconds)
{
    QByteArray pcm;
    for (int i = 0; i < int(rate * seconds); ++i) {
        pcm += le16(int(10000 * std::sin(2 * M_PI * 440 * i / rate)));
    }
    const QByteArray fmt = le16(1) + le16(1) + le32(rate) + le32(rate * 2) + le16(2) + le16(16);
    const QByteArray body = "WAVE" + QByteArray("fmt ") + le32(16) + fmt + "data" + le32(pcm.size()) + pcm;
    // The RIFF size counts what follows it, from WAVE on: 36 bytes of headers plus the samples, so
    // 24036 for 24000 bytes of data.
    return writeFile(name, "RIFF" + le32(body.size()) + body);
}

void TestCliSounds::initTestCase()
{
    QVERIFY(mDir.isValid());
    QVERIFY2(startPeer(mPeer, mPeerPort), "the simulator did not get ready");
}

void TestCliSounds::cleanupTestCase()
{
    stopPeer(mPeer);
}

void TestCliSounds::tuneDryRun()
{
    const RunResult r = runTool(
        {QStringLiteral("--playRtttl"), QStringLiteral("x:d=8,o=5,b=100:c,p,4e."), QStringLiteral("--dryRun")});
    QCOMPARE(r.code, 0);
    const QStringList lines = r.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QVERIFY2(lines.size() == 5, qPrintable(r.out + r.err));
    // At 100 BPM a quarter note lasts 600 ms, so the eighth, the pause and the dotted quarter take
    // 300 + 300 + 900 = 1500 ms. The pause counts as a note. The voltage is the current times the
    // coil's impedance: at 523.3 Hz, 10 uH gives 32.9 mOhm, with 15 mOhm of resistance 36.1 mOhm,
    // and at 8 A 0.289 V.
    QCOMPARE(lines.at(0),
             QStringLiteral("x: 3 notes, 1.5 s in 1 chunks, 0.289-0.352 V for 8.0 A (R 15.00 mOhm, L 10.00 uH)"));
    QVERIFY(lines.at(1).startsWith(QLatin1String("(defun fwk-tone-run ")));
    QVERIFY(lines.at(3).startsWith(QLatin1String("(progn (def fwk-tone-gen ")));
    // The same values in whole units: 5233 is 523.3 Hz in tenths, 289 is millivolts and 300 is
    // milliseconds. The pause has zeros for pitch and voltage but keeps its 300 ms.
    QCOMPARE(lines.at(4),
             QStringLiteral("@0.00s (send fwk-tone-pid '(fwk-tone-chunk (0 0 5233 289 300 0 0 0 300 0 "
                            "6593 352 900 0 0 0)))"));

    // A name holding a place marker prints as it is; a limit keeps the
    // chunks that start before it and adds the stop.
    const RunResult limited
        = runTool({QStringLiteral("--playRtttl"), QStringLiteral("%2:b=60,d=1:c,d,e"), QStringLiteral("--toneSeconds"),
                   QStringLiteral("2"), QStringLiteral("--dryRun")});
    // A whole note at 60 BPM lasts 4 s. The first starts before the 2 s limit and plays out, so
    // the stop comes at 4.00 s and not at 2.00 s; the second would start at 4 s and is dropped.
    // The summary still counts all 3 notes and chunks.
    QCOMPARE(limited.code, 0);
    QVERIFY2(limited.out.startsWith(QLatin1String("%2: 3 notes, 4.0 s in 3 chunks, ")), qPrintable(limited.out));
    QVERIFY(limited.out.contains(QLatin1String("@4.00s (progn (def fwk-tone-gen 0) (foc-play-stop))\n")));
}

void TestCliSounds::tuneRefusals_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("message");
    QTest::newRow("bad rtttl") << QStringList{"--playRtttl", "x::64c", "--dryRun"} << -64
                               << "Note '64c' has duration 64; RTTTL allows 1, 2, 4, 8, 16 and 32.";
    // The same option takes both formats, and this text with a | between voices is reported as
    // PTTTL. Columns count from 1, so column 5 is the 0 in b=0.
    QTest::newRow("bad ptttl") << QStringList{"--playRtttl", "x:b=0:c|d", "--dryRun"} << -64
                               << "PTTTL, line 1, column 5: BPM cannot be zero";
    QTest::newRow("no midi file") << QStringList{"--playMidi", "/nonexistent/x.mid"} << -64
                                  << "Could not open /nonexistent/x.mid.";
    // Fails on the missing directory, with -65 where unusable input gives -64.
    QTest::newRow("export refused") << QStringList{"--playRtttl", "x::c", "--exportTune", "/nonexistent/dir/x.fwktune"}
                                    << -65 << "Could not write /nonexistent/dir/x.fwktune";
}

void TestCliSounds::tuneRefusals()
{
    QFETCH(QStringList, args);
    QFETCH(int, code);
    QFETCH(QString, message);
    const RunResult r = runTool(args);
    QCOMPARE(r.code, code);
    QVERIFY2(r.err.contains(message), qPrintable(r.err));
}

void TestCliSounds::midiParts()
{
    // Two tracks of one note each: part 1 on channel 1, part 2 on channel 2.
    const QByteArray t0 = QByteArray::fromHex("00903c4060803c0000ff2f00");
    const QByteArray t1 = QByteArray::fromHex("0091404060814000"
                                              "00ff2f00");
    const QString path = writeFile(QStringLiteral("two.mid"),
                                   QByteArray("MThd") + be32(6) + QByteArray::fromHex("000100020060") + "MTrk"
                                       + be32(quint32(t0.size())) + t0 + "MTrk" + be32(quint32(t1.size())) + t1);
    // Parts are numbered from 1. Choosing part 2 still lists part 1, marked off, and the summary
    // counts the one note that is left.
    const RunResult r = runTool({QStringLiteral("--playMidi"), path, QStringLiteral("--midiParts"), QStringLiteral("2"),
                                 QStringLiteral("--dryRun")});
    QCOMPARE(r.code, 0);
    QVERIFY2(r.out.startsWith(QLatin1String("part 1 (off): Track 1, channel 1 -- 1 notes, up to 1 at once, from 0.0 s\n"
                                            "part 2: Track 2, channel 2 -- 1 notes, up to 1 at once, from 0.0 s\n"
                                            "two.mid: 1 notes, 0.5 s in 1 chunks, ")),
             qPrintable(r.out));

    // With no chosen part in the file the run fails, yet the list of parts is still printed, so
    // the user can see which numbers exist.
    const RunResult none = runTool({QStringLiteral("--playMidi"), path, QStringLiteral("--midiParts"),
                                    QStringLiteral("5"), QStringLiteral("--dryRun")});
    QCOMPARE(none.code, -64);
    QVERIFY(none.err.contains(QLatin1String("None of the --midiParts are in the file.")));
    QVERIFY(none.out.contains(QLatin1String("part 2 (off): ")));
}

void TestCliSounds::tuneExport()
{
    const QString path = mDir.filePath(QStringLiteral("t.fwktune"));
    const RunResult r = runTool({QStringLiteral("--playRtttl"), QStringLiteral("x:d=8,o=5,b=100:c,p,4e."),
                                 QStringLiteral("--exportTune"), path, QStringLiteral("--dryRun")});
    QCOMPARE(r.code, 0);
    QVERIFY(r.out.endsWith(QStringLiteral("Wrote %1\n").arg(path)));
    // Even with a dry run, exporting replaces the printed script: the code goes to the file and
    // not to the output.
    QVERIFY(!r.out.contains(QLatin1String("(defun")));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // Empty lines are kept here, unlike in the dry run test, so the indexes below are true line
    // numbers in the file, counted from 0.
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    QCOMPARE(lines.at(0), QStringLiteral("fwktune 1"));
    QCOMPARE(lines.at(1), QStringLiteral("# x, 3 notes, 1.5 s"));
    QCOMPARE(lines.at(2), QStringLiteral("# 8.0 A for R 15.00 mOhm, L 10.00 uH, at most 5.0 V"));
    QVERIFY(lines.at(3).startsWith(QLatin1String("# Made by Fernwick Tool ")));
    QCOMPARE(lines.at(4), QStringLiteral("H (progn (def fwk-tone-gen 0) (foc-play-stop))"));
    QVERIFY(lines.at(8).startsWith(QLatin1String("C 0 (send fwk-tone-pid ")));
}

void TestCliSounds::tunePlaysAndStops()
{
    // A thirty-second note at 900 BPM lasts about 8 ms, which the summary rounds to 0.0 s. Without
    // a dry run it is really sent to the simulator, so it is kept this short.
    const RunResult r
        = runTool({QStringLiteral("--playRtttl"), QStringLiteral("x:b=900:32c"), QStringLiteral("--toneStop")});
    QCOMPARE(r.code, 0);
    QVERIFY2(r.out.startsWith(QLatin1String("x: 1 notes, 0.0 s in 1 chunks")), qPrintable(r.out + r.err));
}

void TestCliSounds::audioStatus()
{
    const RunResult r = runTool({QStringLiteral("--audioStatus")});
    QCOMPARE(r.code, 0);
    // Expects the counters of a stream that has not been used. Qt Test runs the slots in the order
    // they are declared, so this one has to stay ahead of the test that plays audio on the shared
    // simulator.
    QCOMPARE(r.out, QStringLiteral("audio stream: stopped, 12 free, 0 queued, 0 underrun(s), 0 chunk(s) dropped\n"));
}

void TestCliSounds::audioStatusWithoutStream()
{
    // A simulator of its own, so the shared one keeps answering. Its script argument makes it
    // leave the audio request unanswered.
    QProcess silent;
    int port = 0;
    QVERIFY(startPeer(silent, port, {QStringLiteral("--script"), QStringLiteral("164:")}));
    const RunResult status = runTool({QStringLiteral("--audioStatus")}, port);
    QCOMPARE(status.code, -68);
    QVERIFY(status.err.contains(QLatin1String("No answer: this firmware has no audio stream.")));
    QVERIFY(status.out.isEmpty());

    // Playing has to report the silence too, with the same exit code as the status request but its
    // own message.
    const RunResult play = runTool({QStringLiteral("--playAudio"), writeWav(QStringLiteral("s.wav"), 8000, 0.5)}, port);
    QCOMPARE(play.code, -68);
    QVERIFY(
        play.err.contains(QLatin1String("The controller stopped answering. Does its firmware have the audio stream?")));
    stopPeer(silent);
}

void TestCliSounds::audioExportAndPlay()
{
    const QString wav = writeWav(QStringLiteral("a.wav"), 12000, 1.0);
    const QString out = mDir.filePath(QStringLiteral("a.fwkaudio"));
    // Both values are beyond what the tool accepts and are brought down to its limits: 20000 Hz
    // becomes 16000 and 100 A becomes 60.
    const RunResult exported
        = runTool({QStringLiteral("--playAudio"), wav, QStringLiteral("--exportAudio"), out,
                   QStringLiteral("--audioRate"), QStringLiteral("20000"), QStringLiteral("--toneCurrent"),
                   QStringLiteral("100"), QStringLiteral("--audioPlain")});
    QCOMPARE(exported.code, 0);
    QVERIFY2(exported.out.startsWith(QStringLiteral("Wrote %1: a.wav: 1.0 s at 16000 Hz, 60.0 A (").arg(out)),
             qPrintable(exported.out + exported.err));
    QVERIFY(!exported.out.contains(QLatin1String("smoothed")));
    // One second at 16000 Hz is 16000 samples of one byte each; the other 21 bytes do not depend
    // on the clip's length.
    QCOMPARE(QFileInfo(out).size(), 21 + 16000);

    // The same clip without a current or the plain option: the tool falls back to 10 A and
    // smoothing, and the limit halves the one-second clip.
    const RunResult played = runTool({QStringLiteral("--playAudio"), wav, QStringLiteral("--audioRate"),
                                      QStringLiteral("8000"), QStringLiteral("--toneSeconds"), QStringLiteral("0.5")});
    QCOMPARE(played.code, 0);
    QVERIFY2(played.out.startsWith(QLatin1String("a.wav: 0.5 s at 8000 Hz, 10.0 A (")), qPrintable(played.out));
    QVERIFY(played.out.contains(QLatin1String(" V), smoothed, played in ")));
    // The number of dropped chunks is left open; the check is that the report reaches its end.
    QVERIFY(played.out.endsWith(QLatin1String(" chunk(s) dropped\n")));
}

void TestCliSounds::audioFailure()
{
    const QString missing = mDir.filePath(QStringLiteral("none.wav"));
    const RunResult r = runTool({QStringLiteral("--playAudio"), missing});
    // A missing audio file gives -68, where a missing MIDI file gives -64.
    QCOMPARE(r.code, -68);
    QVERIFY(r.err.contains(QStringLiteral("Could not open %1.").arg(missing)));
    QVERIFY(r.out.isEmpty());
}

void TestCliSounds::audioImpossibleFormats_data()
{
    QTest::addColumn<qint64>("rate");
    QTest::addColumn<int>("channels");
    QTest::addColumn<int>("dataBytes");
    QTest::newRow("2^31 - 1 Hz") << qint64(2147483647) << 1 << 20000;
    // Eight whole frames of 65535 two-byte samples, so the data itself is not cut short.
    QTest::newRow("65535 channels") << qint64(44100) << 65535 << 65535 * 2 * 8;
}

// A header that claims a format no file is made in is refused: nothing is
// written and the run fails, instead of a clip of no length.
void TestCliSounds::audioImpossibleFormats()
{
    QFETCH(qint64, rate);
    QFETCH(int, channels);
    QFETCH(int, dataBytes);
    const QByteArray pcm(dataBytes, char(0x10));
    // The fields wrap where the claim does not fit: for 65535 channels the frame size 131070 is
    // stored as 65534. The chunk sizes still match the data, so the format is the one thing wrong
    // with the file.
    const QByteArray fmt
        = le16(1) + le16(channels) + le32(int(rate)) + le32(int(rate * 2 * channels)) + le16(2 * channels) + le16(16);
    const QByteArray body = "WAVE" + QByteArray("fmt ") + le32(16) + fmt + "data" + le32(pcm.size()) + pcm;
    const QString wav = writeFile(QStringLiteral("odd.wav"), "RIFF" + le32(body.size()) + body);
    const QString out = mDir.filePath(QStringLiteral("odd.fwkaudio"));
    // Both rows use this path, and the last check needs it to be absent unless this run wrote it.
    QFile::remove(out);
    const RunResult r = runTool({QStringLiteral("--playAudio"), wav, QStringLiteral("--exportAudio"), out});
    QCOMPARE(r.code, -68);
    QVERIFY2(!r.out.contains(QLatin1String("Wrote")), qPrintable(r.out));
    QVERIFY2(r.err.contains(QLatin1String("The WAV file claims")), qPrintable(r.err));
    QVERIFY(!QFileInfo::exists(out));
}

QTEST_GUILESS_MAIN(TestCliSounds)
#include "tst_cli_sounds.moc"
