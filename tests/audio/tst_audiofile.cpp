/*
 * Builds small WAV and MP3 files byte by byte and checks what the readers and the stream
 * preparation make of them. The helpers nest: sample bytes go into chunk(), chunks into riff(),
 * and the result is decoded in memory or written to a temporary folder and loaded by path. Qt Test
 * pairs a slot with the _data slot of the same name and runs it once for each row. Decoded samples
 * are floats with full scale at 1.0, prepared ones signed bytes with a peak of 127.
 */
#include "audiofile.h"
#include "qminimp3.h"

#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QRegularExpression>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>
#include <QtCore/QtEndian>
#include <QtTest/QTest>

#include <cmath>

// WAV and MP3 reading and the preparation of the stream bytes, on files
// built in the test.
class TstAudioFile : public QObject
{
    Q_OBJECT

private slots:
    void wavFormats_data();
    void wavFormats();
    void wavDefects_data();
    void wavDefects();
    void loadPicksTheReader();
    void prepareLengths();
    void implausibleRateBounded();
    void prepareScalesAndQuantises();
    void mp3SilentFrames();
    void mp3KeepsFirstChannel();
    void mp3LengthCapped();
};

namespace {

QByteArray le16(int v)
{
    QByteArray b(2, 0);
    qToLittleEndian<quint16>(quint16(v), b.data());
    return b;
}

// Takes a qint64 so that 0xFFFFFFFF can be passed without turning negative, which chunk() would
// read as no stated length.
QByteArray le32(qint64 v)
{
    QByteArray b(4, 0);
    qToLittleEndian<quint32>(quint32(v), b.data());
    return b;
}

// A negative statedLength writes the true body size; another value lets a test state a false one.
// RIFF chunks start on even offsets, so an odd body gets a pad byte that the length does not
// count: "abc" states 3 and takes up 12 bytes with its header.
QByteArray chunk(const QByteArray &id, const QByteArray &body, qint64 statedLength = -1)
{
    QByteArray c = id + le32(statedLength < 0 ? body.size() : statedLength) + body;
    if (body.size() % 2) {
        c.append('\0');
    }
    return c;
}

// With a subTag the extensible form is written: the tag argument gives way to 0xFFFE and 24 bytes
// follow the basic 16. The 22 among them counts what comes after it: 2 + 4 + 2 + 14.
QByteArray fmt(int tag, int channels, int rate, int bits, int subTag = -1)
{
    QByteArray b = le16(subTag >= 0 ? 0xFFFE : tag) + le16(channels) + le32(rate)
        + le32(qint64(rate) * channels * bits / 8) + le16(channels * bits / 8) + le16(bits);
    if (subTag >= 0) {
        b += le16(22) + le16(bits) + le32(3) + le16(subTag) + QByteArray(14, '\x01');
    }
    return chunk("fmt ", b);
}

QByteArray riff(const QByteArray &chunks)
{
    return "RIFF" + le32(4 + chunks.size()) + "WAVE" + chunks;
}

QByteArray floats(std::initializer_list<float> values)
{
    QByteArray b;
    for (float v : values) {
        QByteArray f(4, 0);
        qToLittleEndian<float>(v, f.data());
        b += f;
    }
    return b;
}

// Four decimals hide rounding noise and make a failed comparison readable. The sign of a tiny
// negative value survives as -0.0000.
QString describe(const QList<float> &samples)
{
    QStringList out;
    for (float v : samples) {
        out << QString::number(v, 'f', 4);
    }
    return out.join(QLatin1Char(' '));
}

QList<float> sine(double hz, int rate, int count, double amplitude = 0.5)
{
    QList<float> out;
    for (int i = 0; i < count; ++i) {
        out << float(amplitude * std::sin(2 * M_PI * hz * i / rate));
    }
    return out;
}

} // namespace

void TstAudioFile::wavFormats_data()
{
    QTest::addColumn<QByteArray>("wav");
    QTest::addColumn<QString>("samples");
    QTest::addColumn<int>("rate");
    // Eight-bit WAV is unsigned with its zero at 0x80: 0x00 gives -128 / 128 = -1 and 0xC0 gives
    // 64 / 128 = 0.5.
    QTest::newRow("8-bit silence and swing")
        << riff(fmt(1, 1, 8000, 8) + chunk("data", QByteArray("\x80\x80\x00\xC0", 4))) << "0.0000 0.0000 -1.0000 0.5000"
        << 8000;
    // The first frame averages to -0.5 / 32768, about -0.000015, which prints as -0.0000.
    QTest::newRow("16-bit stereo averaged")
        << riff(fmt(1, 2, 44100, 16) + chunk("data", le16(32767) + le16(-32768) + le16(16384) + le16(16384)))
        << "-0.0000 0.5000" << 44100;
    // The explicit length 7 keeps the zero bytes of the literal. 00 00 C0 is -4194304 / 8388608 =
    // -0.5, 00 00 40 is 0.5, and the lone 01 is no whole frame. The pad byte after LIST has to be
    // skipped to find the next chunk.
    QTest::newRow("24-bit extensible, odd LIST first, partial frame dropped") << riff(
        chunk("LIST", "abc") + fmt(0, 1, 16000, 24, 1) + chunk("data", QByteArray("\x00\x00\xC0\x00\x00\x40\x01", 7)))
                                                                              << "-0.5000 0.5000" << 16000;
    QTest::newRow("32-bit integer") << riff(fmt(1, 1, 22050, 32) + chunk("data", le32(0x40000000))) << "0.5000"
                                    << 22050;
    QTest::newRow("float extensible") << riff(fmt(0, 1, 48000, 32, 3) + chunk("data", floats({0.25f, -0.75f})))
                                      << "0.2500 -0.7500" << 48000;
    // Read with the first format, the four data bytes would be one 16-bit stereo frame at 8000 Hz,
    // so the row tells which of the two was used.
    QTest::newRow("later fmt wins") << riff(fmt(1, 2, 8000, 16) + fmt(3, 1, 12000, 32) + chunk("data", floats({0.5f})))
                                    << "0.5000" << 12000;
    // Two bytes are half of a 4 byte frame: the result is empty, yet no error is set and the rate
    // is still reported.
    QTest::newRow("data too short for a frame") << riff(fmt(1, 2, 8000, 16) + chunk("data", "ab")) << "" << 8000;
}

void TstAudioFile::wavFormats()
{
    QFETCH(QByteArray, wav);
    QFETCH(QString, samples);
    QFETCH(int, rate);
    int readRate = 0;
    QString error;
    QCOMPARE(describe(decodeWavMono(wav, &readRate, &error)), samples);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QCOMPARE(readRate, rate);
}

void TstAudioFile::wavDefects_data()
{
    QTest::addColumn<QByteArray>("wav");
    QTest::addColumn<QString>("message");
    QTest::newRow("short") << QByteArray("RIFF\0\0\0\0WAV", 11) << "Not a WAV file.";
    QTest::newRow("not wave") << QByteArray("RIFF\0\0\0\0AVI ", 12) << "Not a WAV file.";
    QTest::newRow("no data") << riff(fmt(1, 1, 8000, 16)) << "The WAV file has no data.";
    QTest::newRow("data past the end") << riff(fmt(1, 1, 8000, 16) + chunk("data", "abcd", 0x7FFFFFF0))
                                       << "The WAV file has no data.";
    // A position kept in 32 bits would wrap when 0xFFFFFFFF is added and could land on earlier
    // bytes again; the data chunk behind the junk must not be found.
    QTest::newRow("huge chunk skipped past the end")
        << riff(fmt(1, 1, 8000, 16) + chunk("junk", "", 0xFFFFFFFF) + chunk("data", "ab"))
        << "The WAV file has no data.";
    QTest::newRow("data before fmt") << riff(chunk("data", "abcd") + fmt(1, 1, 8000, 16))
                                     << "The WAV file has no format before its data.";
    QTest::newRow("short fmt skipped") << riff(chunk("fmt ", QByteArray(14, '\x01')) + chunk("data", "ab"))
                                       << "The WAV file has no format before its data.";
    QTest::newRow("64-bit float") << riff(fmt(3, 1, 8000, 64) + chunk("data", QByteArray(8, 0)))
                                  << "WAV format 3 with 64 bits is not read; save it as 16-bit PCM.";
    // At 4 bits the block size works out as 1 * 4 / 8 = 0 in integer arithmetic, so the refusal
    // must not depend on a usable frame size.
    QTest::newRow("ADPCM") << riff(fmt(2, 1, 8000, 4) + chunk("data", QByteArray(8, 0)))
                           << "WAV format 2 with 4 bits is not read; save it as 16-bit PCM.";
}

void TstAudioFile::wavDefects()
{
    QFETCH(QByteArray, wav);
    QString error;
    int rate = 0;
    QVERIFY(decodeWavMono(wav, &rate, &error).isEmpty());
    QFETCH(QString, message);
    QCOMPARE(error, message);
}

void TstAudioFile::loadPicksTheReader()
{
    QTemporaryDir dir;
    const QString wavPath = dir.filePath(QStringLiteral("a.wav"));
    QFile wav(wavPath);
    QVERIFY(wav.open(QIODevice::WriteOnly));
    wav.write(riff(fmt(1, 1, 8000, 16) + chunk("data", le16(16384))));
    wav.close();
    int rate = 0;
    QString error;
    QCOMPARE(describe(loadAudioFileMono(wavPath, &rate, &error)), QStringLiteral("0.5000"));
    QCOMPARE(rate, 8000);

    const QString fake = dir.filePath(QStringLiteral("b.wav"));
    QFile other(fake);
    QVERIFY(other.open(QIODevice::WriteOnly));
    other.write("not audio at all");
    other.close();
    // The content is no WAV, so the loader goes on to the MP3 reader, which turns the file down
    // for its ending. The warning is that reader's, and ignoreMessage() fails the test if it does
    // not come.
    QTest::ignoreMessage(QtWarningMsg, "Invalid file ending");
    QVERIFY(loadAudioFileMono(fake, &rate, &error).isEmpty());
    QCOMPARE(error, QStringLiteral("%1 is neither a WAV file nor an MP3 this can decode.").arg(fake));

    const QString missing = dir.filePath(QStringLiteral("none.mp3"));
    QVERIFY(loadAudioFileMono(missing, &rate, &error).isEmpty());
    QCOMPARE(error, QStringLiteral("Could not open %1.").arg(missing));
}

void TstAudioFile::prepareLengths()
{
    const QList<float> cd = sine(440, 44100, 44100);
    // 44100 / 12000 is 3.675 input samples for one byte, so a second gives about 12000 bytes. A
    // limit of 0 seconds means the whole clip.
    QCOMPARE(prepareStreamSamples(cd, 44100, 12000, 0, 120, 0).size(), qsizetype(std::trunc(44100 / 3.675)));
    QCOMPARE(prepareStreamSamples(cd, 44100, 12000, 0.5, 120, 0).size(), 6000);
    QCOMPARE(prepareStreamSamples(sine(440, 12000, 36000), 12000, 12000, 2.5, 120, 0).size(), 30000);
    // Up-sampling repeats each sample.
    const QByteArray twice = prepareStreamSamples(sine(440, 8000, 800), 8000, 16000, 0, 120, 0);
    QCOMPARE(twice.size(), 1600);
    for (int j = 0; j < twice.size(); j += 2) {
        QCOMPARE(twice.at(j), twice.at(j + 1));
    }
    // Empty input, a zero input rate, a negative output rate and a limit shorter than one sample
    // (0.00001 s * 12000 = 0.12) all give an empty result.
    QVERIFY(prepareStreamSamples({}, 8000, 8000, 0, 120, 0).isEmpty());
    QVERIFY(prepareStreamSamples(cd, 0, 8000, 0, 120, 0).isEmpty());
    QVERIFY(prepareStreamSamples(cd, 8000, -1, 0, 120, 0).isEmpty());
    QVERIFY(prepareStreamSamples(cd, 44100, 12000, 0.00001, 120, 0).isEmpty());
}

void TstAudioFile::implausibleRateBounded()
{
    // 1000 frames claiming 1 Hz would last 1000 s: refused when read, and
    // never resampled past the same limit by a caller that skips the reader.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("slow.wav"));
    QFile wav(path);
    QVERIFY(wav.open(QIODevice::WriteOnly));
    wav.write(riff(fmt(1, 1, 1, 16) + chunk("data", QByteArray(2000, 0x11))));
    wav.close();
    int rate = 0;
    QString error;
    QVERIFY(loadAudioFileMono(path, &rate, &error).isEmpty());
    QCOMPARE(error, QStringLiteral("%1 would play for more than 600 s at its sample rate of 1 Hz.").arg(path));

    const QList<float> samples(1000, 0.25f);
    // Uncut, 1000 s at 16000 Hz would be 16,000,000 bytes. With no limit given the cap of
    // kMaxSeconds still applies, while a shorter limit wins in the next line: 2 * 8000 = 16000.
    QCOMPARE(prepareStreamSamples(samples, 1, 16000, 0, 120, 0).size(), qsizetype(16000) * QMiniMp3::kMaxSeconds);
    QCOMPARE(prepareStreamSamples(samples, 1, 8000, 2, 120, 0).size(), 16000);
}

void TstAudioFile::prepareScalesAndQuantises()
{
    // Silence has a peak of zero, so scaling to the peak must not divide by it.
    const QByteArray silent = prepareStreamSamples(QList<float>(1000, 0.0f), 8000, 8000, 0, 120, 0);
    QCOMPARE(silent, QByteArray(1000, '\0'));

    // Full-scale square waves and a quiet one: the peak becomes 127, no
    // byte is -128, and compression raises the quiet part.
    QList<float> loud;
    for (int i = 0; i < 4000; ++i) {
        loud << ((i / 4) % 2 ? 0.25f : -0.25f) * (i < 2000 ? 1.0f : 0.1f);
    }
    const QByteArray linear = prepareStreamSamples(loud, 8000, 8000, 0, 120, 0);
    const QByteArray squeezed = prepareStreamSamples(loud, 8000, 8000, 0, 120, 10);
    int peak = 0;
    for (int j = 0; j < linear.size(); ++j) {
        // Both arrays come from the same input and rates, so one index serves both. The casts
        // through qint8 matter where plain char is unsigned: there -127 would read as 129.
        QVERIFY(linear.at(j) != char(-128) && squeezed.at(j) != char(-128));
        peak = std::max(peak, std::abs(int(qint8(linear.at(j)))));
        QVERIFY(std::abs(int(qint8(squeezed.at(j)))) >= std::abs(int(qint8(linear.at(j)))));
    }
    QCOMPARE(peak, 127);
    // A quiet sample follows tanh(c v) / tanh(c) once compressed.
    const int quietLinear = std::abs(int(qint8(linear.at(3001))));
    const int quietSqueezed = std::abs(int(qint8(squeezed.at(3001))));
    // The quiet half lies at a tenth of the peak, 12.7, well inside this window. Compressed with c
    // = 10, a byte of 13 becomes tanh(1.02) * 127, about 98; the tolerance of 3 is needed because
    // quietLinear is itself rounded.
    QVERIFY(quietLinear > 0 && quietLinear < 20);
    QVERIFY(std::abs(quietSqueezed - std::tanh(10.0 * quietLinear / 127) / std::tanh(10.0) * 127) < 3);

    // Non-finite float samples play as silence rather than as garbage.
    const QByteArray odd = prepareStreamSamples({0.5f, NAN, INFINITY, -0.5f}, 8000, 8000, 0, 120, 0);
    // Four samples in, four bytes out: the non-finite ones are not dropped, so later samples keep
    // their place in time.
    QCOMPARE(odd.size(), 4);
}

void TstAudioFile::mp3SilentFrames()
{
    // Twenty MPEG-1 layer III frames, 44100 Hz, 128 kbit/s, stereo, whose
    // all-zero side information codes silence.
    QByteArray frame(417, '\0');
    // A frame takes 144 * 128000 / 44100 = 417 whole bytes with the padding bit clear, and stands
    // for 1152 samples a channel.
    frame[0] = char(0xFF);
    frame[1] = char(0xFB);
    frame[2] = char(0x90);
    frame[3] = char(0x00);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("quiet.MP3"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(frame.repeated(20));
    file.close();

    QMiniMp3 mp3;
    const MiniMp3Dec dec = mp3.decodeFileMono(path);
    QCOMPARE(dec.fSamp, 44100);
    // The bounds let the decoder leave out up to half of the frames, but not return more than the
    // twenty written.
    QVERIFY(dec.samples.size() >= 10 * 1152);
    QVERIFY(dec.samples.size() <= 20 * 1152);
    for (double v : dec.samples) {
        QVERIFY(std::fabs(v) < 0.001);
    }

    int rate = 0;
    QString error;
    QCOMPARE(loadAudioFileMono(path, &rate, &error).size(), dec.samples.size());
    QCOMPARE(rate, 44100);

    const QString renamed = dir.filePath(QStringLiteral("quiet.bin"));
    QVERIFY(QFile::copy(path, renamed));
    QTest::ignoreMessage(QtWarningMsg, "Invalid file ending");
    QCOMPARE(mp3.decodeFileMono(renamed).fSamp, -1);
    QTest::ignoreMessage(QtWarningMsg, "Could not open MP3 file");
    QCOMPARE(mp3.decodeFileMono(dir.filePath(QStringLiteral("gone.mp3"))).fSamp, -1);
}

// Puts 440 Hz in the first channel and 1000 Hz in the second, then tells from the pitch which one
// was kept.
void TstAudioFile::mp3KeepsFirstChannel()
{
    const QString lame = QStandardPaths::findExecutable(QStringLiteral("lame"));
    if (lame.isEmpty()) {
        QSKIP("lame is not installed: the stereo MP3 check encodes its file with it");
    }
    QTemporaryDir dir;
    const QString wavPath = dir.filePath(QStringLiteral("two.wav"));
    QByteArray pcm;
    for (int i = 0; i < 44100; ++i) {
        pcm += le16(int(12000 * std::sin(2 * M_PI * 440 * i / 44100.0)));
        pcm += le16(int(12000 * std::sin(2 * M_PI * 1000 * i / 44100.0)));
    }
    QFile wav(wavPath);
    QVERIFY(wav.open(QIODevice::WriteOnly));
    wav.write(riff(fmt(1, 2, 44100, 16) + chunk("data", pcm)));
    wav.close();
    const QString mp3Path = dir.filePath(QStringLiteral("two.mp3"));
    QCOMPARE(QProcess::execute(
                 lame, {QStringLiteral("--quiet"), QStringLiteral("-m"), QStringLiteral("s"), wavPath, mp3Path}),
             0);

    const MiniMp3Dec dec = QMiniMp3().decodeFileMono(mp3Path);
    QCOMPARE(dec.fSamp, 44100);
    int crossings = 0;
    for (int i = 1; i < dec.samples.size(); ++i) {
        // A sine changes sign twice a period, so 440 Hz gives about 880 crossings a second;
        // dividing by 2 and by the duration gives the pitch. No exact sample positions are needed,
        // so a delay added by the encoder hardly matters.
        crossings += (dec.samples.at(i - 1) < 0) != (dec.samples.at(i) < 0);
    }
    const double hz = crossings / 2.0 / (double(dec.samples.size()) / dec.fSamp);
    QVERIFY2(std::fabs(hz - 440) < 20, qPrintable(QString::number(hz)));
}

void TstAudioFile::mp3LengthCapped()
{
    // About 630 s of silent MPEG-2 layer III frames, 16000 Hz mono at
    // 8 kbit/s: a small file whose samples would outgrow the cap.
    QByteArray frame(36, '\0');
    // A frame takes 72 * 8000 / 16000 = 36 bytes and holds 576 samples, so 17500 frames are 630000
    // bytes but 10,080,000 samples.
    frame[0] = char(0xFF);
    frame[1] = char(0xF3);
    frame[2] = char(0x18);
    frame[3] = char(0xC0);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("long.mp3"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(frame.repeated(17500));
    file.close();

    QList<float> samples;
    // Going over the cap is no failure: the rate is still returned, with a warning, and the
    // samples end exactly at the cap.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^MP3 longer than 600 s")));
    QCOMPARE(QMiniMp3::decodeMono(path, &samples), 16000);
    QCOMPARE(samples.size(), qsizetype(16000) * QMiniMp3::kMaxSeconds);
}

QTEST_GUILESS_MAIN(TstAudioFile)
#include "tst_audiofile.moc"
