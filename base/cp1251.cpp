/*
 * Converts between code page 1251 bytes and Unicode, one byte for one UTF-16 unit. Both readers
 * take each character from the same byte lookup and differ only in how they store it. The writer
 * goes the opposite way, searching the same table for the characters that have no direct formula,
 * so a change to the table affects both directions.
 */
#include "base/cp1251.h"

#include <algorithm>
#include <iterator>

namespace sky {
namespace {

// Code page 1251 from 0x80 to 0xBF; 0xC0..0xFF are U+0410..U+044F in order.
constexpr char16_t kCp1251High[64] = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, 0x20AC, 0x2030, 0x0409,
    0x2039, 0x040A, 0x040C, 0x040B, 0x040F, 0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0xFFFD, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F, 0x00A0,
    0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7, 0x0401, 0x00A9, 0x0404, 0x00AB,
    0x00AC, 0x00AD, 0x00AE, 0x0407, 0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6,
    0x00B7, 0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457};

// Needs no surrogate handling, because the lookup yields none. U+0416 becomes D0 96, and U+20AC
// takes the three-byte branch and becomes E2 82 AC.
void AppendUtf8(std::string& out, char16_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

char16_t Cp1251Char(uint8_t b) {
    if (b < 0x80) return b;
    if (b < 0xC0) return kCp1251High[b - 0x80];
    // Byte 0xC6, for example, is 0x0410 + 6 = U+0416.
    return static_cast<char16_t>(0x0410 + (b - 0xC0));
}

}  // namespace

std::string Cp1251ToUtf8(std::span<const uint8_t> bytes) {
    std::string out;
    // Only a starting size: a byte above 0x7F grows to two or three bytes.
    out.reserve(bytes.size());
    for (uint8_t b : bytes) AppendUtf8(out, Cp1251Char(b));
    return out;
}

std::u16string Cp1251ToUtf16(std::span<const uint8_t> bytes) {
    std::u16string out;
    out.reserve(bytes.size());
    for (uint8_t b : bytes) out += Cp1251Char(b);
    return out;
}

std::vector<uint8_t> Utf16ToCp1251(std::u16string_view text, size_t* unmapped) {
    std::vector<uint8_t> out;
    out.reserve(text.size());
    size_t missing = 0;
    // Goes by UTF-16 units, so a character stored as a surrogate pair gives two question marks and
    // counts twice.
    for (char16_t c : text) {
        if (c < 0x80) {
            out.push_back(static_cast<uint8_t>(c));
        } else if (c >= 0x0410 && c <= 0x044F) {
            out.push_back(static_cast<uint8_t>(0xC0 + (c - 0x0410)));
        } else {
            const auto* at = std::find(std::begin(kCp1251High), std::end(kCp1251High), c);
            // U+FFFD stands for the unassigned byte only when reading.
            if (at != std::end(kCp1251High) && c != 0xFFFD) {
                // The table index is the byte's offset from 0x80: U+20AC stands at index 8 and
                // becomes 0x88.
                out.push_back(static_cast<uint8_t>(0x80 + (at - std::begin(kCp1251High))));
            } else {
                out.push_back('?');
                ++missing;
            }
        }
    }
    // Overwrites the caller's count instead of adding to it; null means that the count is not
    // wanted.
    if (unmapped != nullptr) *unmapped = missing;
    return out;
}

}  // namespace sky
