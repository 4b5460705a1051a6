// Arbitrary bytes as a mission file, then the decoded mission walked and
// listed as the window would, and the same bytes as link item messages.
#include <cstddef>
#include <cstdint>
#include <span>

#include "link/capture_port.h"
#include "mission/mission_file.h"
#include "mission/mission_list.h"
#include "mission/mission_text.h"
#include "mission/mission_transfer.h"
#include "mission/mission_walk.h"

// A few thousand steps reach every kind of line and loop; the product's
// million-step limit would spend most of the fuzzing time in endless loops.
constexpr uint32_t kWalkSteps = 4096;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::span<const uint8_t> bytes(data, size);
    sky::console::TMissionFileContents contents = sky::console::DecodeMissionFile(bytes);
    sky::console::TMissionList list;
    list.Assign(contents.lines);
    size_t text_size = 0;
    for (size_t i = 0; i < list.count; ++i)
        text_size += sky::console::MissionLineText(i, list.items[i]).size();
    sky::console::TMissionPath path =
        sky::console::ExpandPath(list.Lines(), {55.0, 73.0}, kWalkSteps);
    sky::console::CheckAltitude(list.Lines(), kWalkSteps);
    if (path.points.size() > sky::console::mission::kMaxLines || text_size == 0) __builtin_trap();

    sky::CapturePort port;
    sky::TLinkStats stats;
    sky::TPacketBuilder builder(stats, &port);
    uint64_t now = 0;
    sky::console::TMissionTransfer transfer(builder, [&now] { return now; });
    // Items arrive while idle, during a read and during a write's check.
    for (size_t at = 0; at < size; at += 15) {
        if (at == 15 * 4) transfer.StartRead(list);
        if (at == 15 * 8) transfer.StartWrite(list.Lines());
        now += 400;
        transfer.Tick();
        transfer.OnMissionItem(bytes.subspan(at, std::min<size_t>(15, size - at)), list);
        if (list.count == 0 || list.count > sky::console::mission::kMaxLines) __builtin_trap();
    }
    return 0;
}
