#pragma once

#include <QtCore/QCoreApplication>
#include <QtCore/QString>

// What to check after an attempt to reach a board failed, chosen by what
// failed. The one table the windows, the captures and the command line take
// their advice from, so a failure is advised alike wherever it is told.
class ConnectAdvice
{
    Q_DECLARE_TR_FUNCTIONS(ConnectAdvice)

public:
    enum class Cause {
        // Nothing failed, or nothing is known of why.
        None,
        // The name leads to no machine.
        HostNotFound,
        // A machine is there, but nothing listens on the port.
        Refused,
        // The network found no way to the machine, or the connection was
        // never answered.
        Unreachable,
        // A TCP connection was made, and what answered it never told a
        // firmware version.
        Silent,
        // Datagrams went out to the address and port; none came back.
        UdpNoAnswer,
        // A serial port that would not open, or on which nothing answered.
        Serial,
        // Any other failure of a network link.
        Other,
    };

    // target: the host, address or port as the user gave it; port: the
    // network port (unused for a serial port). Empty for None.
    static QString text(Cause cause, const QString &target, int port = 0);
};
