// Arbitrary bytes as a datagram offered to a listening network port (the
// check that decides whether its sender is the board, and the copies for a
// watching station), and as the text of a port name and of the setting that
// keeps the names used last. A name that parses prints back to a name that
// parses to the same thing; frame copies are whole frames with good checks.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/frame_copier.h"
#include "platform/net_port_name.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::span<const uint8_t> bytes(data, size);
    const bool holds = sky::HoldsGoodFrame(bytes);
    sky::FrameCopier copier;
    size_t copies = 0;
    copier.Feed(bytes, [&](std::span<const uint8_t> frame) {
        ++copies;
        if (!sky::HoldsGoodFrame(frame)) __builtin_trap();
    });
    if (holds != (copies > 0)) __builtin_trap();

    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const sky::NetPortParse parsed = sky::ParseNetPortName(text);
    if (parsed.name) {
        const sky::NetPortParse again = sky::ParseNetPortName(sky::FormatNetPortName(*parsed.name));
        if (!again.name || !(*again.name == *parsed.name)) __builtin_trap();
    } else if (parsed.error.empty()) {
        __builtin_trap();
    }
    const auto names = sky::ParseRecentLinkPorts(std::string(text));
    if (names.size() > sky::kMaxRecentLinkPorts) __builtin_trap();
    (void)sky::ParseHostPort(text);
    return 0;
}
