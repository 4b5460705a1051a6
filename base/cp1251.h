#pragma once
// Text from the board is in the Cyrillic Windows code page (1251); the
// windows show UTF-8.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace sky {

// Every byte becomes its character; the one unassigned byte (0x98) becomes U+FFFD.
std::string Cp1251ToUtf8(std::span<const uint8_t> bytes);
std::u16string Cp1251ToUtf16(std::span<const uint8_t> bytes);

// Text for the board: each character as its code page byte. A character the
// code page lacks becomes '?' and is counted in *unmapped.
std::vector<uint8_t> Utf16ToCp1251(std::u16string_view text, size_t* unmapped);

}  // namespace sky
