#pragma once
// What the mission window's timer shows and copies on each tick.

#include <optional>
#include <string>

#include "mission/lat_lon.h"
#include "mission/mission_editor.h"

namespace sky::console {

// The mission window's status name ("Manual", "Acro", ...) of the modes 0..9;
// nullopt for others.
std::optional<std::string> MissionStatusModeName(uint8_t mode);

// "Copy to actions": the map centre as the editor fields of the command
// (navpoint and land-at: position; 1: bearing and distance from home;
// 2: metres north and east of home; other commands: nothing).
TEditorTexts CentreToEditorTexts(uint8_t command, TLatLon centre, TLatLon home);

}  // namespace sky::console
