#pragma once
// The port named by --port (a serial device or a network link) and the copy
// of the board's frames sent to the address named by --forward.

#include <memory>
#include <optional>
#include <string>

#include "apps/skyconsole-cli/board_session.h"
#include "platform/link_port.h"
#include "platform/udp_forwarder.h"

namespace sky::cli {

std::unique_ptr<LinkPort> OpenCliPort(const std::string& name);

class CliForwarder {
public:
    // Starts forwarding the session's frames to address (nothing when
    // empty); the error for the user when it cannot.
    std::optional<std::string> Attach(BoardSession& session, const std::string& address);

private:
    UdpFrameForwarder forwarder_;
};

}  // namespace sky::cli
