#pragma once
// The saved map home: the position the map opens on and the link's home
// until the board reports its own. One definition of its keys and defaults
// for everyone who loads or saves it.

#include "link/telemetry.h"
#include "mission/lat_lon.h"
#include "store/settings_access.h"

namespace sky::console {

inline constexpr const char* kMapHomeLatKey = "Map_home_lat";
inline constexpr const char* kMapHomeLonKey = "Map_home_lon";
// The single-precision values nearest to 55.0228615 and 73.4278564.
inline constexpr float kDefaultMapHomeLat = 55.02286148f;
inline constexpr float kDefaultMapHomeLon = 73.42785645f;

// Loads both values (latitude first), writing the defaults when missing;
// widened to double as the map and the link use them.
TLatLon LoadMapHome(SettingsAccess& settings);
// Saves both values as single precision.
void SaveMapHome(SettingsAccess& settings, TLatLon home);
// The link's home becomes the map's saved home, until the board reports its own.
void UseMapHome(TTelemetry& telemetry, TLatLon home);

}  // namespace sky::console
