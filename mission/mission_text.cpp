/*
 * Builds the texts of the mission window from items and figures, keeping no state. The same fields
 * p1 to p4 carry different units for different commands, so CommandText picks the conversion by
 * command. Line numbers count from 0 in the data and from 1 in the texts.
 */
#include "mission/mission_text.h"

#include <cmath>

#include "base/number_format.h"

namespace sky::console {
namespace {

using namespace mission;

// Positions are stored in ten-millionths of a degree: 473977000 stands for 47.3977.
std::string Degrees6(int32_t e7) { return FormatFixed8(e7 * 1e-7, 6); }
// Angles are stored in hundredths of a degree: 9050 stands for 90.5.
std::string Centidegrees(double v) { return FormatFixed8(v / 100, 2); }
std::string Int(int64_t v) { return std::to_string(v); }

std::string CommandText(const TMissionItem& m) {
    switch (m.command) {
        case kGotoNavpoint:
            return "goto navpoint " + Degrees6(m.p1) + "," + Degrees6(m.p2) + " at " + Int(m.p3) +
                   "m";
        case kGotoBaseBearing:
            return "goto " + Centidegrees(m.p1) + "deg," + Int(m.p2) + "m and " + Int(m.p3) +
                   "m up rel to base";
        case kGotoBaseOffset:
            return "goto " + Int(m.p1) + "mN," + Int(m.p2) + "mE and " + Int(m.p3) +
                   "m up rel to base";
        case kGotoCurrentBearing:
            return "goto " + Centidegrees(m.p1) + "deg," + Int(m.p2) + "m and " + Int(m.p3) +
                   "m up";
        case kGotoCurrentOffset:
            return "goto " + Int(m.p1) + "mN," + Int(m.p2) + "mE and " + Int(m.p3) + "m up";
        case kTakeoff:
            return "takeoff ";
        case kLand:
            return "land ";
        case kLandAt:
            // The heading uses all 16 bits of the signed p3, so it is read as unsigned: -30536 is
            // 35000, or 350 degrees. Without the cast, headings above 327.67 would show as
            // negative.
            return "land at " + Degrees6(m.p1) + "," + Degrees6(m.p2) + " HDG " +
                   Centidegrees(static_cast<uint16_t>(m.p3)) + "deg, bias " + Int(m.p4) + "m";
        case kDelay:
            // The delay is stored in tenths of a second: 25 is 2.5 s.
            return "delay " + FormatFixed8(m.p3 * 0.1, 1) + "s";
        case kRepeat:
            // The jump target gets the same + 1 as the listing, so jump_line 2 reads "#3", the
            // line shown as "3.".
            return "repeat from #" + Int(m.jump_line + 1) + " for " + Int(m.p3) + " times";
        case kEndReturnHome:
            return "==END== (return home)";
        case kEndRepeatMission:
            return "==END== (repeat mission)";
        default:
            // A command without a text leaves the line with just its number.
            return {};
    }
}

}  // namespace

std::string MissionLineText(size_t line, const TMissionItem& item) {
    return Int(static_cast<int64_t>(line) + 1) + ". " + CommandText(item);
}

std::string MissionSummaryText(uint32_t points, double distance_m) {
    // The half metre added and then cut off rounds to the nearest metre.
    return "Total points:" + Int(points) +
           " Distance:" + FormatFixedSig(std::trunc(distance_m + 0.5), 0, 10) + "m";
}

std::string HomeSourceText(bool from_board) {
    return from_board ? "Home: the board's" : "Home: the map's saved home (none from the board yet)";
}

std::string FromHomeText(const std::string& figure, bool from_board) {
    // An empty figure stays empty, so that the remark never stands alone.
    if (from_board || figure.empty()) return figure;
    return figure + " (from the map's saved home)";
}

std::string TooManyPointsText(uint32_t points) {
    return "There are over " + Int(points) +
           " points to go.\n Maybe you have an infinite loop in the mission.\n Only first 200 "
           "points will appear on the map.";
}

}  // namespace sky::console
