/*
 * Converts between typed network port names and their parts, and keeps the list of recently used
 * ones. ParseNetPortName checks the text and FormatNetPortName writes the parts back in one
 * standard spelling. The recent list relies on that pair: each entry it adds has been parsed and
 * formatted again, so different spellings of one port are found to be equal by comparing strings.
 * Nothing here opens a connection or looks up a host.
 */
#include "platform/net_port_name.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace sky {
namespace {

std::string Lower(std::string_view text) {
    std::string out(text);
    // The lambda takes unsigned char because std::tolower is undefined for negative char values.
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

// Ignores case in text only, so prefix must be given in lower case.
bool StartsWith(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && Lower(text.substr(0, prefix.size())) == prefix;
}

// At most five digits, so the value cannot overflow before the range check: "99999" is read and
// then refused. from_chars takes no sign or leading space, and the test of end refuses trailing
// characters as in "80x".
std::optional<uint16_t> PortNumber(std::string_view text) {
    if (text.empty() || text.size() > 5) return std::nullopt;
    unsigned value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    if (value < 1 || value > 65535) return std::nullopt;
    return static_cast<uint16_t>(value);
}

// A dotted IPv4 address with four numbers of 0 to 255.
bool IsIpv4(std::string_view text) {
    int parts = 0;
    size_t at = 0;
    // With <= a trailing dot leads to one more, empty part, which is refused: "1.2.3." fails on
    // its fourth part. After the last real part, at is size + 1 and the loop ends.
    while (at <= text.size()) {
        size_t dot = text.find('.', at);
        if (dot == std::string_view::npos) dot = text.size();
        const std::string_view part = text.substr(at, dot - at);
        unsigned value = 0;
        const auto [end, error] = std::from_chars(part.data(), part.data() + part.size(), value);
        if (part.empty() || part.size() > 3 || error != std::errc() ||
            end != part.data() + part.size() || value > 255)
            return false;
        ++parts;
        at = dot + 1;
    }
    return parts == 4;
}

// A host name (letters, digits, '-', '.') or a dotted IPv4 address. IPv6
// addresses are not taken: their colons would make the name ambiguous.
bool IsHost(std::string_view text) {
    // 253 characters is the longest host name DNS allows in text form.
    if (text.empty() || text.size() > 253) return false;
    if (text.front() == '.' || text.front() == '-' || text.back() == '-') return false;
    return std::all_of(text.begin(), text.end(), [](unsigned char c) {
        return std::isalnum(c) != 0 || c == '-' || c == '.';
    });
}

// Splits "A:B" at its last colon.
std::pair<std::string_view, std::string_view> SplitLast(std::string_view text) {
    const size_t colon = text.rfind(':');
    // Without a colon the whole text counts as the port, so "14550" gives an empty host and
    // "14550". Both views point into text and are valid only as long as it is.
    if (colon == std::string_view::npos) return {std::string_view(), text};
    return {text.substr(0, colon), text.substr(colon + 1)};
}

}  // namespace

// Looks at the prefix alone: "tcp:" with nothing after it is a network name, though
// ParseNetPortName refuses it.
bool IsNetPortName(std::string_view text) {
    return StartsWith(text, "tcp:") || StartsWith(text, "udp:") || StartsWith(text, "udpout:");
}

std::string NetPortForms() {
    return "tcp:HOST:PORT (a TCP connection to HOST), udp:PORT (listen on 127.0.0.1), "
           "udp:ADDR:PORT (listen on ADDR; udp:0.0.0.0:PORT on all interfaces), "
           "udpout:HOST:PORT (send to HOST); PORT is 1 to 65535";
}

// Sets either name or error in the result, never both. For "udp:14550" the rest is "14550", the
// port is 14550 and the host is the default one; for "tcp:box:5760" the last colon parts "box"
// from 5760.
NetPortParse ParseNetPortName(std::string_view text) {
    NetPortParse result;
    auto refuse = [&](const std::string& why) {
        result.error = "\"" + std::string(text) + "\" is not a usable port name: " + why +
                       ". Accepted: " + NetPortForms() + ".";
        return result;
    };
    NetPortName name;
    std::string_view rest;
    if (StartsWith(text, "tcp:")) {
        name.transport = NetTransport::tcp;
        rest = text.substr(4);
    } else if (StartsWith(text, "udpout:")) {
        name.transport = NetTransport::udp_out;
        rest = text.substr(7);
    } else if (StartsWith(text, "udp:")) {
        name.transport = NetTransport::udp_listen;
        rest = text.substr(4);
    } else {
        return refuse("it names no network transport");
    }
    const auto [host, port_text] = SplitLast(rest);
    const std::optional<uint16_t> port = PortNumber(port_text);
    // Checked before the host, so "tcp:box" is refused for "box" not being a port number, not for
    // a missing host.
    if (!port) return refuse("\"" + std::string(port_text) + "\" is not a port number");
    name.port = *port;
    if (name.transport == NetTransport::udp_listen) {
        // Looks for the colon instead of an empty host, to tell "udp:14550" from "udp::14550"; the
        // latter has an empty address and is refused.
        if (rest.find(':') == std::string_view::npos) {
            name.host = kUdpListenDefaultHost;
        } else if (IsIpv4(host)) {
            name.host = std::string(host);
        } else {
            return refuse("\"" + std::string(host) + "\" is not a numeric address to listen on");
        }
    } else {
        if (rest.find(':') == std::string_view::npos) return refuse("the host is missing");
        if (!IsHost(host)) return refuse("\"" + std::string(host) + "\" is not a host name");
        name.host = std::string(host);
    }
    result.name = name;
    return result;
}

HostPortParse ParseHostPort(std::string_view text) {
    HostPortParse result;
    const auto [host, port_text] = SplitLast(text);
    const std::optional<uint16_t> port = PortNumber(port_text);
    const bool bare = text.find(':') == std::string_view::npos;
    // A port alone needs no host check, but ":14550" has a colon and an empty host and is refused.
    if (!port || (!bare && !IsHost(host))) {
        result.error = "\"" + std::string(text) +
                       "\" is not an address: write HOST:PORT (or PORT alone for 127.0.0.1), "
                       "PORT from 1 to 65535";
        return result;
    }
    NetPortName address;
    address.transport = NetTransport::udp_out;
    address.host = bare ? std::string(kUdpListenDefaultHost) : std::string(host);
    address.port = *port;
    result.address = address;
    return result;
}

std::string FormatNetPortName(const NetPortName& name) {
    std::string text;
    switch (name.transport) {
        case NetTransport::tcp:
            text = "tcp:" + name.host + ":";
            break;
        case NetTransport::udp_out:
            text = "udpout:" + name.host + ":";
            break;
        case NetTransport::udp_listen:
            text = name.host == kUdpListenDefaultHost ? "udp:" : "udp:" + name.host + ":";
            break;
    }
    return text + std::to_string(name.port);
}

std::vector<std::string> ParseRecentLinkPorts(const std::string& text) {
    std::vector<std::string> names;
    size_t at = 0;
    // The limit counts names kept, so lines that do not parse and duplicates take up no place.
    while (at < text.size() && names.size() < kMaxRecentLinkPorts) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        const NetPortParse parsed = ParseNetPortName(std::string_view(text).substr(at, end - at));
        if (parsed.name) {
            const std::string name = FormatNetPortName(*parsed.name);
            if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
        }
        at = end + 1;
    }
    return names;
}

// Puts line breaks only between names, the form ParseRecentLinkPorts splits again.
std::string JoinRecentLinkPorts(const std::vector<std::string>& names) {
    std::string text;
    for (const std::string& name : names) {
        if (!text.empty()) text += '\n';
        text += name;
    }
    return text;
}

// Puts the newest name first. A name that is not a valid network name, such as "SIM", leaves the
// list as it was.
void RememberLinkPort(std::vector<std::string>& names, std::string_view name) {
    const NetPortParse parsed = ParseNetPortName(name);
    if (!parsed.name) return;
    // Made before the list changes, so name may even refer to an entry of names; it is not used
    // after this.
    const std::string canonical = FormatNetPortName(*parsed.name);
    // Removing the old entry first moves a known port to the front instead of listing it twice,
    // and keeps it from pushing out the oldest name.
    names.erase(std::remove(names.begin(), names.end(), canonical), names.end());
    names.insert(names.begin(), canonical);
    if (names.size() > kMaxRecentLinkPorts) names.resize(kMaxRecentLinkPorts);
}

}  // namespace sky
