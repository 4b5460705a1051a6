#pragma once
// The voice pack image: a 548-byte header (format byte, entry count, project
// name, slot table) followed by the GSM frames of every filled slot, all
// numbers little-endian. Parsing never trusts the table: every entry is
// checked against the bytes actually present.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "voicebinder/voice_slots.h"

namespace sky::voice {

struct TVoiceSlotEntry {
    uint32_t offset = 0;
    uint32_t size = 0;
};

using VoiceSlotTable = std::array<TVoiceSlotEntry, kVoiceEntryCount>;

// Header + data; name holds at most 16 bytes (longer names are cut).
std::vector<uint8_t> BuildVoicePackImage(std::string_view name, const VoiceSlotTable& table,
                                         std::span<const uint8_t> data);

// One table entry as read from an image.
struct TVoiceSlotView {
    TVoiceSlotEntry entry;
    bool in_table = false;  // the entry's 8 bytes are inside the image
    bool inside = false;    // ...and its data lies inside the image
};

struct TVoicePackView {
    std::string name;  // the name field up to its first zero byte
    std::array<TVoiceSlotView, kVoiceEntryCount> entries{};
    bool table_complete = false;  // the image holds the whole 548-byte header
};

TVoicePackView ReadVoicePack(std::span<const uint8_t> image);

// Why slot k cannot be played, or empty when it can (empty slots can).
std::string VoiceSlotProblem(const TVoicePackView& view, int slot);

// Messages for every defect the user should hear about: a cut-short table and
// entries pointing outside the image.
std::vector<std::string> DescribeVoicePackProblems(const TVoicePackView& view);

// The whole frames of a slot, or an empty span when the slot is empty or
// unreadable.
std::span<const uint8_t> VoiceSlotFrames(std::span<const uint8_t> image,
                                         const TVoiceSlotView& slot);

}  // namespace sky::voice
