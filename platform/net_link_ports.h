#pragma once
// The link port for a network name typed in the port box or given to
// skyconsole-cli ("tcp:HOST:PORT", "udp:PORT", "udp:ADDR:PORT",
// "udpout:HOST:PORT").

#include <QString>
#include <memory>

#include "platform/link_port.h"

namespace sky {

// Null when the name is no network name (a serial device, "SIM"). A name
// that starts like one but does not parse gives a port whose Open fails
// with the reason and the accepted forms.
std::unique_ptr<LinkPort> MakeNetLinkPort(const QString& name);

}  // namespace sky
