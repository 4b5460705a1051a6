/*
 * Stateless conversions from telemetry values to display text; FormatGeneral does the rounding.
 */
#include "console/telemetry_text.h"

#include <array>

#include "base/number_format.h"

namespace sky::console {

std::string VersionText(const TFirmwareVersion& v) {
    return "Talvane Q ver " + std::to_string(v.major) + "." + std::to_string(v.minor) + " build " +
           std::to_string(v.build);
}

// The digit limit also hides binary rounding: 3 * 0.1 is 0.30000000000000004 and shows as 0.3.
std::string TenthsText(int64_t tenths, const char* suffix) {
    return FormatGeneral(static_cast<double>(tenths) * 0.1, 7) + suffix;
}

std::string CoordinateText(float degrees) { return FormatGeneral(degrees, 7); }

// The index in the table is the mode number, so the order is fixed: 5 is RETURN.
const char* NavigationModeName(uint8_t mode) {
    static constexpr std::array<const char*, 10> kNames = {
        "Manual", "Acro", "Stable",  "Alt hold", "Pos hold",
        "RETURN", "AUTO", "Thermal", "Takeoff",  "Land"};
    return mode < kNames.size() ? kNames[mode] : nullptr;
}

const char* GpsFixText(uint8_t fix) {
    if (fix == 0) return "No";
    if (fix == 255) return "No GPS";
    return "OK";
}

}  // namespace sky::console
