#pragma once
// One-shot commands for the board's voltage and current sensors (type 27,
// block 6, then a sub-command). The calibrations carry the value the user
// measured, as a single-precision float sent least significant byte first.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "config/config_packets.h"

namespace sky::console {

namespace sensor {
constexpr uint8_t kZeroCurrent = 5;
constexpr uint8_t kToggleCurrentDisplay = 12;
constexpr uint8_t kVbat1 = 21;
constexpr uint8_t kVbat2 = 22;
constexpr uint8_t kCurrent = 23;
constexpr uint8_t kResetAll = 25;
constexpr uint8_t kCurrentRange = 26;
}  // namespace sensor

// Items of the current sensor's range selector.
extern const std::vector<std::string> kCurrentRanges;

// [27, 6, which, float bytes] from the text of an edit box (a decimal number
// with a point); `which` is kVbat1, kVbat2 or kCurrent. nullopt when the
// text is not a number or beyond the float range.
std::optional<ConfigPacket> CalibrationPacket(uint8_t which, const std::string& text);

// [27, 6, 26, range index]; nullopt when no range is selected.
std::optional<ConfigPacket> CurrentRangePacket(int index);

}  // namespace sky::console
