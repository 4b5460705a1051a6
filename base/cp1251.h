#pragma once
// Text from the board is in the Cyrillic Windows code page (1251); the
// windows show UTF-8.

#include <cstdint>
#include <span>
#include <string>

namespace sky {

// Every byte becomes its character; the one unassigned byte (0x98) becomes U+FFFD.
std::string Cp1251ToUtf8(std::span<const uint8_t> bytes);

}  // namespace sky
