#pragma once
// Names of the network link ports typed in the port box or given to
// skyconsole-cli: "tcp:HOST:PORT", "udp:PORT", "udp:ADDR:PORT" and
// "udpout:HOST:PORT". Plain C++ so the parsing is tested without Qt.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sky {

enum class NetTransport {
    tcp,         // a TCP client
    udp_listen,  // waits for the board's datagrams; answers the last good sender
    udp_out,     // sends to a fixed address, accepts answers from there only
};

struct NetPortName {
    NetTransport transport = NetTransport::tcp;
    // A host name or numeric address; for udp_listen the local address to
    // listen on (127.0.0.1 unless typed).
    std::string host;
    uint16_t port = 0;

    bool operator==(const NetPortName&) const = default;
};

struct NetPortParse {
    std::optional<NetPortName> name;
    std::string error;  // when name is empty: why, with the accepted forms
};

// The loopback address a bare "udp:PORT" listens on.
inline constexpr const char* kUdpListenDefaultHost = "127.0.0.1";

// True when the text starts like a network port name (tcp:, udp:, udpout:, in
// any letter case): such a name is never taken for a serial device.
bool IsNetPortName(std::string_view text);

// The forms accepted, for messages and hints.
std::string NetPortForms();

NetPortParse ParseNetPortName(std::string_view text);

// "HOST:PORT" (or a bare PORT, meaning 127.0.0.1) for forwarding and the like;
// the error names what was wrong.
struct HostPortParse {
    std::optional<NetPortName> address;  // transport unused
    std::string error;
};
HostPortParse ParseHostPort(std::string_view text);

// The canonical name, as listed in the port box ("tcp:127.0.0.1:5760").
std::string FormatNetPortName(const NetPortName& name);

// The network names used last, most recent first, kept as one setting (one
// name a line). Reading keeps only names that parse, without repeats.
inline constexpr const char* kRecentLinkPortsKey = "Recent link ports";
inline constexpr size_t kMaxRecentLinkPorts = 8;
std::vector<std::string> ParseRecentLinkPorts(const std::string& text);
std::string JoinRecentLinkPorts(const std::vector<std::string>& names);
// Puts the name first (its canonical form), dropping an older copy and the
// oldest beyond the limit; a name that does not parse changes nothing.
void RememberLinkPort(std::vector<std::string>& names, std::string_view name);

}  // namespace sky
