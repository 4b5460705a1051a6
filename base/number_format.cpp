/*
 * Floating-point values pass through one decimal form: RoundSignificant lets std::to_chars do the
 * rounding and splits its text into digits and an exponent, and the writing code then only places
 * the sign, the point and the zeros. FormatGeneral and FormatA choose fixed or scientific notation
 * by that exponent. FormatFixedSig rounds the digits a second time, at the last decimal wanted,
 * and FormatByteSize builds on it. FormatGrouped works on the text of an integer instead.
 */
#include "base/number_format.h"

#include <charconv>
#include <cmath>
#include <cstring>

namespace sky {
namespace {

// A finite value rounded to a number of significant digits, as the decimal
// digits d1 d2 ... dk (no trailing zeros) and the exponent e of 0.d1d2... x 10^e.
struct Decimal {
    bool negative = false;
    char digits[24] = {};
    int count = 0;  // 0 means the value is zero
    // For 12.5 the digits are 125 and this is 2; for 0.00015 they are 15 and this is -3.
    int exponent = 0;
};

Decimal RoundSignificant(double value, int significant) {
    Decimal d;
    // Zero and non-finite values both come back with count 0, so callers test for NaN and infinity
    // first. Minus zero loses its sign here.
    if (value == 0.0 || !std::isfinite(value)) return d;
    d.negative = value < 0;
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, std::fabs(value), std::chars_format::scientific,
                             significant - 1);
    // buf holds "d.ddddde+XX" or "de+XX".
    const char* p = buf;
    for (; p < res.ptr && *p != 'e'; ++p) {
        if (*p != '.' && d.count < static_cast<int>(sizeof d.digits)) d.digits[d.count++] = *p;
    }
    int exp10 = 0;
    // from_chars accepts a minus sign but no plus, so the plus of "e+01" is stepped over.
    std::from_chars(p + 1 + (p[1] == '+'), res.ptr, exp10);
    // The text has one digit before the point and the stored form has none, hence one more:
    // 1.25e+01 gives 2.
    d.exponent = exp10 + 1;
    while (d.count > 0 && d.digits[d.count - 1] == '0') --d.count;
    return d;
}

// Needs at least one digit. The point falls before, after or inside the digits: 15 with exponent
// -3 gives 0.00015, 12 with 4 gives 1200, 125 with 2 gives 12.5.
int WriteFixedDigits(char* out, const Decimal& d) {
    char* o = out;
    if (d.negative) *o++ = '-';
    if (d.exponent <= 0) {
        *o++ = '0';
        *o++ = '.';
        for (int i = 0; i < -d.exponent; ++i) *o++ = '0';
        std::memcpy(o, d.digits, d.count);
        o += d.count;
    } else if (d.exponent >= d.count) {
        std::memcpy(o, d.digits, d.count);
        o += d.count;
        for (int i = d.count; i < d.exponent; ++i) *o++ = '0';
    } else {
        std::memcpy(o, d.digits, d.exponent);
        o += d.exponent;
        *o++ = '.';
        std::memcpy(o, d.digits + d.exponent, d.count - d.exponent);
        o += d.count - d.exponent;
    }
    return static_cast<int>(o - out);
}

int WriteScientific(char* out, const Decimal& d) {
    char* o = out;
    if (d.negative) *o++ = '-';
    *o++ = d.digits[0];
    if (d.count > 1) {
        *o++ = '.';
        std::memcpy(o, d.digits + 1, d.count - 1);
        o += d.count - 1;
    }
    *o++ = 'E';
    // One less, as a digit now stands before the point: 15 with exponent -4 gives 1.5E-5.
    o = std::to_chars(o, o + 8, d.exponent - 1).ptr;
    return static_cast<int>(o - out);
}

// Fixed notation for exponents in [min_exp, max_exp], scientific otherwise.
int FormatSignificantInto(char* out, double value, int digits, int min_exp, int max_exp) {
    if (std::isnan(value)) return static_cast<int>(std::strlen(std::strcpy(out, "NAN")));
    if (std::isinf(value)) {
        return static_cast<int>(std::strlen(std::strcpy(out, value < 0 ? "-INF" : "INF")));
    }
    // The notation is chosen after rounding, so a value can round across the limit: 9999999.9 at 7
    // digits becomes 1E7.
    Decimal d = RoundSignificant(value, digits);
    if (d.count == 0) {
        out[0] = '0';
        return 1;
    }
    if (d.exponent >= min_exp && d.exponent <= max_exp) return WriteFixedDigits(out, d);
    return WriteScientific(out, d);
}

}  // namespace

std::string FormatGeneral(double value, int digits) {
    char buf[64];
    int n = FormatSignificantInto(buf, value, digits, -4, digits);
    return std::string(buf, n);
}

// No terminating zero follows a number, so callers must go by the returned length.
int FormatAInto(char* out, double value) { return FormatSignificantInto(out, value, 7, -3, 7); }

std::string FormatA(double value) {
    char buf[64];
    return std::string(buf, FormatAInto(buf, value));
}

std::string FormatFixedSig(double value, int decimals, int significant) {
    if (!std::isfinite(value)) return FormatGeneral(value, significant);
    Decimal d = RoundSignificant(value, significant);
    // Keep the digits down to the last decimal wanted, rounding half up there.
    // keep <= 0 means the first digit lies at or beyond the rounding place.
    int keep = d.exponent + decimals;
    if (keep < d.count) {
        // With keep at 0 the first digit still decides: 0.05 to one decimal rounds up with no
        // digit left to raise, and the carry below makes it 0.1.
        bool up = keep >= 0 && d.digits[keep] >= '5';
        d.count = keep < 0 ? 0 : keep;
        if (up) {
            int i = d.count - 1;
            while (i >= 0 && d.digits[i] == '9') d.digits[i--] = '0';
            if (i >= 0) {
                ++d.digits[i];
            } else {
                // The carry ran past the first digit, so a 1 goes in front: 9.96 to one decimal
                // keeps 99, turns it to 00, then 100 with exponent 2, written 10.0.
                std::memmove(d.digits + 1, d.digits, d.count);
                d.digits[0] = '1';
                ++d.count;
                ++d.exponent;
            }
        }
    }
    // A value rounded away to nothing gets no minus sign: -0.04 to one decimal is 0.0.
    bool zero = true;
    for (int i = 0; i < d.count; ++i) zero = zero && d.digits[i] == '0';

    std::string out;
    if (d.negative && !zero) out += '-';
    if (d.exponent <= 0 || d.count == 0) {
        out += '0';
    } else {
        for (int i = 0; i < d.exponent; ++i) out += i < d.count ? d.digits[i] : '0';
    }
    if (decimals > 0) {
        out += '.';
        for (int i = 0; i < decimals; ++i) {
            int idx = d.exponent + i;  // digit index of this decimal place
            out += (d.count > 0 && idx >= 0 && idx < d.count) ? d.digits[idx] : '0';
        }
    }
    return out;
}

std::string FormatGrouped(int64_t value) {
    std::string digits = std::to_string(value);
    const int first = digits[0] == '-' ? 1 : 0;
    // Stopping at the first digit keeps a comma from following the minus sign: -123 stays as it
    // is, -50285 becomes -50,285.
    for (int at = static_cast<int>(digits.size()) - 3; at > first; at -= 3) digits.insert(at, ",");
    return digits;
}

std::string FormatByteSize(int64_t bytes) {
    if (bytes < 1000000) return FormatFixed(static_cast<double>(bytes) / 1e3, 1) + " kB";
    return FormatFixed(static_cast<double>(bytes) / 1e6, 1) + " MB";
}

}  // namespace sky
