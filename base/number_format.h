#pragma once
// The number formats the station shows and writes. All use "." as the decimal
// separator regardless of the locale.

#include <cstdint>
#include <string>

namespace sky {

// Shortest form with at most `digits` significant digits, no trailing zeros
// (12.0 gives "12", 12.5 gives "12.5"). Scientific notation ("1.5E-5",
// "1E20") when the value is below 0.00001 or needs more than `digits`
// digits before the point.
std::string FormatGeneral(double value, int digits);

// Rounded to `significant` digits first, then written in plain decimal
// notation with exactly `decimals` digits after the point.
std::string FormatFixedSig(double value, int decimals, int significant);

// Fixed with n decimals after rounding to 8 significant digits (mission
// coordinates: a longitude of 100 degrees or more shows 0 as its sixth decimal).
inline std::string FormatFixed8(double value, int decimals) {
    return FormatFixedSig(value, decimals, 8);
}

// Fixed with n decimals (the value taken to 15 significant digits first, the
// precision of a double, so that 0.05 rounds up as a user expects).
inline std::string FormatFixed(double value, int decimals) {
    return FormatFixedSig(value, decimals, 15);
}

// The log converter's number format: 7 significant digits; fixed notation
// when the magnitude is at least 0.0001 and below 10 000 000, otherwise
// scientific ("5E-5", "1.234568E10").
std::string FormatA(double value);

// Writes FormatA into `out` (at least 32 bytes) and returns the length; the
// converter's hot path uses this to avoid building strings.
int FormatAInto(char* out, double value);

// Thousands grouped with commas: 50,285.
std::string FormatGrouped(int64_t value);

// A size of bytes as the station shows it (1 kB = 1000 bytes): "15.3 kB"
// below a megabyte, "2.4 MB" from there, so a small size never reads 0.0.
std::string FormatByteSize(int64_t bytes);

}  // namespace sky
