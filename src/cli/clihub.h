#pragma once

class KelbInterface;
struct CliOptions;

// The command-line jobs that tie the connected board to the hub relay:
// pairing this installation with it, and inviting a friend.
class CliHub
{
public:
    CliHub(KelbInterface &kelb, const CliOptions &opts, int &exitCode);

    void pairJob();
    void inviteJob();

private:
    KelbInterface &mKelb;
    const CliOptions &mOpts;
    int &mExitCode;
};
