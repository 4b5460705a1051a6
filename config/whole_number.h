#pragma once
// Whole numbers typed into the configuration window's edit boxes and grid.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace sky::console {

// Optional blanks around an optional sign and decimal digits, within 32 bits.
std::optional<int32_t> ParseWholeNumber(std::string_view text);

// The message for an edit box that holds no whole number.
std::string NotWholeNumberText(std::string_view text);

}  // namespace sky::console
