/*
 * Asks a controller for its faults or throttle status over the terminal, and compares motor speed
 * with GPS speed to correct the configured pole count and wheel diameter. Both terminal questions
 * go through terminalQuery, which gathers the printed text for one CAN id. The speed check works
 * in sequence on shared samples: reset, add readings until ten are held, read the verdict, then
 * apply the chosen values to the vehicle's controllers.
 */
#include "ridecontrols.h"

#include "boardsession.h"
#include "canoverridescope.h"
#include "commands.h"
#include "configparams.h"
#include "signalwait.h"
#include "speedcheck.h"
#include "throttlestatus.h"

#include <QtCore/QtMath>

namespace {

constexpr int kTerminalWaitMs = 3000;
constexpr int kTerminalQuietMs = 300;
constexpr int kSpeedCheckSamples = 10;

} // namespace

QString RideControls::terminalQuery(int canId, const QString &cmd, bool collectMore, bool *refused)
{
    Commands *cmds = mSession->commands();
    QString answer;
    *refused = false;
    const auto onPrint = connect(cmds, &Commands::printReceived, this, [&answer](const QString &text) {
        answer += text;
        answer += QLatin1Char('\n');
    });
    const auto onRefused = connect(cmds, &Commands::refusedForFriend, this, [refused](int) { *refused = true; });

    {
        const CanOverrideScope scope(mSession, canId);
        // A refusal by the friend-link filter comes at once and ends the wait.
        const bool first = SignalWait::waitUnless(cmds, &Commands::printReceived, &Commands::refusedForFriend,
                                                  kTerminalWaitMs, [cmds, cmd]() { cmds->sendTerminalCmd(cmd); });
        // With collectMore set, each further print restarts the 300 ms wait, and the first silence
        // that long ends the answer. Without it the first print is enough.
        if (first && collectMore && !*refused) {
            while (SignalWait::wait(cmds, &Commands::printReceived, kTerminalQuietMs)) {
            }
        }
    }
    // The handlers write to this call's answer and to the caller's refused flag, so neither
    // connection may outlive the call.
    disconnect(onPrint);
    disconnect(onRefused);
    return answer;
}

QString RideControls::faultsOf(int canId)
{
    if (!connected() || !isControllerId(canId)) {
        return {};
    }
    bool refused = false;
    const QString answer = terminalQuery(canId, QStringLiteral("faults"), true, &refused);
    if (refused) {
        return tr("A friend's link does not pass terminal commands, so the faults can't be read");
    }
    return answer;
}

QVariantMap RideControls::throttleStatusOf(int canId)
{
    if (!connected() || !isControllerId(canId)) {
        return {{QStringLiteral("known"), false}};
    }
    bool refused = false;
    const QString answer = terminalQuery(canId, QStringLiteral("throttle_status"), false, &refused);
    if (refused) {
        return {{QStringLiteral("known"), false},
                {QStringLiteral("error"),
                 tr("A friend's link does not pass terminal commands, so the throttle status can't be read")}};
    }
    return parseThrottleStatus(answer).toVariantMap();
}

void RideControls::speedCheckReset()
{
    mSpeedSamples.clear();
    mLastFixSeen = mHooks.gpsFixCount();
}

bool RideControls::speedCheckAdd(double motorSpeed, double motorCurrent)
{
    const int fix = mHooks.gpsFixCount();
    // Several calls can see the same fix, which counts once: after a reset at fix 41, calls return
    // false until the count changes to 42. The fix is marked as seen before it is judged, so one
    // that is turned down is not tried again.
    if (fix == mLastFixSeen) {
        return false;
    }
    mLastFixSeen = fix;
    return speedCheckSample(mSpeedSamples, mHooks.gpsSpeed(), qAbs(motorSpeed), motorCurrent);
}

QVariantMap RideControls::speedCheckResult()
{
    const double ratio = speedCheckMedian(mSpeedSamples);
    QVariantMap map{{QStringLiteral("samples"), int(mSpeedSamples.size())},
                    {QStringLiteral("needed"), kSpeedCheckSamples},
                    {QStringLiteral("ready"), mSpeedSamples.size() >= kSpeedCheckSamples},
                    {QStringLiteral("ratio"), ratio}};
    // With nine samples the map ends at the ratio; from the tenth on it also carries the verdict.
    // The configuration holds poles while the verdict takes pole pairs, so 14 poles go in as 7.
    if (mSpeedSamples.size() >= kSpeedCheckSamples) {
        ConfigParams *mc = mSession->mcConfig();
        const SpeedCheckVerdict v = speedCheckVerdict(ratio, mc->getParamInt(QStringLiteral("si_motor_poles")) / 2,
                                                      mc->getParamDouble(QStringLiteral("si_wheel_diameter")));
        map.insert(QStringLiteral("confirmed"), v.confirmed);
        map.insert(QStringLiteral("polePairs"), v.polePairs);
        map.insert(QStringLiteral("diameter"), v.diameter);
        map.insert(QStringLiteral("why"), v.why);
    }
    return map;
}

QString RideControls::speedCheckApply(int polePairs, double diameter)
{
    if (!connected()) {
        return tr("Not connected to a controller");
    }
    const QString why = tr("measured against GPS");
    const QString result = forEachController([&](const Controller &, ConfigParams *, QString *) {
        return QList<VehicleProfile::Setting>{{QStringLiteral("si_motor_poles"), polePairs * 2.0, why},
                                              {QStringLiteral("si_wheel_diameter"), diameter, why}};
    });
    // The samples were measured against the values just replaced, so a successful write ends their
    // use. After an error they stay for another try.
    if (result.isEmpty()) {
        mSpeedSamples.clear();
    }
    return result;
}
