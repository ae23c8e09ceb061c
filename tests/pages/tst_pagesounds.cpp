/*
 * Drives a real PageSounds widget by finding its child widgets by object name, and checks both
 * what the form shows and what a simulated controller receives. Each test gets its own SimPeer and
 * a BoardSession connected to it over TCP, builds a page and usually hands it the session through
 * setKelb. Clicks then travel through the page's players and the session to the peer, whose log of
 * received payloads the tests filter by command id. That log also holds earlier traffic, so tests
 * that look for new requests note a count before acting and look only past it. Sound input is
 * generated into a temporary directory.
 */
#include "commands.h"
#include "kelbtestenv.h"
#include "pagesounds.h"
#include "scriptedaskuser.h"
#include "settle.h"
#include "simpeer.h"
#include "testsession.h"
#include "themecolors.h"
#include "tonechunk.h"
#include "tonenote.h"

#include <QtCore/QProcess>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>
#include <QtCore/QtEndian>
#include <QtGui/QPixmapCache>
#include <QtTest/QtTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QDoubleSpinBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QPushButton>

#include <cmath>
#include <memory>

namespace {

// Writes the low bytes of v with the least significant first, as WAV headers and samples need.
// pageSoundsLe(8000, 4) gives 40 1F 00 00, since 8000 is 0x1F40. Negative samples come out in
// two's complement, so -2 in two bytes is FE FF. Higher bits that do not fit are dropped silently.
QByteArray pageSoundsLe(qint64 v, int bytes)
{
    QByteArray b(bytes, 0);
    for (int i = 0; i < bytes; ++i) {
        b[i] = char((v >> (8 * i)) & 0xFF);
    }
    return b;
}

// Extracts the script text from a REPL request: the first byte is the command id and is skipped,
// and the text ends at the first NUL. A payload without a NUL yields everything after the id.
QString pageSoundsRepl(const QByteArray &payload)
{
    return QString::fromLatin1(payload.mid(1)).section(QChar(0), 0, 0);
}

// Changes colours held by ThemeColors, not by one page, so the setting outlasts the caller.
// Whoever switches to light has to switch back if later code expects dark.
void pageSoundsThemeColors(bool dark)
{
    ThemeColors::setDarkMode(dark);
    // Icons are cached by their path alone, which both themes share.
    QPixmapCache::clear();
    ThemeColors::setAppQColor("lightText", QColor(dark ? 0xd7d7d7 : 0x212121));
    ThemeColors::setAppQColor("normalBackground", QColor(dark ? 0x303030 : 0xf0f0f0));
    ThemeColors::setAppQColor("darkBackground", QColor(dark ? 0x272727 : 0xffffff));
    ThemeColors::setAppQColor("lightBackground", QColor(dark ? 0x484848 : 0xe1e1e1));
}

// Reads whatever ThemeColors holds at the moment, so pageSoundsThemeColors(true) has to run first
// for the result to be dark.
QPalette pageSoundsDarkPalette()
{
    QPalette p;
    const QColor text = ThemeColors::getAppQColor("lightText");
    p.setColor(QPalette::Window, ThemeColors::getAppQColor("normalBackground"));
    p.setColor(QPalette::Base, ThemeColors::getAppQColor("darkBackground"));
    p.setColor(QPalette::Button, ThemeColors::getAppQColor("lightBackground"));
    // setColor without a colour group sets the role for active, inactive and disabled alike, so
    // disabled text gets the same colour too.
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
        p.setColor(role, text);
    }
    return p;
}

} // namespace

// The sounds page offscreen against the simulated controller on loopback:
// the form's mapping onto the tone player, the audio player and the card.
class TstPageSounds : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> mSettings;
    // Shared by all tests of the run and deleted with the object. File names must therefore differ
    // between tests unless overwriting is intended.
    QTemporaryDir mDir;
    std::unique_ptr<SimPeer> mPeer;
    // Declared after mPeer so that implicit destruction also ends the session before the peer it
    // talks to, as cleanup() does.
    std::unique_ptr<BoardSession> mKelb;

    // Looks the widget up by type and object name at any depth. A missing one ends the whole run
    // through qFatal, so callers can use the result without a null check.
    template <typename T> static T *child(QWidget &page, const char *name)
    {
        T *w = page.findChild<T *>(QLatin1String(name));
        if (!w) {
            qFatal("no %s", name);
        }
        return w;
    }
    static QString status(QWidget &page) { return child<QLabel>(page, "soundsStatus")->text(); }

    // Returns the payloads whose first byte is id, in the order received. The cast to quint8
    // matters for ids above 127, which a signed char would turn negative and so never match.
    QList<QByteArray> requests(int id) const
    {
        QList<QByteArray> out;
        for (const QByteArray &r : mPeer->received()) {
            if (!r.isEmpty() && quint8(r.at(0)) == id) {
                out.append(r);
            }
        }
        return out;
    }

    // The tone chunks the controller received since from.
    QStringList chunksSince(qsizetype from) const
    {
        // from counts REPL requests only, not all traffic, so it has to come from
        // requests(COMM_LISP_SEND_REPL_CMD).size(). Other scripts sent in the same span are left
        // out by the prefix test.
        QStringList out;
        for (const QByteArray &r : requests(COMM_LISP_SEND_REPL_CMD).mid(from)) {
            const QString text = pageSoundsRepl(r);
            if (text.startsWith(QLatin1String("(send fwk-tone-pid"))) {
                out.append(text);
            }
        }
        return out;
    }

    // Builds a mono 16-bit PCM file holding a 440 Hz sine. At 8000 Hz for 5 seconds that is 40000
    // samples, or 80000 data bytes. Returns an empty path if the file cannot be opened.
    QString writeWav(const QString &name, int rate, double seconds)
    {
        QByteArray pcm;
        for (int i = 0; i < int(rate * seconds); ++i) {
            pcm += pageSoundsLe(int(10000 * std::sin(2 * M_PI * 440 * i / rate)), 2);
        }
        // Format 1 is PCM, followed by one channel, the sample rate, the bytes per second, 2 bytes
        // per frame and 16 bits per sample. These fields add up to the 16 bytes announced as the
        // size of the chunk.
        const QByteArray fmt = pageSoundsLe(1, 2) + pageSoundsLe(1, 2) + pageSoundsLe(rate, 4)
            + pageSoundsLe(rate * 2, 4) + pageSoundsLe(2, 2) + pageSoundsLe(16, 2);
        const QByteArray body = "WAVEfmt " + pageSoundsLe(16, 4) + fmt + "data" + pageSoundsLe(pcm.size(), 4) + pcm;
        const QString path = mDir.filePath(name);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly)) {
            return {};
        }
        // The RIFF size leaves out its own 8-byte header, so it is the length of body, which
        // starts at "WAVE". With two bytes per sample the data length is even and needs no padding
        // byte.
        file.write("RIFF" + pageSoundsLe(body.size(), 4) + body);
        return path;
    }

    // A MIDI file of the given number of voices, made by abc2midi.
    QString midiWithParts(int parts)
    {
        const QString abc2midi = QStandardPaths::findExecutable(QStringLiteral("abc2midi"));
        if (abc2midi.isEmpty()) {
            qWarning("abc2midi is missing: scripts/install-deps.sh installs it");
            return {};
        }
        QString abc = QStringLiteral("X:1\nT:parts\nM:4/4\nL:1/4\nQ:1/4=240\nK:C\n");
        // Zero parts still needs a valid tune, so it holds two bars of rests and no note.
        if (parts == 0) {
            abc += QStringLiteral("z4|z4|\n");
        }
        for (int v = 1; v <= parts; ++v) {
            // Skips channel 10, which General MIDI reserves for percussion: voice 9 stays on 9,
            // voice 10 goes to 11 and voice 12 to 13. More than 15 parts would run past the 16
            // channels MIDI has.
            const int channel = v < 10 ? v : v + 1;
            // arg() replaces only a % followed by a digit, so the "%%MIDI" directive reaches
            // abc2midi intact. The first note varies by voice: voice 1 starts on D, and voice 12
            // on A because 12 % 7 is 5.
            abc += QStringLiteral("V:%1\n%%MIDI channel %2\n%3DEF|GABc|\n")
                       .arg(v)
                       .arg(channel)
                       .arg(QString("CDEFGABcdefgab").mid(v % 7, 1));
        }
        const QString base = mDir.filePath(QStringLiteral("parts%1").arg(parts));
        QFile file(base + ".abc");
        if (!file.open(QIODevice::WriteOnly)) {
            return {};
        }
        file.write(abc.toUtf8());
        // Closing flushes the text to disk before the other process opens the file.
        file.close();
        QProcess p;
        p.start(abc2midi, {base + ".abc", "-o", base + ".mid"});
        // Success is judged by the output file and not by the exit code. A program that fails to
        // start or runs beyond 20 seconds also ends here, with its output printed.
        if (!p.waitForFinished(20000) || !QFile::exists(base + ".mid")) {
            qWarning() << p.readAllStandardOutput() << p.readAllStandardError();
            return {};
        }
        return base + ".mid";
    }

private slots:
    void initTestCase()
    {
        // Comes first so that standard paths looked up afterwards point to Qt's test locations
        // instead of the user's own.
        QStandardPaths::setTestModeEnabled(true);
        mSettings = kelbtest::freshSettings();
        QVERIFY(mDir.isValid());
    }

    // Runs before each test. The peer has to listen first, because the port the session connects
    // to is read from it. If a check here fails, Qt Test skips the test function.
    void init()
    {
        mPeer = std::make_unique<SimPeer>();
        QVERIFY(mPeer->listenTcp());
        mKelb = testsession::make();
        QVERIFY(testsession::connectTcpAndWait(mKelb.get(), mPeer->tcpPort()));
    }

    // The session goes first so that it does not outlive its peer. Pages are locals of the tests
    // and are already gone, so none is left holding the raw session pointer passed to setKelb.
    void cleanup()
    {
        mKelb.reset();
        mPeer.reset();
    }

    void formAndSources()
    {
        PageSounds page;
        auto *source = child<QComboBox>(page, "soundsSourceBox");
        auto *current = child<QDoubleSpinBox>(page, "soundsCurrentBox");
        auto *volts = child<QDoubleSpinBox>(page, "soundsMaxVoltsBox");
        QCOMPARE(source->currentIndex(), 0);
        QCOMPARE(child<QDoubleSpinBox>(page, "soundsAudioCompressBox")->text(), QString("Off"));
        QCOMPARE(child<QDoubleSpinBox>(page, "soundsLimitBox")->text(), QString("Whole tune"));
        QCOMPARE(child<QComboBox>(page, "soundsAudioRateBox")->currentText(), QString("12 kHz"));
        const QString tune = child<QPlainTextEdit>(page, "soundsRtttlEdit")->toPlainText();
        QCOMPARE(tune.size(), 171);
        QVERIFY(tune.startsWith("Lordofth:d=4,o=6,b=100:d5,16d5,16d5,c5,16c5,16c5,2d5"));
        QString error;
        QCOMPARE(parseRtttl(tune, &error).size(), 34);
        QVERIFY2(error.isEmpty(), qPrintable(error));

        // The two tune sources share their boxes; the sound file keeps its own.
        const auto boxes = [&] { return std::pair{current->value(), volts->value()}; };
        // Source indexes 0 and 1 are the two tune sources and 2 is the sound file. The 7 A entered
        // under index 2 must not show up under 0 or 1, yet must be back on returning to 2.
        QCOMPARE(boxes(), (std::pair{5.0, 5.0}));
        source->setCurrentIndex(1);
        QCOMPARE(boxes(), (std::pair{5.0, 5.0}));
        source->setCurrentIndex(2);
        QCOMPARE(boxes(), (std::pair{10.0, 8.5}));
        current->setValue(7);
        source->setCurrentIndex(0);
        QCOMPARE(boxes(), (std::pair{5.0, 5.0}));
        source->setCurrentIndex(1);
        QCOMPARE(boxes(), (std::pair{5.0, 5.0}));
        source->setCurrentIndex(2);
        QCOMPARE(boxes(), (std::pair{7.0, 8.5}));

        // Without a link: the four buttons off and the notice; a link clears
        // exactly that notice.
        QCOMPARE(status(page), QString("Connect to a motor controller to play."));
        for (const char *name : {"soundsPlayButton", "soundsStopButton", "soundsVorarirPlay", "soundsVorarirSave"}) {
            QVERIFY2(!child<QPushButton>(page, name)->isEnabled(), name);
        }
        // Refresh is not one of the link-dependent buttons and stays usable on a page that has no
        // session.
        QVERIFY(child<QPushButton>(page, "soundsVorarirRefresh")->isEnabled());
        page.setKelb(mKelb.get());
        QCOMPARE(status(page), QString());
        QVERIFY(child<QPushButton>(page, "soundsPlayButton")->isEnabled());
        QVERIFY(child<QPushButton>(page, "soundsStopButton")->isEnabled());
        mKelb->disconnectPort();
        // The page learns of the lost link through the event loop, so the checks after connecting
        // and disconnecting poll instead of comparing at once.
        QTRY_VERIFY(!child<QPushButton>(page, "soundsPlayButton")->isEnabled());
        QTRY_COMPARE(status(page), QString("Connect to a motor controller to play."));
        // Puts a different message in the label, to show that reconnecting removes only the page's
        // own connection notice and leaves other text alone.
        child<QLabel>(page, "soundsStatus")->setText("Something else");
        testsession::connectTcp(mKelb.get(), mPeer->tcpPort());
        QTRY_VERIFY(child<QPushButton>(page, "soundsPlayButton")->isEnabled());
        QCOMPARE(status(page), QString("Something else"));
    }

    // Plays the same tune in a compact and a loosely spaced spelling, and expects the controller
    // to receive identical chunks for both.
    void typedTuneReachesTheController()
    {
        PageSounds page;
        page.setKelb(mKelb.get());
        auto *edit = child<QPlainTextEdit>(page, "soundsRtttlEdit");
        QSignalSpy finished(page.tonePlayer(), &TonePlayer::finished);
        QList<QStringList> sent;
        for (const QString &tune :
             {QStringLiteral("x:d=8,o=5,b=100:c,p,4e."), QStringLiteral("x: d=8, o=5,\n\tb=100:\n c, p,  4e. \n")}) {
            edit->setPlainText(tune);
            const qsizetype from = requests(COMM_LISP_SEND_REPL_CMD).size();
            child<QPushButton>(page, "soundsPlayButton")->click();
            // Checked straight after the click, before events run: the notice and the disabled
            // Play button have to be set within the click handler itself.
            QCOMPARE(status(page), QString("Reading the motor's configuration..."));
            QVERIFY(!child<QPushButton>(page, "soundsPlayButton")->isEnabled());
            // The spy is not cleared between rounds, so the expected count is 1 in the first and 2
            // in the second.
            QTRY_COMPARE_WITH_TIMEOUT(finished.count(), int(sent.size()) + 1, 15000);
            sent << chunksSince(from);
            QVERIFY(child<QPushButton>(page, "soundsPlayButton")->isEnabled());
        }
        // Without this, the next comparison would also pass if neither round had sent anything.
        QCOMPARE(sent.at(0).size(), 1);
        QCOMPARE(sent.at(1), sent.at(0));
        // At 100 beats per minute a quarter lasts 0.6 s. The eighth c and the eighth pause take
        // 0.3 s each and the dotted quarter e takes 0.9 s, which makes 1.5 s.
        QCOMPARE(status(page), QString("x: 1.5 s at 5.0 A"));
        QCOMPARE(child<QProgressBar>(page, "soundsProgress")->value(), 0);
    }

    void midiParts()
    {
        const QString twelve = midiWithParts(12);
        const QString three = midiWithParts(3);
        const QString none = midiWithParts(0);
        QVERIFY(!twelve.isEmpty() && !three.isEmpty() && !none.isEmpty());

        ScriptedAskUser ask;
        PageSounds page;
        page.resize(700, 900);
        // The page has to be shown, since isVisible() on a child is false while its window is
        // hidden.
        page.show();
        child<QComboBox>(page, "soundsSourceBox")->setCurrentIndex(1);
        auto *parts = child<QListWidget>(page, "soundsPartsList");
        auto *preview = child<QLabel>(page, "soundsPreview");
        auto *path = child<QLineEdit>(page, "soundsMidiPathEdit");

        ask.path = twelve;
        child<QPushButton>(page, "soundsBrowseButton")->click();
        QCOMPARE(parts->count(), 12);
        QVERIFY(parts->isVisible() && preview->isVisible());
        const int row = parts->sizeHintForRow(0);
        // The list grows with its rows up to eight and then stops: 12 parts give 8 row heights
        // plus the frame at top and bottom, while 3 parts give 3.
        QCOMPARE(parts->height(), 8 * row + 2 * parts->frameWidth());

        // The same file again keeps the ticks; an untick refreshes the preview.
        const QString before = preview->text();
        parts->item(0)->setCheckState(Qt::Unchecked);
        QVERIFY(preview->text() != before);
        const QString unticked = preview->text();
        // Setting text from code does not emit editingFinished, so the tests emit it themselves to
        // stand for the user leaving the field.
        emit path->editingFinished();
        child<QPushButton>(page, "soundsBrowseButton")->click();
        QCOMPARE(parts->item(0)->checkState(), Qt::Unchecked);
        QCOMPARE(preview->text(), unticked);
        child<QDoubleSpinBox>(page, "soundsCurrentBox")->setValue(12);
        QVERIFY(preview->text() != unticked);
        QVERIFY(preview->text().contains(QLatin1String(" A")));

        path->setText(three);
        emit path->editingFinished();
        QCOMPARE(parts->count(), 3);
        QCOMPARE(parts->height(), 3 * row + 2 * parts->frameWidth());

        path->setText(none);
        emit path->editingFinished();
        // A readable file without notes has no parts, and then both the list and the preview are
        // hidden.
        QCOMPARE(parts->count(), 0);
        QVERIFY(!parts->isVisible() && !preview->isVisible());

        // The list only shows with the MIDI source.
        path->setText(three);
        emit path->editingFinished();
        QVERIFY(parts->isVisible());
        child<QComboBox>(page, "soundsSourceBox")->setCurrentIndex(0);
        QVERIFY(!parts->isVisible());
    }

    // One page goes through card listing, export, a failing export, Stop and screenshots in turn.
    // The steps build on each other: the file counts and the selected source carry over from one
    // to the next.
    void soundFilesAndTheCard()
    {
        const QString wav = writeWav(QStringLiteral("z.wav"), 8000, 0.6);
        ScriptedAskUser ask;
        PageSounds page;
        page.setKelb(mKelb.get());
        auto *source = child<QComboBox>(page, "soundsSourceBox");
        auto *save = child<QPushButton>(page, "soundsVorarirSave");
        auto *files = child<QListWidget>(page, "soundsVorarirFiles");
        // Being connected is not enough for saving: the button stays off under the first source,
        // and under the sound file source until a file is chosen.
        QVERIFY(!save->isEnabled());
        source->setCurrentIndex(2);
        QVERIFY(!save->isEnabled());
        ask.path = wav;
        child<QPushButton>(page, "soundsAudioBrowseButton")->click();
        QCOMPARE(child<QLineEdit>(page, "soundsAudioPathEdit")->text(), wav);
        QVERIFY(save->isEnabled());

        // Uploaded in reverse name order, so the sorted listing compared further down cannot come
        // from upload order alone.
        for (const QString &name : {QStringLiteral("b.fwktune"), QStringLiteral("A.fwktune")}) {
            QFile f(mDir.filePath(name));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("tune");
            f.close();
            QVERIFY(page.cardSounds()->upload(f.fileName()));
        }
        child<QPushButton>(page, "soundsVorarirRefresh")->click();
        // Compared without waiting, so the listing has to be complete by the time the click
        // returns.
        QCOMPARE(files->count(), 2);
        QVERIFY(!child<QPushButton>(page, "soundsVorarirPlay")->isEnabled());
        files->setCurrentRow(0);
        QVERIFY(child<QPushButton>(page, "soundsVorarirPlay")->isEnabled());

        // Saved to the card: disabled from the click until the export ends,
        // then the clip is on the card under its staging name.
        QList<bool> enabledWhilePending;
        const auto watch = connect(page.audioPlayer(), &AudioPlayer::playingChanged, this,
                                   [&] { enabledWhilePending << save->isEnabled(); });
        save->click();
        QVERIFY(!save->isEnabled());
        QTRY_COMPARE_WITH_TIMEOUT(files->count(), 3, 15000);
        // The connection's context is the test object, so it would outlast the local list the
        // lambda writes to. The later export and playback would also add entries.
        disconnect(watch);
        // The signal is expected twice during an export, and the button has to be still disabled
        // on both occasions, including the second, when the player has already changed state
        // again.
        QCOMPARE(enabledWhilePending, (QList<bool>{false, false}));
        QVERIFY(save->isEnabled());
        QCOMPARE(QFileInfo(page.cardSounds()->stagingPath(wav)).fileName(), QString("z.fwkaudio"));
        QStringList listed;
        for (int i = 0; i < files->count(); ++i) {
            listed << files->item(i)->text();
        }
        QCOMPARE(listed, (QStringList{"sounds/z.fwkaudio", "tunes/A.fwktune", "tunes/b.fwktune"}));
        QCOMPARE(status(page), QString("Saved z.fwkaudio to the Vorarir's card."));

        // An export that fails once the file was read uploads nothing and
        // leaves its error in view.
        const QString other = writeWav(QStringLiteral("y.wav"), 8000, 0.3);
        const QString staging = page.cardSounds()->stagingPath(other);
        // A directory occupying the staging path makes it impossible to open that path as a file,
        // which forces the failure while the sound file itself stays readable.
        QVERIFY(QDir().mkpath(staging));
        child<QLineEdit>(page, "soundsAudioPathEdit")->setText(other);
        const qsizetype writes = requests(COMM_FILE_WRITE).size();
        save->click();
        QTRY_VERIFY_WITH_TIMEOUT(save->isEnabled(), 15000);
        QCOMPARE(status(page), QString("Could not write %1.").arg(staging));
        QCOMPARE(requests(COMM_FILE_WRITE).size(), writes);
        QCOMPARE(files->count(), 3);
        QVERIFY(QDir().rmdir(staging));

        // Stop during a clip stops the audio player only.
        child<QLineEdit>(page, "soundsAudioPathEdit")->setText(writeWav(QStringLiteral("long.wav"), 8000, 5.0));
        const qsizetype repl = requests(COMM_LISP_SEND_REPL_CMD).size();
        child<QPushButton>(page, "soundsPlayButton")->click();
        QTRY_VERIFY_WITH_TIMEOUT(child<QProgressBar>(page, "soundsProgress")->value() > 0, 10000);
        child<QPushButton>(page, "soundsStopButton")->click();
        QVERIFY(!page.audioPlayer()->playing());
        // The request arrives through the event loop, hence the polling. The emptiness test has to
        // come first, because last() must not be called on an empty list.
        QTRY_VERIFY(!requests(COMM_AUDIO_STREAM).isEmpty() && requests(COMM_AUDIO_STREAM).last().at(1) == 3);
        // A stop script the click sent would have reached the board before a
        // keep-alive sent now.
        const qsizetype alive = requests(COMM_SEND_ALIVE).size();
        mKelb->commands()->sendAlive();
        QTRY_VERIFY_WITH_TIMEOUT(requests(COMM_SEND_ALIVE).size() > alive, 20000);
        QTest::qWait(300);
        // Looks only at scripts received since just before the Play click; a tone stop script
        // among them would mean Stop had reached the tone player as well.
        for (const QByteArray &r : requests(COMM_LISP_SEND_REPL_CMD).mid(repl)) {
            QVERIFY(pageSoundsRepl(r) != toneStopScript());
        }

        // Both themes, for the eye.
        QDir().mkpath(QStringLiteral(FW_ARTIFACT_DIR));
        const QPalette light = QApplication::palette();
        page.resize(720, 900);
        page.show();
        for (const bool dark : {true, false}) {
            // Has to precede the palette, which is built from these colours.
            pageSoundsThemeColors(dark);
            page.setPalette(dark ? pageSoundsDarkPalette() : light);
            // What the palette change queued has run.
            QVERIFY(settle::queuedWorkRan());
            QVERIFY(page.grab().toImage().save(
                QStringLiteral(FW_ARTIFACT_DIR "/page-sounds-%1.png").arg(dark ? "dark" : "light")));
        }
        // The loop ends on the light theme, so this leaves the shared colours dark for whatever
        // runs next in the process.
        pageSoundsThemeColors(true);
    }

    void gapsInTheSummary()
    {
        // A stream that reports 3 underruns at its end.
        mPeer->setRequestHook([](const QByteArray &payload, QList<QByteArray> &replies) {
            // The size check protects the read of the second byte below. Requests that are not for
            // the audio stream return false with no reply added. The hook belongs to this test's
            // peer and disappears with it in cleanup().
            if (payload.size() < 2 || quint8(payload.at(0)) != COMM_AUDIO_STREAM) {
                return false;
            }
            QByteArray reply(1, char(COMM_AUDIO_STREAM));
            // Echoes the second byte of the request, so each stream request gets a reply of its
            // own kind, with the same fixed tail after it.
            reply += char(payload.at(1));
            reply += QByteArray::fromHex("04000003010000");
            replies.append(reply);
            return true;
        });
        PageSounds page;
        page.setKelb(mKelb.get());
        child<QComboBox>(page, "soundsSourceBox")->setCurrentIndex(2);
        child<QLineEdit>(page, "soundsAudioPathEdit")->setText(writeWav(QStringLiteral("gaps.wav"), 8000, 0.3));
        QSignalSpy finished(page.audioPlayer(), &AudioPlayer::finished);
        child<QPushButton>(page, "soundsPlayButton")->click();
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 10000);
        // The first argument of finished carries the number of gaps, which has to match what the
        // peer reported.
        QCOMPARE(finished.first().at(0).toInt(), 3);
        QCOMPARE(status(page), page.audioPlayer()->summary() + " -- 3 gap(s): the link did not keep up");
        // Checks the summary's own start, since the comparison above is built from the summary and
        // would hold even if that were empty.
        QVERIFY(page.audioPlayer()->summary().startsWith(QLatin1String("gaps.wav: ")));
    }
};

// Provides main() with an application object, then runs the private slots in the order of their
// declaration, with init() and cleanup() around each test.
QTEST_MAIN(TstPageSounds)
#include "tst_pagesounds.moc"
