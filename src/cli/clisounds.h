#pragma once

#include <QtCore/QString>

struct CliOptions;
class BoardSession;

// The tune, audio-stream and tone-stop jobs of the command-line job: a tune
// summed up and played, exported or printed; the audio stream's status; a
// sound file streamed or exported. Failures go into the job's exit code.
class CliSounds
{
public:
    CliSounds(BoardSession &kelb, const CliOptions &opts, int &exitCode);

    void tuneJob();
    void audioStatusJob();
    void audioJob();
    void toneStopJob();

    // Board text made safe to echo on a terminal: control characters become
    // escapes.
    static QString escapeControl(const QString &text);

private:
    BoardSession &mKelb;
    const CliOptions &mOpts;
    int &mExitCode;
};
