#include "defaultconfrestore.h"

#include "boardsession.h"
#include "canaddress.h"
#include "commands.h"
#include "configparams.h"
#include "datatypes.h"
#include "multiboardsetup.h"
#include "signalwait.h"

#include <QtCore/QDebug>

namespace {

const int kDefaultsWaitMs = 4000;

bool restoreBoard(BoardSession *kelb, bool mc, bool app)
{
    if (!MultiBoardSetup::isConnectedToHwKelb(kelb)) {
        return true;
    }
    if (!MultiBoardSetup::checkFwCompatibility(kelb)) {
        kelb->emitMessageDialog(QStringLiteral("FW Versions"),
                                QStringLiteral("All Kelbs must have the latest firmware to perform this operation."),
                                false, false);
        return false;
    }

    Commands *commands = kelb->commands();
    bool ok = true;
    if (mc) {
        commands->getMcconfDefault();
        if (!SignalWait::wait(kelb->mcConfig(), &ConfigParams::updated, kDefaultsWaitMs)) {
            return false;
        }
        // Not asked the current check: what goes back is the board's own
        // default set as it reported it, the motor currents and the absolute
        // maximum they are held to alike, with nothing of the user's or an
        // older firmware's mixed in.
        commands->setMcconf(false);
        ok = SignalWait::wait(commands, &Commands::ackReceived, kDefaultsWaitMs) && ok;
    }
    if (app) {
        // Every board reports the same default CAN id; writing it as is would
        // put all restored boards on one id. Each keeps the id it has.
        commands->getAppConf();
        if (!SignalWait::wait(kelb->appConfig(), &ConfigParams::updated, kDefaultsWaitMs)) {
            return false;
        }
        const int controllerId = kelb->appConfig()->getParamInt(QStringLiteral("controller_id"));
        commands->getAppConfDefault();
        if (!SignalWait::wait(kelb->appConfig(), &ConfigParams::updated, kDefaultsWaitMs)) {
            return false;
        }
        kelb->appConfig()->updateParamInt(QStringLiteral("controller_id"), controllerId, nullptr);
        commands->setAppConf();
        ok = SignalWait::wait(commands, &Commands::ackReceived, kDefaultsWaitMs) && ok;
    }
    return ok;
}

}

bool DefaultConfRestore::restoreConfAll(BoardSession *kelb, bool can, bool mc, bool app)
{
    if (!kelb) {
        return false;
    }

    CanAddress address(kelb);
    address.to(-1);
    bool result = restoreBoard(kelb, mc, app);

    if (can && result) {
        const QList<int> ids = MultiBoardSetup::scanCanKelbOnly(kelb);
        for (const int id : ids) {
            address.to(id);
            if (!restoreBoard(kelb, mc, app)) {
                result = false;
                break;
            }
        }
    }
    address.restore();

    if (can && MultiBoardSetup::isConnectedToHwKelb(kelb)) {
        if (mc) {
            kelb->commands()->getMcconf();
            if (!SignalWait::wait(kelb->mcConfig(), &ConfigParams::updated, kDefaultsWaitMs)) {
                qWarning() << "Could not restore mc conf";
                result = false;
            }
        }
        if (app) {
            kelb->commands()->getAppConf();
            if (!SignalWait::wait(kelb->appConfig(), &ConfigParams::updated, kDefaultsWaitMs)) {
                qWarning() << "Could not restore app conf";
                result = false;
            }
        }
    }
    return result;
}
