/*
 * Turns a tune, given as text or as a MIDI file, into timed script chunks for the motor, and
 * streams or exports sound files. The tune job parses first, then reads the motor configuration,
 * since resistance and inductance decide the voltage of the notes; even a dry run needs that
 * answer. Steps and chunks are built for the printed summary, after which the tune is exported,
 * played or printed. The jobs return nothing: a failure is printed as a warning and leaves a
 * negative number in the exit code, which the caller owns.
 */
#include "clisounds.h"

#include "apptexts.h"
#include "atomicfile.h"
#include "audioplayer.h"
#include "boardsession.h"
#include "clioptions.h"
#include "commands.h"
#include "configparams.h"
#include "eventwaits.h"
#include "midipart.h"
#include "ptttltune.h"
#include "regularfile.h"
#include "signalwait.h"
#include "tonechunk.h"
#include "toneplayer.h"

#include <QtCore/QDebug>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QRandomGenerator>

#include <algorithm>
#include <cstdio>
#include <memory>

namespace {

constexpr int kToneFailed = -64;
constexpr int kTuneNotWritten = -65;
constexpr int kAudioFailed = -68;
// Far beyond any tune; a larger MIDI file is not read.
constexpr qint64 kMaxMidiFile = 16 * 1024 * 1024;

// The array returned is a temporary. Its constData() holds until the end of the printf call it
// stands in and must not be kept in a pointer.
QByteArray local(const QString &text)
{
    return text.toLocal8Bit();
}

} // namespace

CliSounds::CliSounds(BoardSession &kelb, const CliOptions &opts, int &exitCode)
    : mKelb(kelb)
    , mOpts(opts)
    , mExitCode(exitCode)
{
}

// Goes through the text by UTF-16 unit. A backslash already in the text passes unchanged, so the
// result is for reading and cannot be turned back into the original.
QString CliSounds::escapeControl(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        const ushort u = c.unicode();
        if (u == '\n') {
            out += QStringLiteral("\\n");
        } else if (u == '\r') {
            out += QStringLiteral("\\r");
        } else if (u == '\t') {
            out += QStringLiteral("\\t");
        } else if (u < 0x20 || (u >= 0x7F && u < 0xA0)) {
            // Two hex digits are enough for both ranges: ESC, 0x1B, becomes \x1b. The second range
            // takes DEL and the C1 controls up to 0x9F, which some terminals obey; 0xA0, the
            // no-break space, passes.
            out += QStringLiteral("\\x%1").arg(u, 2, 16, QLatin1Char('0'));
        } else {
            out += c;
        }
    }
    return out;
}

void CliSounds::tuneJob()
{
    QString error;
    QString title;
    QList<ToneNote> notes;
    QList<MidiNote> events;
    bool severalVoices = false;

    if (!mOpts.playRtttl.isEmpty()) {
        // The text wins over a MIDI file for every ending alike: what is
        // summed up is what plays.
        if (looksLikePtttl(mOpts.playRtttl)) {
            events = parsePtttlTune(mOpts.playRtttl, &error, &title);
            severalVoices = true;
        } else {
            notes = parseRtttl(mOpts.playRtttl, &error, &title);
        }
    } else {
        severalVoices = true;
        QByteArray midi;
        if (!RegularFile::read(mOpts.playMidi, kMaxMidiFile, &midi, nullptr)) {
            error = QObject::tr("Could not open %1.").arg(mOpts.playMidi);
        } else {
            QStringList names;
            const QList<MidiNote> all = parseMidiFile(midi, &error, &names);
            title = QFileInfo(mOpts.playMidi).fileName();
            // This player has no board and plays nothing; it is loaded for the labels alone. They
            // are matched to the parts by index, and an index past their end gives empty texts.
            TonePlayer lister;
            lister.loadMidiFile(mOpts.playMidi);
            const QVariantList labels = lister.midiParts();
            const QList<MidiPart> parts = analyseMidiParts(all, names);
            for (int i = 0; i < parts.size(); ++i) {
                // The list counts from 0 and the printed number from 1: an entry 2 turns on what
                // is printed as part 3. An empty list turns on all parts.
                const bool on = mOpts.midiParts.isEmpty() || mOpts.midiParts.contains(i);
                const QVariantMap m = labels.value(i).toMap();
                std::printf("part %d%s: %s -- %s\n", i + 1, on ? "" : " (off)",
                            local(m.value(QStringLiteral("label")).toString()).constData(),
                            local(m.value(QStringLiteral("detail")).toString()).constData());
                if (!on) {
                    continue;
                }
                for (const MidiNote &n : all) {
                    if (n.track == parts.at(i).track && n.channel == parts.at(i).channel) {
                        events.append(n);
                    }
                }
            }
            // The notes were gathered one part after the other, so they have to be put in order
            // across the parts before they become steps.
            sortMidiNotes(events);
            if (error.isEmpty() && events.isEmpty()) {
                error = QObject::tr("None of the --midiParts are in the file.");
            }
        }
    }
    std::fflush(stdout);

    Commands *commands = mKelb.commands();
    bool read = false;
    // Up to three requests of 8 s each. An error from parsing skips the loop, so a tune that
    // cannot be read sends no request.
    for (int i = 0; i < 3 && error.isEmpty() && !read; ++i) {
        read = SignalWait::wait(commands, &Commands::mcConfigReadFromDevice, 8000,
                                [commands]() { commands->getMcconf(); });
    }
    ConfigParams *mc = mKelb.mcConfig();
    const double r = mc->getParamDouble(QStringLiteral("foc_motor_r"));
    const double l = mc->getParamDouble(QStringLiteral("foc_motor_l"));
    // The first error stands: a parse error is not replaced by one about the motor. The two values
    // read above are used only once this check has passed.
    if (error.isEmpty()) {
        if (!read) {
            error = QObject::tr("Could not read the motor configuration.");
        } else {
            checkMotorRl(r, l, &error);
        }
    }
    if (!error.isEmpty()) {
        qWarning().noquote() << error;
        mExitCode = kToneFailed;
        return;
    }

    int leftOut = 0;
    // Several voices share the motor, four at most at a time; leftOut counts the notes that found
    // no place. It stays 0 for a single voice.
    const QList<ToneStep> steps = severalVoices
        ? midiToToneSteps(events, r, l, mOpts.toneCurrent, mOpts.toneMaxVolts, 4, &leftOut)
        : notesToToneSteps(notes, r, l, mOpts.toneCurrent, mOpts.toneMaxVolts);
    QList<ToneChunk> chunks = toneChunkScripts(steps, 380, 2.0);
    if (mOpts.toneSeconds > 0) {
        // A chunk that begins before the limit is kept whole, and the stop goes to its end. With a
        // limit of 5 s and chunks of 2 s starting at 0, 2, 4 and 6, the last is dropped and the
        // stop lands at 6.0 s.
        while (!chunks.isEmpty() && chunks.last().startS >= mOpts.toneSeconds) {
            chunks.removeLast();
        }
        const double end = chunks.isEmpty() ? 0.0 : chunks.last().startS + chunks.last().durationS;
        chunks.append({toneStopScript(), end, 0.0});
    }
    if (leftOut > 0) {
        std::printf("%d notes left out: more than 4 at once, and lower than those playing\n", leftOut);
    }
    double length = 0.0;
    double least = 1e9;
    double most = 0.0;
    for (const ToneStep &s : steps) {
        length += s.delayS;
        // Rests have no frequency: they add to the length but stay out of the voltage range.
        if (s.freqHz > 0) {
            least = std::min(least, s.volts);
            most = std::max(most, s.volts);
        }
    }
    if (mOpts.toneSeconds > 0 && !chunks.isEmpty()) {
        // With a limit the last chunk is the stop appended above, so its start is the length that
        // is left.
        length = chunks.last().startS;
    }
    // Counts the notes read, including those reported as left out.
    const int noteCount = int(severalVoices ? events.size() : notes.size());
    std::printf("%s: %d notes, %.1f s in %d chunks, %.3f-%.3f V for %.1f A (R %.2f mOhm, L %.2f uH)\n",
                local(title).constData(), noteCount, length, int(chunks.size()), least, most, mOpts.toneCurrent,
                r * 1000.0, l * 1000000.0);
    std::fflush(stdout);

    // Script output goes to stderr, apart from the summary on stdout. The connection has no
    // context object, so it lasts until the disconnect at the end of the job.
    const QMetaObject::Connection printer
        = QObject::connect(commands, &Commands::lispPrintReceived, [](const QString &text) {
              std::fprintf(stderr, "lbm: %s\n", local(escapeControl(text)).constData());
          });
    // The upper bound is exclusive, which gives 1 to 1000000.
    const int generation = int(QRandomGenerator::global()->bounded(1, 1000001));
    const QStringList loop = toneLoopScript(generation);

    if (!mOpts.exportTune.isEmpty()) {
        const QStringList comments{QStringLiteral("%1, %2 notes, %3 s")
                                       .arg(title, QString::number(noteCount), QString::number(length, 'f', 1)),
                                   QStringLiteral("%1 A for R %2 mOhm, L %3 uH, at most %4 V")
                                       .arg(QString::number(mOpts.toneCurrent, 'f', 1),
                                            QString::number(r * 1000.0, 'f', 2), QString::number(l * 1000000.0, 'f', 2),
                                            QString::number(mOpts.toneMaxVolts, 'f', 1)),
                                   QStringLiteral("Made by Fernwick Tool ") + AppTexts::versionText()};
        // Written whole or not at all, and a failed write is a failure.
        AtomicFile file(mOpts.exportTune);
        if (file.open() && file.write(tuneFileContents(comments, chunks).toUtf8()) && file.commit()) {
            std::printf("Wrote %s\n", local(mOpts.exportTune).constData());
        } else {
            qWarning().noquote() << "Could not write" << mOpts.exportTune;
            mExitCode = kTuneNotWritten;
        }
    } else if (!mOpts.dryRun) {
        // The player is given the source and the same current, voltage and time limits, not the
        // chunks built above.
        TonePlayer player;
        player.setKelb(&mKelb);
        player.setCurrentA(mOpts.toneCurrent);
        player.setMaxVolts(mOpts.toneMaxVolts);
        player.setLimitSeconds(mOpts.toneSeconds);
        QObject::connect(&player, &TonePlayer::error, [this](const QString &message) {
            qWarning().noquote() << message;
            mExitCode = kToneFailed;
        });
        bool started = false;
        if (!mOpts.playRtttl.isEmpty()) {
            started = player.playRtttl(mOpts.playRtttl);
        } else if (player.loadMidiFile(mOpts.playMidi)) {
            const int partCount = int(player.midiParts().size());
            for (int i = 0; i < partCount; ++i) {
                // The same choice of parts as for the summary, so that what was listed as on is
                // what plays.
                player.setMidiPartEnabled(i, mOpts.midiParts.isEmpty() || mOpts.midiParts.contains(i));
            }
            started = player.playMidi();
        }
        // The tune's own length and the seconds limit bound this wait.
        if (started && player.playing()) {
            // Reached only while the player is still playing. A finished signal sent before this
            // point would not come again, and a wait without time-out would not end.
            SignalWait::wait(&player, &TonePlayer::finished, SignalWait::kNoTimeout);
        }
    } else {
        for (const QString &line : loop) {
            std::printf("%s\n", local(line).constData());
        }
        for (const ToneChunk &c : chunks) {
            std::printf("@%.2fs %s\n", c.startS, local(c.expression).constData());
        }
    }
    QObject::disconnect(printer);
    std::fflush(stdout);
}

// Connects the printing handler before asking, then runs the event loop in steps of 100 ms until
// the answer has come, for 3 s at most.
void CliSounds::audioStatusJob()
{
    bool answered = false;
    Commands *commands = mKelb.commands();
    const QMetaObject::Connection printer = QObject::connect(
        commands, &Commands::audioStreamRx,
        [&answered](int, int freeSlots, int queued, int underruns, bool playing, int dropped) {
            std::printf("audio stream: %s, %d free, %d queued, %d underrun(s), %d chunk(s) dropped\n",
                        playing ? "playing" : "stopped", freeSlots, queued, underruns, dropped);
            std::fflush(stdout);
            answered = true;
        });
    commands->audioStream(2);
    for (int i = 0; i < 30 && !answered; ++i) {
        EventWaits::sleepWithEventLoop(100);
    }
    // The handler writes to a local flag, so it must be gone before the method returns.
    QObject::disconnect(printer);
    if (!answered) {
        qWarning().noquote() << "No answer: this firmware has no audio stream.";
        mExitCode = kAudioFailed;
    }
}

// Sets the player up from the options, starts playing or exporting, and waits for the end. The
// summary is printed on stdout; errors reach the exit code through the error signal.
void CliSounds::audioJob()
{
    auto player = std::make_unique<AudioPlayer>();
    player->setKelb(&mKelb);
    // Current and voltage are set only when given on the command line; otherwise the player keeps
    // its own values.
    if (mOpts.toneCurrentGiven) {
        player->setCurrentA(mOpts.toneCurrent);
    }
    if (mOpts.toneMaxVoltsGiven) {
        player->setMaxVolts(mOpts.toneMaxVolts);
    }
    player->setRate(mOpts.audioRate);
    player->setLimitSeconds(mOpts.toneSeconds);
    player->setHighpassHz(mOpts.audioHighpass);
    player->setCompress(mOpts.audioCompress);
    player->setSmooth(mOpts.audioInterpolate);

    int underruns = 0;
    QObject::connect(player.get(), &AudioPlayer::finished, player.get(), [&underruns](int n) { underruns = n; });
    QObject::connect(player.get(), &AudioPlayer::error, [this](const QString &message) {
        qWarning().noquote() << message;
        mExitCode = kAudioFailed;
    });
    const bool exporting = !mOpts.exportAudio.isEmpty();
    const bool started
        = exporting ? player->exportFile(mOpts.playAudio, mOpts.exportAudio) : player->playFile(mOpts.playAudio);
    if (started) {
        // A request may be over by the time the call returns, and then there is no signal left to
        // wait for.
        if (player->playing()) {
            SignalWait::wait(player.get(), &AudioPlayer::finished, SignalWait::kNoTimeout);
        }
        // A request that failed on the way has said why.
        if (player->summary().isEmpty()) {
            return;
        }
        if (exporting) {
            std::printf("%s\n", local(player->summary()).constData());
        } else {
            std::printf("%s, %d underrun(s), %d chunk(s) dropped\n", local(player->summary()).constData(), underruns,
                        player->lastDropped());
        }
        std::fflush(stdout);
    }
}

// Expects no reply. The event loop runs for 300 ms so that the command can go out before the job
// ends.
void CliSounds::toneStopJob()
{
    mKelb.commands()->lispSendReplCmd(toneStopScript());
    EventWaits::sleepWithEventLoop(300);
}
