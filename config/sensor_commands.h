#pragma once
// One-shot commands for the board's voltage and current sensors (type 27,
// block 6, then a sub-command). The calibrations carry the value the user
// measured, as a single-precision float sent least significant byte first.

#include <array>
#include <cstdint>
#include <optional>
#include <string>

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

using TCalibrationPacket = std::array<uint8_t, 7>;

// [27, 6, which, float bytes]; `which` is kVbat1, kVbat2 or kCurrent.
TCalibrationPacket CalibrationPacket(uint8_t which, float measured);
// As above from the text of an edit box (a decimal number with a point);
// nullopt when the text is not a number or beyond the float range.
std::optional<TCalibrationPacket> CalibrationPacket(uint8_t which, const std::string& text);

// [27, 6, 26, range index]; nullopt when no range is selected.
std::optional<std::array<uint8_t, 4>> CurrentRangePacket(int index);

}  // namespace sky::console
