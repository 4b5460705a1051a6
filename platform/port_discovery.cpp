/*
 * Collects the serial port names and ends with kSimPortName, so the list is never empty.
 */
#include "platform/port_discovery.h"

#include <QSerialPortInfo>

namespace sky {

QStringList DiscoverLinkPorts() {
    QStringList names;
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts()) {
        names.append(info.portName());
    }
    names.append(QString::fromLatin1(kSimPortName));
    return names;
}

}  // namespace sky
