#pragma once

#include <QtCore/QList>
#include <QtCore/QString>

#include <functional>

// Where the connection manager learns which serial ports exist. The system's
// list comes from QSerialPortInfo, which does not report pseudo-terminals, so
// the list source can be replaced (tests serve a pseudo-terminal this way).
class SerialPortLister
{
public:
    // What the manager needs to know of one port to label and open it.
    struct Port
    {
        QString portName;
        QString systemLocation;
        QString manufacturer;
        bool hasProductIdentifier = false;
        quint16 productIdentifier = 0;
    };

    using Source = std::function<QList<Port>()>;

    // The ports the operating system reports, in its order.
    static QList<Port> systemPorts();
};
