/*
 * Turns a mode number into its name and a map position into editor texts, keeping no state. The
 * position is first measured in metres north and east of home; the command then decides which
 * figures fill the first two fields.
 */
#include "mission/mission_status.h"

#include <array>
#include <cmath>
#include <cstdint>

#include "base/number_format.h"

namespace sky::console {

std::optional<std::string> MissionStatusModeName(uint8_t mode) {
    static const std::array<const char*, 10> names = {"Manual",  "Acro",   "Stabilize", "A.Hold",
                                                      "P.Hold",  "RETURN", "AUTO",      "Thermal",
                                                      "Takeoff", "Land"};
    if (mode >= names.size()) return std::nullopt;
    return names[mode];
}

TEditorTexts CentreToEditorTexts(uint8_t command, TLatLon centre, TLatLon home) {
    // An exact zero becomes a tenth of a millimetre, which whole() still cuts to 0. A centre right
    // on home therefore gives a bearing of 45 degrees.
    auto nonzero = [](float v) { return v == 0.0f ? 0.0001f : v; };
    float north = nonzero(static_cast<float>((centre.lat - home.lat) * geo::kMetresPerDegree));
    float east = nonzero(static_cast<float>(std::fabs(geo::CosDegrees(centre.lat)) *
                                            (centre.lon - home.lon) * geo::kMetresPerDegree));
    // The cast cuts towards zero: -40.9 becomes "-40".
    auto whole = [](double v) { return std::to_string(static_cast<int64_t>(v)); };
    TEditorTexts t;
    switch (command) {
        case mission::kGotoNavpoint:
        case mission::kLandAt:
            t[0] = FormatFixed8(centre.lat, 6);
            t[1] = FormatFixed8(centre.lon, 6);
            break;
        case mission::kGotoBaseBearing: {
            // With east as the first argument the angle runs clockwise from north. West comes out
            // negative, so due west, -90, is turned to 270.
            double bearing = std::atan2(east, north) * 57.29577;
            while (bearing < 0) bearing += 360;
            t[0] = FormatFixed8(bearing, 2);
            t[1] = whole(std::sqrt(double{north} * north + double{east} * east));
            break;
        }
        case mission::kGotoBaseOffset:
            t[0] = whole(north);
            t[1] = whole(east);
            break;
        default:
            break;
    }
    return t;
}

}  // namespace sky::console
