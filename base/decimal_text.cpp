/*
 * Parses typed decimal text into scaled integers, doubles or 32-bit whole numbers, and words the
 * messages for text that does not parse. The scaled parser moves the decimal point within a string
 * of digits, so binary rounding never enters. The whole number parser checks the text's shape
 * first and then leaves the arithmetic to the scaled one. Each parser must use up the whole text,
 * apart from blanks at either end, or it returns nullopt.
 */
#include "base/decimal_text.h"

#include <cctype>
#include <charconv>
#include <limits>
#include <string>

namespace sky {

// Collects the digits, works out how far the point has to move, then pads or cuts the digit
// string. "-1.5e2" with two decimals gives digits "15" and a shift of 2 - 1 + 2 = 3, hence "15000"
// and -15000.
std::optional<int64_t> ParseScaledDecimal(std::string_view text, int decimals) {
    size_t i = 0, n = text.size();
    auto blank = [&](size_t k) {
        return k < n && std::isspace(static_cast<unsigned char>(text[k]));
    };
    while (blank(i)) ++i;
    bool negative = false;
    if (i < n && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';

    std::string digits;  // all mantissa digits, without the point
    int fraction_digits = 0;
    bool seen_point = false, any_digit = false;
    for (; i < n; ++i) {
        char c = text[i];
        if (c >= '0' && c <= '9') {
            any_digit = true;
            // Without leading zeros the string's length is the number's true size, which the
            // length limit below relies on. Zero itself leaves the string empty.
            if (!(digits.empty() && c == '0')) digits += c;  // drop leading zeros
            // Counts dropped zeros too: "0.05" keeps only "5" but has two fraction digits.
            if (seen_point) ++fraction_digits;
        } else if (c == '.' && !seen_point) {
            seen_point = true;
        } else {
            break;
        }
    }
    if (!any_digit) return std::nullopt;

    int exponent = 0;
    if (i < n && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        bool exp_negative = false;
        if (i < n && (text[i] == '+' || text[i] == '-')) exp_negative = text[i++] == '-';
        if (i >= n || !std::isdigit(static_cast<unsigned char>(text[i]))) return std::nullopt;
        for (; i < n && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
            exponent = exponent * 10 + (text[i] - '0');
            // Checked after each digit, so the exponent cannot overflow and the padding below
            // stays short.
            if (exponent > 100) return std::nullopt;
        }
        if (exp_negative) exponent = -exponent;
    }
    while (blank(i)) ++i;
    if (i != n) return std::nullopt;

    // value = digits x 10^(exponent - fraction_digits); scaled by 10^decimals.
    int shift = exponent - fraction_digits + decimals;
    if (shift < 0) {
        size_t drop = static_cast<size_t>(-shift);
        // Cutting digits truncates toward zero: "0.299" with two decimals has shift -1 and becomes
        // "29". When nothing remains, the result is 0.
        digits = drop >= digits.size() ? std::string() : digits.substr(0, digits.size() - drop);
    } else {
        // Zero stays empty, so "0e50" gives 0 instead of failing the length limit.
        if (!digits.empty()) digits.append(static_cast<size_t>(shift), '0');
    }
    // Any 18-digit number fits in int64_t, so the loop below cannot overflow.
    if (digits.size() > 18) return std::nullopt;
    int64_t value = 0;
    for (char c : digits) value = value * 10 + (c - '0');
    return negative ? -value : value;
}

std::optional<double> ParseDecimalText(const std::string& text) {
    size_t begin = 0, end = text.size();
    while (begin < end && std::isspace(static_cast<unsigned char>(text[begin]))) ++begin;
    while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1]))) --end;
    const bool minus = begin < end && text[begin] == '-';
    // The sign is removed here because from_chars accepts no leading plus. The check below then
    // refuses a second sign, as in "+-5".
    if (begin < end && (text[begin] == '+' || minus)) ++begin;
    // from_chars would also take "inf" and "nan", which are no decimal numbers.
    if (begin == end ||
        !(std::isdigit(static_cast<unsigned char>(text[begin])) || text[begin] == '.')) {
        return std::nullopt;
    }
    double v = 0;
    const auto [ptr, ec] = std::from_chars(text.data() + begin, text.data() + end, v);
    // The error code catches values out of range, such as "1e999"; the pointer test catches
    // trailing text, as in "1.5x".
    if (ec != std::errc() || ptr != text.data() + end) return std::nullopt;
    return minus ? -v : v;
}

std::string NotDecimalText(std::string_view text) {
    return "'" + std::string(text) + "' is not a valid floating point value";
}

std::optional<int32_t> ParseWholeNumber(std::string_view text) {
    size_t i = 0, n = text.size();
    while (i < n && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    const size_t start = i;
    if (i < n && (text[i] == '+' || text[i] == '-')) ++i;
    const size_t digits_start = i;
    while (i < n && std::isdigit(static_cast<unsigned char>(text[i]))) ++i;
    // The scan stops at a point or an exponent, so "5.0" and "1e3" fail here although the scaled
    // parser would take them.
    if (i == digits_start) return std::nullopt;
    const size_t end = i;
    while (i < n && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    if (i != n) return std::nullopt;
    const auto v = ParseScaledDecimal(text.substr(start, end - start), 0);
    // Compared in 64 bits before narrowing: "-2147483648" passes, "2147483648" does not.
    if (!v || *v < std::numeric_limits<int32_t>::min() ||
        *v > std::numeric_limits<int32_t>::max()) {
        return std::nullopt;
    }
    return static_cast<int32_t>(*v);
}

std::string NotIntegerText(std::string_view text) {
    return "'" + std::string(text) + "' is not a valid integer value";
}

}  // namespace sky
