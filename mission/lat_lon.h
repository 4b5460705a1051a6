#pragma once
// Positions in degrees and the flat-earth constants the mission commands use.

#include <cmath>
#include <numbers>

namespace sky::console {

struct TLatLon {
    double lat = 0;
    double lon = 0;
    bool operator==(const TLatLon&) const = default;
};

namespace geo {

constexpr double kCentidegreesToRadians = 0.0001745329199;
constexpr double kDegreesPerMetre = 0.000009;
constexpr double kMetresPerDegree = 111111;

inline double CosDegrees(double degrees) { return std::cos(degrees * std::numbers::pi / 180); }

}  // namespace geo
}  // namespace sky::console
