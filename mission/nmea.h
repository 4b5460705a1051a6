#pragma once
// NMEA 0183 "$GPRMC" sentences from the vehicle's GPS fix.

#include <cstdint>
#include <string>
#include <string_view>

namespace sky::console {

// A moment in UTC, as RMC sentences carry it.
struct TUtcTime {
    int year = 2000;
    int month = 1;
    int day = 1;
    int hour = 0;
    int minute = 0;
    int second = 0;
};

struct TNmeaFix {
    double lat = 0;  // degrees, south negative
    double lon = 0;  // degrees, west negative
    bool valid = false;
    double speed_kmh = 0;
    double heading_deg = 0;  // sent as the course
};

// The sentence without its line end, checksum included.
std::string BuildRmcSentence(const TNmeaFix& fix, const TUtcTime& time);

// XOR of the characters between "$" and "*" (both excluded).
uint8_t NmeaChecksum(std::string_view body);

// The computer's clock now, in UTC.
TUtcTime CurrentUtcTime();

}  // namespace sky::console
