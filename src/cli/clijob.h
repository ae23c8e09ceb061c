#pragma once

#include "datatypes.h"

#include <QtCore/QString>

struct CliOptions;
class BoardSession;
class KelbInterface;
class ConfigParams;

// The headless command-line job: connects to one board, runs the requested
// jobs in their fixed order and ends the event loop with 0 or the code of
// the last failing step.
class CliJob
{
public:
    CliJob(KelbInterface &kelb, const CliOptions &opts);

    // Entered once from the event loop; ends the loop itself.
    void run();
    int exitCode() const { return mExitCode; }

    // The one-line text of --queryDeviceFwParams; empty when the board did not
    // answer (major below 0).
    static QString fwParamsLine(const FW_RX_PARAMS &params);

    // The camera bench decodes pictures, which the command-line modes leave
    // to the interface library: it installs the bench when a run asks for
    // one. Without it the bench ends with a message and kExitNoCameraBench.
    using CameraBench = void (*)(BoardSession &kelb, const CliOptions &opts, int &exitCode);
    static void setCameraBench(CameraBench bench);
    static constexpr int kExitNoCameraBench = -69;

private:
    // 0 when connected, else the failure code.
    int connectBoard(bool *byAutoconnect);
    void setUpCanForwarding(bool byAutoconnect);
    bool waitForDescriptions();
    void configJob(bool isMc);
    // Reads the motor or app configuration into its model; false when it
    // did not come within the reply time.
    bool readConfig(bool isMc);
    // Reads back a write whose confirmation did not come and tells what the
    // board holds; returns that for a signal's last line.
    QString judgeUnconfirmedWrite(bool isMc, const ConfigParams &earlier, const ConfigParams &sent,
                                  const QString &path);
    void customConfigJob();
    // True, with every offending value logged and the exit code set, when
    // conf (just loaded from path) may not be written.
    bool refuseOutsideLimits(const ConfigParams &conf, const QString &path);
    ConfigParams *readCustomConfigBlocking(QString *reason);
    void rebootJob();
    void queryJob();
    // Keeps the process running while the link is open.
    void bridgeAppData();

    KelbInterface &mKelb;
    const CliOptions &mOpts;
    int mExitCode = 0;
};
