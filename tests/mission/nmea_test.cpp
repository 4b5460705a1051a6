/*
 * Checks the RMC sentence built from a position fix and a UTC time, and the checksum that closes
 * it. One test compares a whole sentence; the others cut out or search for the part they are
 * about. The fixes and times are constants, so the expected texts can be worked out by hand.
 */
#include "mission/nmea.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace sky::console {
namespace {

const TUtcTime kTime{2012, 3, 5, 12, 3, 4};

// The text must start with '$' and end with '*': size - 2 characters from index 1 leave out both,
// which is the span the checksum covers.
std::string WithChecksum(const std::string& text) {
    char check[4];
    std::snprintf(check, sizeof check, "%02X",
                  NmeaChecksum(std::string_view(text).substr(1, text.size() - 2)));
    return text + check;
}

TEST(Nmea, ExampleSentence) {
    // 36 km/h / 1.852 gives the 19.4 knots in the sentence; 1.372 minutes past 55 degrees gives
    // 5501.372.
    TNmeaFix fix{55 + 1.372 / 60, 73 + 25.671 / 60, true, 36, 90};
    EXPECT_EQ(
        BuildRmcSentence(fix, kTime),
        WithChecksum("$GPRMC,120304.00,A,5501.372,N,07325.671,E,19.4,90.0,050312,0.0,W,A,S*"));
}

TEST(Nmea, ChecksumIsTheXorBetweenDollarAndStar) {
    EXPECT_EQ(NmeaChecksum(""), 0);
    EXPECT_EQ(NmeaChecksum("GPRMC"), 'G' ^ 'P' ^ 'R' ^ 'M' ^ 'C');
    std::string s = BuildRmcSentence({}, kTime);
    ASSERT_EQ(s[s.size() - 3], '*');
    unsigned value = 0;
    std::sscanf(s.c_str() + s.size() - 2, "%2X", &value);
    uint8_t x = 0;
    for (size_t i = 1; i < s.size() - 3; ++i) x ^= static_cast<uint8_t>(s[i]);
    EXPECT_EQ(value, x);
    EXPECT_EQ(s.substr(s.size() - 2).find_first_of("abcdef"), std::string::npos);
}

TEST(Nmea, Fields) {
    struct Case {
        TNmeaFix fix;
        const char* position;  // from the status letter to the hemisphere of the longitude
    };
    const Case cases[] = {
        {{-33.5, 7.25, true}, "A,3330.000,S,00715.000,E,"},
        {{-0.5, -0.25, true}, "A,0030.000,S,00015.000,W,"},
        {{12.0, 123.5, false}, "V,1200.000,N,12330.000,E,"},
        {{-12.0, -179.99, true}, "A,1200.000,S,17959.400,W,"},
        // Minutes that round to 60.000 carry into the degrees.
        {{54.9999999, 9.99999999, true}, "A,5500.000,N,01000.000,E,"},
    };
    for (const auto& c : cases) {
        std::string s = BuildRmcSentence(c.fix, kTime);
        // "$GPRMC," takes 7 characters and "120304.00," 10, so the status letter is at index 17.
        EXPECT_EQ(s.substr(17, std::string(c.position).size()), c.position) << s;
    }
}

TEST(Nmea, SpeedCourseTimeAndDate) {
    // 359.96 rounds to 360.0 and is not wrapped to 0.0.
    TNmeaFix fix{0, 0, true, 0, 359.96};
    TUtcTime t{1999, 12, 31, 23, 59, 9};
    EXPECT_EQ(BuildRmcSentence(fix, t).substr(0, 18), "$GPRMC,235909.00,A");
    std::string s = BuildRmcSentence(fix, t);
    EXPECT_NE(s.find(",E,0.0,360.0,311299,0.0,W,A,S*"), std::string::npos) << s;
    TUtcTime y2k{2000, 1, 2, 0, 0, 0};
    EXPECT_NE(BuildRmcSentence(fix, y2k).find(",020100,"), std::string::npos);
}

}  // namespace
}  // namespace sky::console
