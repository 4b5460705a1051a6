/*
 * Parses typed text by hand in one pass: blanks, sign, digits, blanks, then the end of the text.
 * Anything left over makes it fail.
 */
#include "config/whole_number.h"

#include <cctype>
#include <limits>

namespace sky::console {
namespace {

// The cast matters because isspace is undefined for negative char values.
bool IsBlank(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::optional<int32_t> ParseWholeNumber(std::string_view text) {
    size_t i = 0;
    const size_t n = text.size();
    while (i < n && IsBlank(text[i])) ++i;
    bool negative = false;
    if (i < n && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    const size_t digits = i;
    int64_t value = 0;
    for (; i < n && IsDigit(text[i]); ++i) {
        value = value * 10 + (text[i] - '0');
        // Allows 2147483648 for now, since -2147483648 is valid; the check after the sign rejects
        // the positive one. Stopping here also keeps long input from overflowing value.
        if (value > int64_t{std::numeric_limits<int32_t>::max()} + 1) return std::nullopt;
    }
    // Catches empty text, a lone sign and "- 5".
    if (i == digits) return std::nullopt;
    while (i < n && IsBlank(text[i])) ++i;
    if (i != n) return std::nullopt;
    if (negative) value = -value;
    if (value > std::numeric_limits<int32_t>::max()) return std::nullopt;
    return static_cast<int32_t>(value);
}

std::string NotWholeNumberText(std::string_view text) {
    return "'" + std::string(text) + "' is not a valid integer value";
}

}  // namespace sky::console
