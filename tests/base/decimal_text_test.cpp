/*
 * Checks the number parsers with tables of text and expected result, where an empty optional
 * stands for refused input. Surrounding spaces and a leading plus are accepted by all three
 * parsers, while an exponent is accepted by the two decimal ones and refused for whole numbers.
 */
#include "base/decimal_text.h"

#include <gtest/gtest.h>

#include <optional>

namespace sky {
namespace {

TEST(DecimalText, ScalesExactly) {
    // Scaling has to work on the digits: 0.29 * 100 in doubles is just below 29 and would be cut
    // to 28. Digits beyond the wanted decimals are dropped toward zero, so 0.295 gives 29 and
    // -0.295 gives -29.
    const std::tuple<const char*, int, int64_t> cases[] = {
        {"0.29", 2, 29},
        {"0.57", 2, 57},
        {"1.5", 2, 150},
        {"0.01", 2, 1},
        {"-0.29", 2, -29},
        {" 12 ", 0, 12},
        {"+3", 2, 300},
        {"0.295", 2, 29},
        {"-0.295", 2, -29},
        {"1e2", 0, 100},
        {"2.5E-1", 2, 25},
        {".5", 1, 5},
        {"7.", 1, 70},
        {"0", 7, 0},
        {"55.7558123", 7, 557558123},
        {"-37.1234567", 7, -371234567},
        {"000123", 0, 123},
    };
    for (const auto& [text, decimals, want] : cases) {
        auto got = ParseScaledDecimal(text, decimals);
        ASSERT_TRUE(got.has_value()) << text;
        EXPECT_EQ(*got, want) << text;
    }
}

TEST(DecimalText, RejectsWhatIsNotANumber) {
    // The last two are well-formed numbers, refused because the scaled value does not fit in 64
    // bits.
    for (const char* text : {"", " ", "abc", "1,5", "1.2.3", "--1", "1e", "e5", "0x10", "1 2",
                             "99999999999999999999", "1e400"}) {
        EXPECT_FALSE(ParseScaledDecimal(text, 2).has_value()) << text;
    }
}

TEST(ParseDecimalText, TakesDecimalNumbersOnly) {
    struct Case {
        const char* text;
        std::optional<double> value;
    };
    // The C library's strtod takes "inf" and "nan", so a parser built on it must refuse them
    // itself.
    const Case cases[] = {
        {"1.5", 1.5}, {" -2 ", -2.0}, {"+3", 3.0}, {".5", 0.5}, {"1e3", 1000.0}, {"", {}},
        {"abc", {}},  {"1.5x", {}},   {"inf", {}}, {"nan", {}}, {"-", {}},       {"1,5", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(ParseDecimalText(c.text), c.value) << c.text;
}

TEST(ParseWholeNumber, TakesWholeNumbersWithin32Bits) {
    struct Case {
        const char* text;
        std::optional<int32_t> value;
    };
    const Case cases[] = {
        {"54", 54},
        {" -5 ", -5},
        {"+7", 7},
        {"0", 0},
        {"2147483647", 2147483647},
        {"-2147483648", -2147483647 - 1},
        {"2147483648", {}},
        {"", {}},
        {" ", {}},
        {"1.5", {}},
        {"1e2", {}},
        {"abc", {}},
        {"12x", {}},
        {"- 3", {}},
        {"0x10", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(ParseWholeNumber(c.text), c.value) << c.text;
    EXPECT_EQ(NotIntegerText("1.5"), "'1.5' is not a valid integer value");
}

}  // namespace
}  // namespace sky
