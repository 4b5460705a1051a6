/*
 * Pins the exact text of the number formatters with tables of value, precision and expected
 * string. The general forms drop trailing zeros and change to an exponent for very large or small
 * values, while the fixed forms keep their number of decimals.
 */
#include "base/number_format.h"

#include <gtest/gtest.h>

#include <string>

namespace sky {
namespace {

struct GeneralCase {
    double value;
    int digits;
    const char* text;
};

TEST(NumberFormat, GeneralShortestWithSignificantDigits) {
    // The digit count decides when large values change form: 1234567 fits in seven digits and
    // stays plain, 123456789 does not and becomes 1.234568E8. Rounding comes before trailing zeros
    // are dropped, so 0.9999 with three digits is "1".
    const GeneralCase cases[] = {
        {12.0, 7, "12"},
        {12.5, 7, "12.5"},
        {0.0, 7, "0"},
        {-3.2, 7, "-3.2"},
        {359.9f, 7, "359.9"},  // a single-precision heading
        {1.5, 15, "1.5"},
        {static_cast<double>(0.1f), 15, "0.100000001490116"},
        {3.14159265, 7, "3.141593"},
        {-0.5, 7, "-0.5"},
        {1.234, 6, "1.234"},
        {1000.0 * 0.001, 6, "1"},
        {0.00001, 7, "0.00001"},
        {0.000001, 7, "1E-6"},
        {0.0001, 7, "0.0001"},
        {123456789.0, 7, "1.234568E8"},
        {1234567.0, 7, "1234567"},
        {0.999, 3, "0.999"},
        {0.9999, 3, "1"},
        {-1200.0 / 1200.0, 3, "-1"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FormatGeneral(c.value, c.digits), c.text) << c.value << " / " << c.digits;
    }
}

TEST(NumberFormat, FormatAFixedOrScientific) {
    // Small values change to an exponent earlier than in FormatGeneral: 0.00005 is already "5E-5"
    // here, while 0.00001 stays plain there.
    const std::pair<double, const char*> cases[] = {
        {0.0, "0"},
        {0.3, "0.3"},
        {-3.2, "-3.2"},
        {55.7558123, "55.75581"},
        {0.00005, "5E-5"},
        {0.0001, "0.0001"},
        {9999999.0, "9999999"},
        {10000000.0, "1E7"},
        {12345678.0, "1.234568E7"},
        {-0.000012345, "-1.2345E-5"},
        {1.0, "1"},
        {static_cast<long double>(12) * static_cast<long double>(0.1f), "1.2"},
    };
    for (const auto& [value, text] : cases) EXPECT_EQ(FormatA(value), text) << value;
}

TEST(NumberFormat, FixedAfterRoundingToEightDigits) {
    // Two steps: 100.1234567 is first rounded to eight significant digits, 100.12346, and then
    // padded to six decimals. 1.25 is an exact tie in binary and goes up, where printf would give
    // 1.2. A negative value that rounds to zero loses its sign.
    const std::tuple<double, int, const char*> cases[] = {
        {55.75581234, 6, "55.755812"},
        {100.1234567, 6, "100.123460"},  // the sixth decimal of a large longitude is 0
        {-37.5, 6, "-37.500000"},
        {0.0, 6, "0.000000"},
        {1.25, 1, "1.3"},  // half rounds up
        {99.96, 1, "100.0"},
        {0.004, 2, "0.00"},
        {0.005, 2, "0.01"},
        {-0.004, 2, "0.00"},
        {123.0, 0, "123"},
    };
    for (const auto& [value, decimals, text] : cases) {
        EXPECT_EQ(FormatFixed8(value, decimals), text) << value << " / " << decimals;
    }
}

TEST(NumberFormat, FixedDecimals) {
    const std::tuple<double, int, const char*> cases[] = {
        {36 * 0.54, 1, "19.4"},
        {90.0, 1, "90.0"},
        {1.372, 3, "1.372"},
        {0.05, 1, "0.1"},
        {25.6705, 3, "25.671"},
        {0.0, 1, "0.0"},
    };
    for (const auto& [value, decimals, text] : cases) {
        EXPECT_EQ(FormatFixed(value, decimals), text) << value << " / " << decimals;
    }
}

}  // namespace
}  // namespace sky

// Stands outside the namespace, hence the qualified names. Byte sizes count in thousands, not
// 1024s: 15300 is 15.3 kB, and 40 bytes round to 0.0 kB.
TEST(NumberFormat, GroupedAndByteSizes) {
    EXPECT_EQ(sky::FormatGrouped(50285), "50,285");
    EXPECT_EQ(sky::FormatGrouped(-1234567), "-1,234,567");
    EXPECT_EQ(sky::FormatGrouped(999), "999");
    EXPECT_EQ(sky::FormatByteSize(15300), "15.3 kB");
    EXPECT_EQ(sky::FormatByteSize(40), "0.0 kB");
    EXPECT_EQ(sky::FormatByteSize(2400000), "2.4 MB");
}
