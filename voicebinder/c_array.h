#pragma once
// The voice pack as a C array for building it into firmware: 21 bytes a line,
// upper-case hex, CR LF line ends.

#include <cstdint>
#include <span>
#include <string>

namespace sky::voice {

std::string FormatVoicePackArray(std::span<const uint8_t> image);

}  // namespace sky::voice
