/*
 * Turns a position fix and a UTC moment into one $GPRMC sentence. The fields are appended in order
 * to a single string, and the checksum is computed last because it covers the finished text
 * between the dollar sign and the star. The time is passed in, so the same fix and moment give the
 * same sentence.
 */
#include "mission/nmea.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>

#include "base/number_format.h"

namespace sky::console {
namespace {

std::string TwoDigits(int v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d", v);
    return buf;
}

// Degrees padded to the field width, then minutes "mm.mmm". Minutes that
// round to 60.000 carry into the degrees: 60 minutes is not a position.
std::string Coordinate(double value, int degree_digits) {
    // Truncating goes toward zero and the absolute values drop the sign, which the caller
    // expresses as a hemisphere letter: -33.5 leaves 33 degrees and 30 minutes.
    double whole = std::trunc(value);
    double minutes = std::fabs((value - whole) * 60);
    long degrees = static_cast<long>(std::fabs(whole));
    std::string minutes_text = FormatFixedSig(minutes, 3, 7);
    if (minutes_text == "60.000") {
        ++degrees;
        minutes_text = "0.000";
    }
    char buf[32];
    std::snprintf(buf, sizeof buf, "%0*ld", degree_digits, degrees);
    std::string out = buf;
    if (minutes_text.size() < 6) out += '0';  // one digit before the point
    return out + minutes_text;
}

}  // namespace

uint8_t NmeaChecksum(std::string_view body) {
    uint8_t sum = 0;
    for (char c : body) sum ^= static_cast<uint8_t>(c);
    return sum;
}

std::string BuildRmcSentence(const TNmeaFix& fix, const TUtcTime& t) {
    std::string s = "$GPRMC,";
    s += TwoDigits(t.hour) + TwoDigits(t.minute) + TwoDigits(t.second) + ".00,";
    s += fix.valid ? "A," : "V,";
    s += Coordinate(fix.lat, 2) + (fix.lat < 0 ? ",S," : ",N,");
    s += Coordinate(fix.lon, 3) + (fix.lon < 0 ? ",W," : ",E,");
    // RMC carries speed in knots: 100 km/h is sent as 54.0.
    s += FormatFixed(fix.speed_kmh * 0.54, 1) + ",";
    s += FormatFixed(fix.heading_deg, 1) + ",";
    s += TwoDigits(t.day) + TwoDigits(t.month) + TwoDigits(t.year % 100) + ",";
    s += "0.0,W,A,S*";
    char check[4];
    // Starting at 1 with a length of size - 2 leaves out both the leading "$" and the closing "*".
    std::snprintf(check, sizeof check, "%02X",
                  NmeaChecksum(std::string_view(s).substr(1, s.size() - 2)));
    return s + check;
}

TUtcTime CurrentUtcTime() {
    std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm utc{};
    gmtime_r(&now, &utc);
    // The C calendar counts years from 1900 and months from 0.
    return {utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec};
}

}  // namespace sky::console
