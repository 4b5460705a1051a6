#pragma once
// How the main window shows telemetry values: "." as decimal separator,
// general format with at most 7 significant digits, no trailing zeros.

#include <cstdint>
#include <string>

#include "link/telemetry.h"

namespace sky::console {

// "Talvane Q ver 2.0 build 6100".
std::string VersionText(const TFirmwareVersion& v);
// A value in tenths (angles, altitude, volts, amperes) in units, plus a suffix:
// 126 with "V" gives "12.6V", 120 gives "12V".
std::string TenthsText(int64_t tenths, const char* suffix = "");
// Degrees of a GPS coordinate.
std::string CoordinateText(float degrees);
// The navigation group's name of a flight mode 0..9; nullptr for any other number (the shown name stays).
const char* NavigationModeName(uint8_t mode);
// "No" without a fix, "No GPS" without a receiver, else "OK".
const char* GpsFixText(uint8_t fix);

}  // namespace sky::console
