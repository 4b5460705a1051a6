#pragma once
// The voice pack image: a 548-byte header (format byte, entry count, project
// name, slot table) followed by the GSM frames of every filled slot, all
// numbers little-endian. Parsing never trusts the image: the header and every
// entry are checked against the layout and the bytes actually present, and a
// slot that fails is never played.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "voicebinder/voice_slots.h"

namespace sky::voice {

// Larger than any pack compiled from recordings within their size limit.
inline constexpr uint64_t kMaxVoicePackBytes = uint64_t{1} << 30;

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
    std::string problem;    // why the slot cannot be played; empty when it can
};

struct TVoicePackView {
    std::string name;  // the name field up to its first zero byte
    std::array<TVoiceSlotView, kVoiceEntryCount> entries{};
    bool table_complete = false;  // the image holds the whole 548-byte header
    // Defects of the image as a whole: a cut-short table, a wrong format byte
    // or entry count, data in the last entry.
    std::vector<std::string> header_problems;
};

// Reads and checks an image. Only what the compiler never writes and the board
// cannot play counts as a defect: slots in another order, gaps between them,
// bytes after the last one and the offsets of empty slots are accepted.
TVoicePackView ReadVoicePack(std::span<const uint8_t> image);

// The whole of a pack file: a regular file no larger than the board's voice
// pack area (a larger one is refused before it is read).
std::optional<std::vector<uint8_t>> ReadVoicePackFile(const std::string& path, std::string* error);

// Why slot k cannot be played, or empty when it can (empty slots can).
std::string VoiceSlotProblem(const TVoicePackView& view, int slot);

// Every defect the user should hear about: the header's, then each slot's
// (a cut-short table is named once, not once per missing entry).
std::vector<std::string> DescribeVoicePackProblems(const TVoicePackView& view);

// The frames of a slot, or an empty span when the slot is empty or has a
// problem.
std::span<const uint8_t> VoiceSlotFrames(std::span<const uint8_t> image,
                                         const TVoiceSlotView& slot);

}  // namespace sky::voice
