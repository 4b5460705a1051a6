#pragma once
// The entries of the port box: the serial devices Qt SerialPort reports, in
// its order, then the simulated board.

#include <QStringList>

namespace sky {

inline constexpr const char* kSimPortName = "SIM";

QStringList DiscoverLinkPorts();

}  // namespace sky
