// Arbitrary bytes as datagrams to the simulator bridge, with and without the
// simulation enabled: whatever arrives, the reply is one line of seven
// fields and the board gets whole frames.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>

#include "console/sim_bridge.h"
#include "link/capture_port.h"
#include "link/link.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::span<const uint8_t> bytes(data, size);
    sky::TLink link;
    sky::CapturePort port;
    link.builder.SetPort(&port);
    link.flags.connected = true;
    link.telemetry.M = {size > 0 ? data[0] * 20 - 2550 : 0, -1300, 1300, 7};
    sky::console::TSimBridge bridge;
    for (bool enabled : {true, false, true}) {
        const sky::console::TSimOutcome outcome =
            bridge.OnDatagram(bytes, enabled, link, link.builder);
        if (outcome.reply) {
            const std::string& line = *outcome.reply;
            if (line.empty() || line.back() != '\n' ||
                std::count(line.begin(), line.end(), ';') != 7 || !enabled) {
                __builtin_trap();
            }
        }
        if (outcome.board_sent && outcome.kind != sky::console::SimDatagram::flight_data) {
            __builtin_trap();
        }
    }
    // What went to the board reads back as whole, good frames.
    const uint32_t sent = link.stats.packets_sent;
    sky::TLink board_side;
    board_side.Feed(port.bytes);
    if (board_side.stats.good_frames != sent || board_side.stats.bad_frames != 0) __builtin_trap();
    bridge.TakeLinkStatus();
    return 0;
}
