#pragma once

struct CliOptions;
class BoardSession;

// The tuning-insights job of the command-line job: reads both
// configurations, one realtime sample and an optional log, builds the
// payload, and prints it (dry run) or asks the chosen chat model and prints
// the answer. Writes nothing to the controller.
class CliInsights
{
public:
    CliInsights(BoardSession &kelb, const CliOptions &opts, int &exitCode);

    void run();

private:
    BoardSession &mKelb;
    const CliOptions &mOpts;
    int &mExitCode;
};
