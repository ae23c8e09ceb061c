#include "boardqueries.h"

#include "canaddress.h"
#include "commands.h"
#include "datatypes.h"
#include "kelbinterface.h"
#include "signalwait.h"

#include <QtCore/QMetaMethod>

namespace {

// The connection's private reaction to a firmware version. It is a private
// slot, so it is found through the meta-object; the lookup goes once the
// connection offers a blocking version query of its own.
QMetaMethod fwVersionReaction(KelbInterface *kelb)
{
    const QMetaObject *meta = kelb->metaObject();
    return meta->method(meta->indexOfSlot("fwVersionReceived(FW_RX_PARAMS)"));
}

}

bool BoardQueries::getFwVersionBlocking(KelbInterface *kelb, FW_RX_PARAMS *params, int timeoutMs)
{
    if (!kelb) {
        return false;
    }

    Commands *commands = kelb->commands();
    bool received = false;
    const auto conn = QObject::connect(commands, &Commands::fwVersionReceived, commands,
                                       [&received, params](FW_RX_PARAMS rx) {
        if (params) {
            *params = rx;
        }
        received = true;
    }, Qt::DirectConnection);

    // The connection's own reaction (definition loading, dialogs) is for
    // replies nobody asked for; this one is ours.
    const QMetaMethod reply = QMetaMethod::fromSignal(&Commands::fwVersionReceived);
    const QMetaMethod reaction = fwVersionReaction(kelb);
    QObject::disconnect(commands, reply, kelb, reaction);

    commands->getFwVersion();
    SignalWait::wait(commands, &Commands::fwVersionReceived, timeoutMs);

    QObject::disconnect(conn);
    QObject::connect(commands, reply, kelb, reaction);

    return received;
}

FW_RX_PARAMS BoardQueries::getFwVersionBlocking(KelbInterface *kelb)
{
    FW_RX_PARAMS params;
    getFwVersionBlocking(kelb, &params, 4000);
    return params;
}

bool BoardQueries::getFwVersionBlockingCan(KelbInterface *kelb, FW_RX_PARAMS *params, int canId, int timeoutMs)
{
    if (!kelb) {
        return false;
    }
    CanAddress address(kelb);
    address.to(canId);
    const bool res = getFwVersionBlocking(kelb, params, timeoutMs);
    address.restore();
    return res;
}

FW_RX_PARAMS BoardQueries::getFwVersionBlockingCan(KelbInterface *kelb, int canId)
{
    FW_RX_PARAMS params;
    getFwVersionBlockingCan(kelb, &params, canId, 4000);
    return params;
}

bool BoardQueries::pingConnectedDevice(KelbInterface *kelb, int timeout)
{
    FW_RX_PARAMS params;
    return getFwVersionBlocking(kelb, &params, timeout);
}

QString BoardQueries::readInternalImuType(KelbInterface *kelb)
{
    QString result = QStringLiteral("Timeout");
    if (!kelb) {
        return result;
    }

    Commands *commands = kelb->commands();
    const auto conn = QObject::connect(commands, &Commands::printReceived, commands,
                                       [&result](QString str) { result = str; },
                                       Qt::DirectConnection);
    commands->sendTerminalCmdSync(QStringLiteral("imu_type_internal"));
    SignalWait::wait(commands, &Commands::printReceived, 2000);
    QObject::disconnect(conn);

    return result;
}

bool BoardQueries::canUpdateBaudAllBlocking(KelbInterface *kelb, int newBaud)
{
    if (!kelb) {
        return false;
    }

    Commands *commands = kelb->commands();
    bool result = false;
    const auto conn = QObject::connect(commands, &Commands::canUpdateBaudRx, commands,
                                       [&result, kelb](bool ok) {
        result = ok;
        if (ok) {
            kelb->emitStatusMessage(QStringLiteral("Baud update OK!"), true);
        } else {
            kelb->emitStatusMessage(QStringLiteral("Baud update failed"), false);
        }
    }, Qt::DirectConnection);

    commands->canUpdateBaudAll(newBaud, 1000);
    const bool replied = SignalWait::wait(commands, &Commands::canUpdateBaudRx, 4000);
    QObject::disconnect(conn);

    if (!replied) {
        kelb->emitStatusMessage(QStringLiteral("Waiting for baud update timed out"), false);
    }
    return result;
}
