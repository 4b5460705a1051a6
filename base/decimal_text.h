#pragma once
// Exact conversion of decimal text to scaled integers: "0.29" with two
// decimals gives 29, never 28 as a trip through binary floating point can.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace sky {

// Parses an optional sign, digits with an optional "." and an optional
// exponent ("1.5e2"), surrounded by optional blanks, and returns the value
// times 10^decimals truncated toward zero. nullopt when the text is not a
// number or the result does not fit in 64 bits.
std::optional<int64_t> ParseScaledDecimal(std::string_view text, int decimals);

// Decimal text as a number: blanks around an optional sign, digits with an
// optional point and exponent. nullopt for anything else ("inf" and "nan"
// included).
std::optional<double> ParseDecimalText(const std::string& text);

// The message for an edit box that holds no number.
std::string NotDecimalText(std::string_view text);

// A whole number: optional blanks and sign, digits, optional blanks, within
// 32 bits. nullopt for anything else.
std::optional<int32_t> ParseWholeNumber(std::string_view text);

// The message for an edit box that holds no whole number.
std::string NotIntegerText(std::string_view text);

}  // namespace sky
