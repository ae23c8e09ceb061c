/*
 * Turns questions to a board into calls that return once the answer is in or the time is up. The
 * firmware calls go through to the session and count a null session as failure. The other two
 * connect a handler to the reply signal before they send, wait for that signal, and disconnect
 * before their local result goes out of scope.
 */
#include "boardqueries.h"

#include "boardsession.h"
#include "commands.h"
#include "datatypes.h"
#include "signalwait.h"

bool BoardQueries::getFwVersionBlocking(BoardSession *kelb, FW_RX_PARAMS *params, int timeoutMs)
{
    return kelb && kelb->fwVersionBlocking(params, timeoutMs);
}

// Drops the success flag, so a caller that needs it uses the overload with the params pointer.
FW_RX_PARAMS BoardQueries::getFwVersionBlocking(BoardSession *kelb)
{
    FW_RX_PARAMS params;
    getFwVersionBlocking(kelb, &params, 4000);
    return params;
}

bool BoardQueries::getFwVersionBlockingCan(BoardSession *kelb, FW_RX_PARAMS *params, int canId, int timeoutMs)
{
    return kelb && kelb->fwVersionBlockingCan(params, canId, timeoutMs);
}

FW_RX_PARAMS BoardQueries::getFwVersionBlockingCan(BoardSession *kelb, int canId)
{
    FW_RX_PARAMS params;
    getFwVersionBlockingCan(kelb, &params, canId, 4000);
    return params;
}

bool BoardQueries::pingConnectedDevice(BoardSession *kelb, int timeout)
{
    FW_RX_PARAMS params;
    return getFwVersionBlocking(kelb, &params, timeout);
}

QString BoardQueries::readInternalImuType(BoardSession *kelb)
{
    // This preset is also the answer for a null session, and it stays when no print arrives in
    // time.
    QString result = QStringLiteral("Timeout");
    if (!kelb) {
        return result;
    }

    Commands *commands = kelb->commands();
    const auto conn = QObject::connect(
        commands, &Commands::printReceived, commands, [&result](QString str) { result = str; }, Qt::DirectConnection);
    commands->sendTerminalCmdSync(QStringLiteral("imu_type_internal"));
    SignalWait::wait(commands, &Commands::printReceived, 2000);
    // The handler holds a reference to the local result, so a print arriving after the return
    // would otherwise write to a variable that is gone.
    QObject::disconnect(conn);

    return result;
}

bool BoardQueries::canUpdateBaudAllBlocking(BoardSession *kelb, int newBaud)
{
    if (!kelb) {
        return false;
    }

    Commands *commands = kelb->commands();
    // Stays false unless the board confirms. A refusal still counts as a reply, so it shows the
    // failed message from the handler and not the timeout one below.
    bool result = false;
    const auto conn = QObject::connect(
        commands, &Commands::canUpdateBaudRx, commands,
        [&result, kelb](bool ok) {
            result = ok;
            if (ok) {
                kelb->emitStatusMessage(QStringLiteral("Baud update OK!"), true);
            } else {
                kelb->emitStatusMessage(QStringLiteral("Baud update failed"), false);
            }
        },
        Qt::DirectConnection);

    commands->canUpdateBaudAll(newBaud, 1000);
    const bool replied = SignalWait::wait(commands, &Commands::canUpdateBaudRx, 4000);
    QObject::disconnect(conn);

    if (!replied) {
        kelb->emitStatusMessage(QStringLiteral("Waiting for baud update timed out"), false);
    }
    return result;
}
