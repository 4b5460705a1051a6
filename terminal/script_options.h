#pragma once
// The script's start options: one byte stored in front of the script in the
// board's flash, set from the codepad's "OPTION" menu.

#include <cstdint>

namespace sky::console::script_option {

constexpr uint8_t kAutoLoad = 0x01;
constexpr uint8_t kAutoRun = 0x02;  // runs what AutoLoad loaded, so it needs it
constexpr uint8_t kNonBreak = 0x04;
constexpr uint8_t kAlwaysSet = 0x08;  // keeps the byte from ever being zero
constexpr uint8_t kInitial = kAlwaysSet;

// Clearing AutoLoad clears AutoRun too.
constexpr uint8_t ToggleAutoLoad(uint8_t flags) {
    return flags & kAutoLoad ? flags & ~(kAutoLoad | kAutoRun) : flags | kAutoLoad;
}
// Setting AutoRun sets AutoLoad too.
constexpr uint8_t ToggleAutoRun(uint8_t flags) {
    return flags & kAutoRun ? flags & ~kAutoRun : flags | kAutoLoad | kAutoRun;
}
constexpr uint8_t ToggleNonBreak(uint8_t flags) { return flags ^ kNonBreak; }
// Bit 3 set, bits 4 to 7 clear.
constexpr uint8_t Normalised(uint8_t flags) { return (flags | kAlwaysSet) & 0x0F; }

}  // namespace sky::console::script_option
