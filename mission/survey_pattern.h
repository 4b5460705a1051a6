#pragma once
// Survey patterns: a polygon of 3 to 50 corners becomes back-and-forth lines
// ("lawnmower") at a chosen spacing and direction, flown as goto-navpoint
// mission lines. The polygon is flattened around its centre, so it may lie
// across the 180 degree line. Lines that leave a concave polygon and come
// back are split into pieces; the pieces that follow each other from line to
// line form cells, each flown back and forth on its own, the next cell being
// the one that starts nearest to where the last one ended. The lines are
// spread evenly, at most 99.5 % of the spacing apart, and every point of
// the polygon lies within half of that of a flown line; each line runs
// on past the polygon by the turn margin, or as far as covering needs where
// it meets a slanting edge (half a spacing off the polygon at most).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "mission/lat_lon.h"
#include "mission/mission_item.h"
#include "mission/mission_list.h"

namespace sky::console {

namespace survey {
constexpr size_t kMinCorners = 3;
constexpr size_t kMaxCorners = 50;
constexpr double kMaxLatitude = 85;     // the flat projection fails near the poles
constexpr double kMaxExtentM = 50'000;  // wider areas would bend too far from flat
constexpr double kMinSpacingM = 1;
constexpr double kMaxSpacingM = 10'000;
constexpr double kMaxMarginM = 1'000;
constexpr int32_t kMinAltitudeM = 1;
constexpr int32_t kMaxAltitudeM = 10'000;
}  // namespace survey

// Which corner of the pattern the first line starts at.
enum class TSurveyStart : uint8_t { kNorthWest, kNorthEast, kSouthWest, kSouthEast };

struct TSurveyOptions {
    double spacing_m = 30;  // the most the lines lie apart
    // Line direction, degrees clockwise from north; nullopt: along the longest edge.
    std::optional<double> angle_deg = std::nullopt;
    int32_t altitude_m = 50;  // above home
    double margin_m = 10;     // how far each line runs on past the polygon to turn
    TSurveyStart start = TSurveyStart::kNorthWest;
};

enum class TSurveyLeg : uint8_t {
    kSurvey,      // along a line, over the area
    kTurn,        // from one line to the next, outside the area within the margin
    kConnection,  // from the end of one cell of lines to the start of the next
};

struct TSurveyPattern {
    std::vector<TLatLon> points;  // the goto points in flying order
    // legs[i] runs from points[i] to points[i + 1].
    std::vector<TSurveyLeg> legs;
    size_t line_count = 0;   // passes across the area
    size_t piece_count = 0;  // line pieces (more than lines in a concave area)
    size_t cell_count = 0;
    double distance_m = 0;  // from the first point to the last
    double angle_deg = 0;   // the direction used, 0 <= angle < 180
};

// Corners in order; refuses fewer than 3 or more than 50, corners beyond
// +-85 degrees latitude, repeated corners, crossing edges, no area, and
// areas wider than 50 km. Returns the message, or nullopt when usable.
std::optional<std::string> CheckSurveyPolygon(std::span<const TLatLon> corners);
// The options' own limits (spacing, altitude, margin, angle).
std::optional<std::string> CheckSurveyOptions(const TSurveyOptions& options);

// The pattern, or the message saying why there is none.
std::variant<TSurveyPattern, std::string> MakeSurvey(std::span<const TLatLon> corners,
                                                     const TSurveyOptions& options);

// The pattern as goto-navpoint lines at the chosen altitude (no end marker).
std::vector<TMissionItem> SurveyMissionLines(const TSurveyPattern& pattern, int32_t altitude_m);

// Whether the pattern's lines fit the room left in the mission, and if not,
// the narrowest whole-metre spacing wider than the chosen one that fits
// (found by halving, as the line count falls as the spacing widens).
struct TSurveyFit {
    size_t needed = 0;     // mission lines the pattern needs
    size_t available = 0;  // mission lines left for it
    std::optional<double> wider_spacing_m;
    std::optional<size_t> wider_needed;
    bool fits() const { return needed <= available; }
};

// available: the lines free for the pattern (200 minus the lines kept).
TSurveyFit FitSurvey(std::span<const TLatLon> corners, const TSurveyOptions& options,
                     const TSurveyPattern& pattern, size_t available);
// "The pattern needs 236 mission lines, 180 are free. A spacing of 14 m
// fits (176 lines)." or the same saying that no spacing fits.
std::string SurveyFitText(const TSurveyFit& fit);

// "24 lines, 3.42 km, about 5 min 12 s at 54 km/h" (no time without a speed).
std::string SurveySummaryText(const TSurveyPattern& pattern, std::optional<double> speed_kmh);

enum class TSurveyPlacement { kInsertAtSelected, kReplaceMission };
// The lines free for a pattern placed into the list.
size_t SurveyRoom(const TMissionList& list, TSurveyPlacement placement);
// Inserts the lines at the selected line (the rest moves down) or replaces
// the mission with them and an end marker. Full, with the list unchanged,
// when they do not fit.
EditResult PlaceSurvey(TMissionList& list, std::span<const TMissionItem> lines,
                       TSurveyPlacement placement);

// "LAT,LON;LAT,LON;..." in decimal degrees.
std::variant<std::vector<TLatLon>, std::string> ParsePolygonText(const std::string& text);

}  // namespace sky::console
