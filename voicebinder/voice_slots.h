#pragma once
// The fixed layout of a voice pack: 65 named phrase slots, a 66th table entry
// that is always empty, and the sizes of the header and the GSM frames.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace sky::voice {

inline constexpr int kVoiceSlotCount = 65;
inline constexpr int kVoiceEntryCount = 66;
inline constexpr size_t kVoiceNameBytes = 16;
inline constexpr size_t kVoiceTableOffset = 20;
inline constexpr size_t kVoiceHeaderSize = kVoiceTableOffset + kVoiceEntryCount * 8;  // 548
inline constexpr size_t kGsmFrameBytes = 33;
inline constexpr size_t kGsmFrameSamples = 160;
inline constexpr uint8_t kVoicePackFormat = 1;

// Slot k (0-based) is grid row k + 1 and table entry k.
std::string_view VoiceSlotName(int slot);

}  // namespace sky::voice
