#include "connectadvice.h"

#include "terminaltext.h"

QString ConnectAdvice::text(Cause cause, const QString &target, int port)
{
    // The name comes as the user typed it, possibly from a script: shown,
    // it must not move a terminal's cursor.
    const QString shown = TerminalText::printable(target);
    switch (cause) {
    case Cause::None:
        return QString();
    case Cause::HostNotFound:
        // A name that leads nowhere is mistyped more often than a board is
        // off: that is the next thing to check.
        return tr("Check the host name \"%1\": no machine of that name was found.").arg(shown);
    case Cause::Refused:
        return tr("Check that the board or simulator is running there and listens on port %1.").arg(port);
    case Cause::Unreachable:
        return tr("Check the address %1 and that the network reaches it.").arg(shown);
    case Cause::Silent:
        return tr("Check that a board or the simulator, not another program, listens on port %1 there.").arg(port);
    case Cause::UdpNoAnswer:
        return tr("Check the address and port (%1:%2): nothing answered there.").arg(shown).arg(port);
    case Cause::Serial:
        return tr("Check the cable and that %1 is the board's port.").arg(shown);
    case Cause::Other:
        break;
    }
    return tr("Check that the board or simulator is running there.");
}
