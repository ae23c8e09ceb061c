/*
 * Copies what QSerialPortInfo reports at the moment of the call into plain Port values, with no
 * filtering or caching.
 */
#include "serialportlister.h"

#include <QtSerialPort/QSerialPortInfo>

QList<SerialPortLister::Port> SerialPortLister::systemPorts()
{
    QList<Port> ports;
    const QList<QSerialPortInfo> infos = QSerialPortInfo::availablePorts();
    for (const QSerialPortInfo &info : infos) {
        Port port;
        port.portName = info.portName();
        port.systemLocation = info.systemLocation();
        port.manufacturer = info.manufacturer();
        // Kept beside the number, which reads 0 when the port has none.
        port.hasProductIdentifier = info.hasProductIdentifier();
        port.productIdentifier = info.productIdentifier();
        ports.append(port);
    }
    return ports;
}
