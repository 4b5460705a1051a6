#pragma once
// The list file saved beside a pack: "Path", then one WAV path per slot row,
// CR LF line ends. Reading accepts LF as well and tolerates missing lines.

#include <array>
#include <string>
#include <string_view>

#include "voicebinder/voice_slots.h"

namespace sky::voice {

using VoiceSlotPaths = std::array<std::string, kVoiceSlotCount>;

std::string FormatVoiceList(const VoiceSlotPaths& paths);

// Line 1 is the column header and is skipped; line j + 1 is slot row j. Rows
// beyond the end of the text stay empty.
VoiceSlotPaths ParseVoiceList(std::string_view text);

}  // namespace sky::voice
