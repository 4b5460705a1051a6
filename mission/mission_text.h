#pragma once
// The texts the mission list and its summary show.

#include <cstdint>
#include <string>

#include "mission/mission_item.h"

namespace sky::console {

// "3. goto 250mN,-40mE and 30m up rel to base": the 0-based line number i is shown as i + 1.
std::string MissionLineText(size_t line, const TMissionItem& item);

// "Total points:N Distance:Dm".
std::string MissionSummaryText(uint32_t points, double distance_m);

// The warning shown when the path has more points than the map draws.
std::string TooManyPointsText(uint32_t points);

// Where the home the window measures from came from: the board's home
// block, or the map's saved home while the board has not sent its own.
std::string HomeSourceText(bool from_board);
// A figure measured from home (distance, clearance), marked when that home
// is the map's saved one.
std::string FromHomeText(const std::string& figure, bool from_board);

}  // namespace sky::console
