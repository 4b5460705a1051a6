/*
 * Moves the map home between the settings, which hold it in single precision, and the telemetry,
 * which takes it in double with home_from_board cleared so that it does not count as the board's
 * own.
 */
#include "mission/map_home_setting.h"

namespace sky::console {

TLatLon LoadMapHome(SettingsAccess& settings) {
    const float lat = settings.LoadFloat(kMapHomeLatKey, kDefaultMapHomeLat);
    const float lon = settings.LoadFloat(kMapHomeLonKey, kDefaultMapHomeLon);
    return {lat, lon};
}

void SaveMapHome(SettingsAccess& settings, TLatLon home) {
    settings.SaveFloat(kMapHomeLatKey, static_cast<float>(home.lat));
    settings.SaveFloat(kMapHomeLonKey, static_cast<float>(home.lon));
}

void UseMapHome(TTelemetry& telemetry, TLatLon home) {
    telemetry.home_lat = home.lat;
    telemetry.home_lon = home.lon;
    telemetry.home_from_board = false;
}

}  // namespace sky::console
