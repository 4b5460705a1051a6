#pragma once
// The list file saved beside a pack: "Path", then one WAV path per slot row,
// CR LF line ends. Reading accepts LF as well and tolerates missing lines, but
// refuses a list that does not start with "Path": without that line every
// recording would move up one slot.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "voicebinder/voice_slots.h"

namespace sky::voice {

using VoiceSlotPaths = std::array<std::string, kVoiceSlotCount>;

// 66 lines of the longest paths the system allows fit many times over.
inline constexpr uint64_t kMaxVoiceListBytes = 1 << 20;

std::string FormatVoiceList(const VoiceSlotPaths& paths);

// Line 1 must be "Path"; line j + 1 is slot row j. Rows beyond the end of the
// text stay empty, rows beyond the last slot are ignored. On a defect returns
// nothing, with "line N: why" in *error.
std::optional<VoiceSlotPaths> ParseVoiceList(std::string_view text, std::string* error);

// Reads and parses a list file; errors name the file and the line.
std::optional<VoiceSlotPaths> ReadVoiceListFile(const std::string& path, std::string* error);

}  // namespace sky::voice
