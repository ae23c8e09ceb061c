#include "utility.h"

#include "canaddress.h"
#include "commands.h"
#include "datatypes.h"
#include "kelbinterface.h"

namespace {

const char kFwSignal[] = "2fwVersionReceived(FW_RX_PARAMS)";
const char kFwSlot[] = "1fwVersionReceived(FW_RX_PARAMS)";

}

bool Utility::getFwVersionBlocking(KelbInterface *kelb, FW_RX_PARAMS *params, int timeoutMs)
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
    QObject::disconnect(commands, kFwSignal, kelb, kFwSlot);

    commands->getFwVersion();
    waitSignal(commands, QString::fromLatin1(kFwSignal), timeoutMs);

    QObject::disconnect(conn);
    QObject::connect(commands, kFwSignal, kelb, kFwSlot);

    return received;
}

FW_RX_PARAMS Utility::getFwVersionBlocking(KelbInterface *kelb)
{
    FW_RX_PARAMS params;
    getFwVersionBlocking(kelb, &params, 4000);
    return params;
}

bool Utility::getFwVersionBlockingCan(KelbInterface *kelb, FW_RX_PARAMS *params, int canId, int timeoutMs)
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

FW_RX_PARAMS Utility::getFwVersionBlockingCan(KelbInterface *kelb, int canId)
{
    FW_RX_PARAMS params;
    getFwVersionBlockingCan(kelb, &params, canId, 4000);
    return params;
}

bool Utility::pingConnectedDevice(KelbInterface *kelb, int timeout)
{
    FW_RX_PARAMS params;
    return getFwVersionBlocking(kelb, &params, timeout);
}

QString Utility::readInternalImuType(KelbInterface *kelb)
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
    waitSignal(commands, QStringLiteral("2printReceived(QString)"), 2000);
    QObject::disconnect(conn);

    return result;
}

bool Utility::canUpdateBaudAllBlocking(KelbInterface *kelb, int newBaud)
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
    const bool replied = waitSignal(commands, QStringLiteral("2canUpdateBaudRx(bool)"), 4000);
    QObject::disconnect(conn);

    if (!replied) {
        kelb->emitStatusMessage(QStringLiteral("Waiting for baud update timed out"), false);
    }
    return result;
}
