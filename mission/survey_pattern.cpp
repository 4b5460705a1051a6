#include "mission/survey_pattern.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <limits>
#include <numbers>

#include "base/decimal_text.h"
#include "base/number_format.h"

namespace sky::console {
namespace {

using survey::kMaxCorners;
using survey::kMinCorners;

struct Vec {
    double x = 0;  // metres east
    double y = 0;  // metres north
};

Vec operator-(Vec a, Vec b) { return {a.x - b.x, a.y - b.y}; }
double Cross(Vec a, Vec b) { return a.x * b.y - a.y * b.x; }
double Dot(Vec a, Vec b) { return a.x * b.x + a.y * b.y; }
double Length(Vec a) { return std::hypot(a.x, a.y); }

// A longitude difference brought into -180..180, so that an area across the
// 180 degree line stays in one piece.
double WrapDegrees(double d) { return std::remainder(d, 360.0); }

// Flat metres around the middle of the corners.
class LocalFrame {
public:
    explicit LocalFrame(std::span<const TLatLon> corners) {
        double lat_min = corners[0].lat, lat_max = corners[0].lat;
        double dlon_min = 0, dlon_max = 0;
        for (const TLatLon& c : corners) {
            lat_min = std::min(lat_min, c.lat);
            lat_max = std::max(lat_max, c.lat);
            const double d = WrapDegrees(c.lon - corners[0].lon);
            dlon_min = std::min(dlon_min, d);
            dlon_max = std::max(dlon_max, d);
        }
        lat0_ = (lat_min + lat_max) / 2;
        lon0_ = corners[0].lon + (dlon_min + dlon_max) / 2;
        east_scale_ = geo::kMetresPerDegree * geo::CosDegrees(lat0_);
    }
    Vec ToLocal(TLatLon p) const {
        return {WrapDegrees(p.lon - lon0_) * east_scale_, (p.lat - lat0_) * geo::kMetresPerDegree};
    }
    TLatLon ToLatLon(Vec v) const {
        double lon = WrapDegrees(lon0_ + v.x / east_scale_);
        if (lon >= 180) lon -= 360;
        return {lat0_ + v.y / geo::kMetresPerDegree, lon};
    }

private:
    double lat0_ = 0;
    double lon0_ = 0;
    double east_scale_ = geo::kMetresPerDegree;
};

// True when segments ab and cd share a point.
bool SegmentsMeet(Vec a, Vec b, Vec c, Vec d) {
    auto side = [](Vec p, Vec q, Vec r) {
        const double v = Cross(q - p, r - p);
        return (v > 1e-9) - (v < -1e-9);
    };
    auto on = [](Vec p, Vec q, Vec r) {  // r on pq, known collinear
        return std::min(p.x, q.x) - 1e-9 <= r.x && r.x <= std::max(p.x, q.x) + 1e-9 &&
               std::min(p.y, q.y) - 1e-9 <= r.y && r.y <= std::max(p.y, q.y) + 1e-9;
    };
    const int s1 = side(a, b, c), s2 = side(a, b, d), s3 = side(c, d, a), s4 = side(c, d, b);
    if (s1 != s2 && s3 != s4 && s1 * s2 <= 0 && s3 * s4 <= 0 && (s1 != 0 || s2 != 0)) return true;
    return (s1 == 0 && on(a, b, c)) || (s2 == 0 && on(a, b, d)) || (s3 == 0 && on(c, d, a)) ||
           (s4 == 0 && on(c, d, b));
}

std::string Num(double v) { return FormatGeneral(v, 6); }

// The pattern's own coordinates: u along the lines, v across them.
struct Frame {
    Vec along;   // unit vector along the lines
    Vec across;  // unit vector across them
    double U(Vec p) const { return Dot(p, along); }
    double V(Vec p) const { return Dot(p, across); }
    Vec Point(double u, double v) const {
        return {along.x * u + across.x * v, along.y * u + across.y * v};
    }
};

struct Interval {
    double lo = 0;
    double hi = 0;
};

// Where the line at v runs inside the polygon (u, v corners), in order.
std::vector<Interval> LineStretches(const std::vector<Vec>& uv, double v) {
    std::vector<double> crossings;
    for (size_t i = 0; i < uv.size(); ++i) {
        const Vec a = uv[i], b = uv[(i + 1) % uv.size()];
        if ((a.y <= v && v < b.y) || (b.y <= v && v < a.y)) {
            crossings.push_back(a.x + (v - a.y) / (b.y - a.y) * (b.x - a.x));
        }
    }
    std::sort(crossings.begin(), crossings.end());
    std::vector<Interval> stretches;
    for (size_t i = 0; i + 1 < crossings.size(); i += 2) {
        stretches.push_back({crossings[i], crossings[i + 1]});
    }
    return stretches;
}

// Where the polygon (u, v corners) lies along u within the band of v
// between v_lo and v_hi: the edges clipped to the band and the polygon's
// crossings of the band's two borders, joined where they overlap.
std::vector<Interval> BandExtent(const std::vector<Vec>& uv, double v_lo, double v_hi,
                                 double join_gap) {
    std::vector<Interval> parts;
    const size_t n = uv.size();
    for (size_t i = 0; i < n; ++i) {
        const Vec a = uv[i], b = uv[(i + 1) % n];
        if (std::max(a.y, b.y) < v_lo || std::min(a.y, b.y) > v_hi) continue;
        if (a.y == b.y) {
            parts.push_back({std::min(a.x, b.x), std::max(a.x, b.x)});
            continue;
        }
        auto at = [&](double v) {
            const double t = std::clamp((v - a.y) / (b.y - a.y), 0.0, 1.0);
            return a.x + t * (b.x - a.x);
        };
        const double u1 = at(std::clamp(a.y, v_lo, v_hi));
        const double u2 = at(std::clamp(b.y, v_lo, v_hi));
        parts.push_back({std::min(u1, u2), std::max(u1, u2)});
    }
    // The stretches of the band's borders inside the polygon.
    for (double v : {v_lo, v_hi}) {
        const std::vector<Interval> inside = LineStretches(uv, v);
        parts.insert(parts.end(), inside.begin(), inside.end());
    }
    std::sort(parts.begin(), parts.end(),
              [](const Interval& a, const Interval& b) { return a.lo < b.lo; });
    std::vector<Interval> joined;
    for (const Interval& p : parts) {
        if (!joined.empty() && p.lo <= joined.back().hi + join_gap) {
            joined.back().hi = std::max(joined.back().hi, p.hi);
        } else {
            joined.push_back(p);
        }
    }
    return joined;
}

// Line pieces closer than this are flown as one.
constexpr double kJoinGapM = 0.5;
constexpr double kBandTrimM = 0.001;
// Lines lie at most this much less than the spacing apart.
constexpr double kSpacingRoom = 0.005;

double NormalisedAngle(double degrees) {
    double a = std::fmod(degrees, 180.0);
    if (a < 0) a += 180;
    return a >= 180 ? 0 : a;
}

}  // namespace

std::optional<std::string> CheckSurveyPolygon(std::span<const TLatLon> corners) {
    if (corners.size() < kMinCorners) return "A survey area needs at least 3 corners.";
    if (corners.size() > kMaxCorners) return "A survey area has at most 50 corners.";
    for (size_t i = 0; i < corners.size(); ++i) {
        const TLatLon c = corners[i];
        if (!std::isfinite(c.lat) || !std::isfinite(c.lon) || std::abs(c.lon) > 180) {
            return "Corner " + std::to_string(i + 1) + " is not a position.";
        }
        if (std::abs(c.lat) > survey::kMaxLatitude) {
            return "Corner " + std::to_string(i + 1) +
                   " lies beyond 85 degrees of latitude; survey areas that near a pole "
                   "cannot be planned.";
        }
    }
    const LocalFrame frame(corners);
    std::vector<Vec> p;
    double x_min = 0, x_max = 0, y_min = 0, y_max = 0;
    for (const TLatLon& c : corners) {
        p.push_back(frame.ToLocal(c));
        x_min = std::min(x_min, p.back().x);
        x_max = std::max(x_max, p.back().x);
        y_min = std::min(y_min, p.back().y);
        y_max = std::max(y_max, p.back().y);
    }
    if (x_max - x_min > survey::kMaxExtentM || y_max - y_min > survey::kMaxExtentM) {
        return "The survey area is wider than 50 km; split it into smaller areas.";
    }
    const size_t n = p.size();
    for (size_t i = 0; i < n; ++i) {
        for (size_t j = i + 1; j < n; ++j) {
            if (Length(p[i] - p[j]) < 0.1) {
                return "Corners " + std::to_string(i + 1) + " and " + std::to_string(j + 1) +
                       " are at the same place.";
            }
        }
    }
    for (size_t i = 0; i < n; ++i) {
        for (size_t j = i + 1; j < n; ++j) {
            const Vec a = p[i], b = p[(i + 1) % n], c = p[j], d = p[(j + 1) % n];
            const bool next = j == i + 1 || (i == 0 && j == n - 1);
            bool crossing;
            if (next) {
                // Edges that share a corner cross only by doubling back on each other.
                const Vec shared = j == i + 1 ? b : a;
                const Vec e1 = (j == i + 1 ? a : b) - shared;
                const Vec e2 = (j == i + 1 ? d : c) - shared;
                crossing =
                    std::abs(Cross(e1, e2)) < 1e-6 * Length(e1) * Length(e2) && Dot(e1, e2) > 0;
            } else {
                crossing = SegmentsMeet(a, b, c, d);
            }
            if (crossing) {
                return "Edges " + std::to_string(i + 1) + " and " + std::to_string(j + 1) +
                       " of the survey area cross; move a corner so that no edges cross.";
            }
        }
    }
    double twice_area = 0;
    for (size_t i = 0; i < n; ++i) twice_area += Cross(p[i], p[(i + 1) % n]);
    if (std::abs(twice_area) < 2) return "The corners of the survey area enclose no area.";
    return std::nullopt;
}

std::optional<std::string> CheckSurveyOptions(const TSurveyOptions& o) {
    if (!(o.spacing_m >= survey::kMinSpacingM && o.spacing_m <= survey::kMaxSpacingM)) {
        return "The line spacing must be 1 to 10000 m.";
    }
    if (!(o.margin_m >= 0 && o.margin_m <= survey::kMaxMarginM)) {
        return "The turn margin must be 0 to 1000 m.";
    }
    if (o.altitude_m < survey::kMinAltitudeM || o.altitude_m > survey::kMaxAltitudeM) {
        return "The altitude must be 1 to 10000 m above home.";
    }
    if (o.angle_deg && !std::isfinite(*o.angle_deg)) return "The direction must be a number.";
    return std::nullopt;
}

std::variant<TSurveyPattern, std::string> MakeSurvey(std::span<const TLatLon> corners,
                                                     const TSurveyOptions& options) {
    if (auto error = CheckSurveyPolygon(corners)) return *error;
    if (auto error = CheckSurveyOptions(options)) return *error;
    const LocalFrame local(corners);
    std::vector<Vec> xy;
    xy.reserve(corners.size());
    for (const TLatLon& c : corners) xy.push_back(local.ToLocal(c));
    const size_t n = xy.size();

    TSurveyPattern pattern;
    if (options.angle_deg) {
        pattern.angle_deg = NormalisedAngle(*options.angle_deg);
    } else {
        size_t longest = 0;
        for (size_t i = 1; i < n; ++i) {
            if (Length(xy[(i + 1) % n] - xy[i]) > Length(xy[(longest + 1) % n] - xy[longest])) {
                longest = i;
            }
        }
        const Vec e = xy[(longest + 1) % n] - xy[longest];
        pattern.angle_deg = NormalisedAngle(std::atan2(e.x, e.y) * 180 / std::numbers::pi);
    }
    const double rad = pattern.angle_deg * std::numbers::pi / 180;
    const Frame frame{{std::sin(rad), std::cos(rad)}, {std::cos(rad), -std::sin(rad)}};
    std::vector<Vec> uv;
    uv.reserve(n);
    double v_min = frame.V(xy[0]), v_max = v_min;
    for (const Vec& p : xy) {
        uv.push_back({frame.U(p), frame.V(p)});
        v_min = std::min(v_min, uv.back().y);
        v_max = std::max(v_max, uv.back().y);
    }

    // As few lines as cover the width, spread evenly: each covers a band as
    // wide as the gap between lines, which is at most the spacing less a
    // little room for the rounding of positions in the mission lines (and for
    // a reader who measures the earth a little differently). A narrow area
    // gets one line through its middle.
    const double width = v_max - v_min;
    const size_t line_count = std::max<size_t>(
        1, static_cast<size_t>(std::ceil(width / (options.spacing_m * (1 - kSpacingRoom)))));
    const double s = width / static_cast<double>(line_count);
    const double first_v = v_min + s / 2;
    struct Line {
        double v = 0;
        std::vector<Interval> pieces;  // what the line must cover
        std::vector<Interval> flown;   // each piece with its turn margin
    };
    std::vector<Line> lines;
    lines.reserve(line_count);
    for (size_t k = 0; k < line_count; ++k) {
        const double v = first_v + static_cast<double>(k) * s;
        // A millimetre short of the half spacing, so that an edge lying
        // exactly between two lines does not join the pieces of both. A lone
        // line has no neighbour, and a sliver may be thinner than the trim.
        const double trim = line_count > 1 ? kBandTrimM : 0;
        Line line{v, BandExtent(uv, v - s / 2 + trim, v + s / 2 - trim, kJoinGapM), {}};
        // Every band meets the area; this only guards against rounding.
        if (line.pieces.empty()) continue;
        // Each piece runs on by the margin past where the line leaves the
        // area, and on as far as covering the band needs (past a slanting
        // edge); a piece the line itself never enters only covers.
        const std::vector<Interval> inside = LineStretches(uv, v);
        for (const Interval& piece : line.pieces) {
            Interval flown = piece;
            for (const Interval& in : inside) {
                if (in.hi < piece.lo - kJoinGapM || in.lo > piece.hi + kJoinGapM) continue;
                flown.lo = std::min(flown.lo, in.lo - options.margin_m);
                flown.hi = std::max(flown.hi, in.hi + options.margin_m);
            }
            line.flown.push_back(flown);
        }
        lines.push_back(std::move(line));
    }
    if (lines.empty()) return std::string("The corners of the survey area enclose no area.");

    // Cells: runs of pieces on neighbouring lines, one piece per line, each
    // joined to the next one to one. Where a line splits around a gap, or two
    // pieces join, new cells begin; each cell is flown back and forth on its
    // own, so that a turn never crosses a gap of the area.
    struct Cell {
        size_t first_line = 0;
        std::vector<size_t> pieces;  // piece i is lines[first_line + i].pieces[pieces[i]]
    };
    auto overlap = [](const Interval& a, const Interval& b) {
        return a.lo <= b.hi && b.lo <= a.hi;
    };
    std::vector<Cell> cells;
    std::vector<size_t> cell_of_previous;
    for (size_t k = 0; k < lines.size(); ++k) {
        std::vector<size_t> cell_of(lines[k].pieces.size());
        for (size_t j = 0; j < lines[k].pieces.size(); ++j) {
            const Interval& piece = lines[k].pieces[j];
            std::optional<size_t> joined;
            if (k > 0) {
                size_t matches = 0, match = 0;
                for (size_t q = 0; q < lines[k - 1].pieces.size(); ++q) {
                    if (overlap(piece, lines[k - 1].pieces[q])) ++matches, match = q;
                }
                const auto back = std::count_if(
                    lines[k].pieces.begin(), lines[k].pieces.end(),
                    [&](const Interval& o) { return overlap(o, lines[k - 1].pieces[match]); });
                if (matches == 1 && back == 1) joined = cell_of_previous[match];
            }
            if (joined) {
                cells[*joined].pieces.push_back(j);
                cell_of[j] = *joined;
            } else {
                cells.push_back({k, {j}});
                cell_of[j] = cells.size() - 1;
            }
        }
        cell_of_previous = std::move(cell_of);
    }

    // A way to fly a cell: from its first or last line, first heading along
    // (+1) or against (-1) the line direction.
    struct Way {
        size_t cell = 0;
        bool from_end = false;
        int dir = 1;
    };
    auto piece_at = [&](const Cell& c, size_t step, bool from_end) {
        const size_t i = from_end ? c.pieces.size() - 1 - step : step;
        const Line& line = lines[c.first_line + i];
        return std::pair{line.flown[c.pieces[i]], line.v};
    };
    auto entry = [&](const Way& w) {
        const auto [piece, v] = piece_at(cells[w.cell], 0, w.from_end);
        return frame.Point(w.dir > 0 ? piece.lo : piece.hi, v);
    };
    std::vector<Vec> points;
    std::vector<TSurveyLeg> legs;  // legs[i] leaves points[i]
    auto add = [&](Vec p, TSurveyLeg leg) {
        if (!points.empty() && Length(p - points.back()) < 0.01) {
            legs.back() = leg;
            return;
        }
        points.push_back(p);
        legs.push_back(leg);
    };
    auto fly = [&](const Way& w) {
        const Cell& c = cells[w.cell];
        int dir = w.dir;
        for (size_t step = 0; step < c.pieces.size(); ++step) {
            const auto [piece, v] = piece_at(c, step, w.from_end);
            add(frame.Point(dir > 0 ? piece.lo : piece.hi, v), TSurveyLeg::kSurvey);
            add(frame.Point(dir > 0 ? piece.hi : piece.lo, v),
                step + 1 < c.pieces.size() ? TSurveyLeg::kTurn : TSurveyLeg::kConnection);
            dir = -dir;
        }
    };

    // The first cell starts furthest toward the chosen corner; each next one
    // is the one whose start is nearest to where the last one ended.
    Vec toward{-1, 1};
    switch (options.start) {
        case TSurveyStart::kNorthWest:
            toward = {-1, 1};
            break;
        case TSurveyStart::kNorthEast:
            toward = {1, 1};
            break;
        case TSurveyStart::kSouthWest:
            toward = {-1, -1};
            break;
        case TSurveyStart::kSouthEast:
            toward = {1, -1};
            break;
    }
    std::vector<bool> flown(cells.size(), false);
    for (size_t round = 0; round < cells.size(); ++round) {
        Way best_way;
        double best = std::numeric_limits<double>::infinity();
        for (size_t c = 0; c < cells.size(); ++c) {
            if (flown[c]) continue;
            for (bool from_end : {false, true}) {
                for (int dir : {1, -1}) {
                    const Way w{c, from_end, dir};
                    const Vec e = entry(w);
                    const double cost =
                        points.empty() ? -Dot(e, toward) : Length(e - points.back());
                    if (cost < best - 1e-6) {
                        best = cost;
                        best_way = w;
                    }
                }
            }
        }
        flown[best_way.cell] = true;
        fly(best_way);
    }
    legs.pop_back();  // the last point leads nowhere
    for (const Line& line : lines) pattern.piece_count += line.pieces.size();
    pattern.line_count = lines.size();
    pattern.cell_count = cells.size();
    for (size_t i = 0; i + 1 < points.size(); ++i) {
        pattern.distance_m += Length(points[i + 1] - points[i]);
    }
    pattern.points.reserve(points.size());
    for (const Vec& p : points) pattern.points.push_back(local.ToLatLon(p));
    pattern.legs = std::move(legs);
    return pattern;
}

std::vector<TMissionItem> SurveyMissionLines(const TSurveyPattern& pattern, int32_t altitude_m) {
    std::vector<TMissionItem> items;
    items.reserve(pattern.points.size());
    for (const TLatLon& p : pattern.points) {
        items.push_back({.command = mission::kGotoNavpoint,
                         .p1 = static_cast<int32_t>(std::lround(p.lat * 1e7)),
                         .p2 = static_cast<int32_t>(std::lround(p.lon * 1e7)),
                         .p3 = static_cast<int16_t>(altitude_m)});
    }
    return items;
}

TSurveyFit FitSurvey(std::span<const TLatLon> corners, const TSurveyOptions& options,
                     const TSurveyPattern& pattern, size_t available) {
    TSurveyFit fit{pattern.points.size(), available, std::nullopt, std::nullopt};
    if (fit.fits()) return fit;
    auto needed_at = [&](double spacing) -> std::optional<size_t> {
        TSurveyOptions o = options;
        o.spacing_m = spacing;
        auto made = MakeSurvey(corners, o);
        if (auto* p = std::get_if<TSurveyPattern>(&made)) return p->points.size();
        return std::nullopt;
    };
    // Fewer lines as the spacing widens (nearly always: the pieces of a
    // concave area can come and go by one), so a search over whole metres
    // for a narrow spacing that fits; whatever it offers is checked to fit.
    double lo = std::floor(options.spacing_m) + 1;
    double hi = survey::kMaxSpacingM;
    if (const auto widest = needed_at(hi); !widest || *widest > available) return fit;
    while (lo < hi) {
        const double mid = std::floor((lo + hi) / 2);
        const auto needed = needed_at(mid);
        if (needed && *needed <= available) {
            hi = mid;
        } else {
            lo = mid + 1;
        }
    }
    fit.wider_spacing_m = hi;
    fit.wider_needed = needed_at(hi);
    return fit;
}

std::string SurveyFitText(const TSurveyFit& fit) {
    std::string text = "The pattern needs " + std::to_string(fit.needed) + " mission lines; " +
                       std::to_string(fit.available) + " are free of the 200.";
    if (fit.fits()) return text;
    if (fit.wider_spacing_m) {
        return text + " A spacing of " + Num(*fit.wider_spacing_m) + " m fits (" +
               std::to_string(*fit.wider_needed) + " lines).";
    }
    return text + " No spacing fits; delete mission lines or draw a smaller area.";
}

std::string SurveySummaryText(const TSurveyPattern& pattern, std::optional<double> speed_kmh) {
    std::string text = std::to_string(pattern.line_count) +
                       (pattern.line_count == 1 ? " line, " : " lines, ") +
                       std::to_string(pattern.points.size()) + " points, ";
    text += pattern.distance_m < 1000 ? FormatFixed(pattern.distance_m, 0) + " m"
                                      : FormatFixed(pattern.distance_m / 1000, 2) + " km";
    if (speed_kmh && *speed_kmh > 0) {
        const long seconds = std::lround(pattern.distance_m / (*speed_kmh / 3.6));
        char buffer[64];
        if (seconds >= 3600) {
            std::snprintf(buffer, sizeof buffer, "%ld h %02ld min", seconds / 3600,
                          seconds / 60 % 60);
        } else if (seconds >= 60) {
            std::snprintf(buffer, sizeof buffer, "%ld min %02ld s", seconds / 60, seconds % 60);
        } else {
            std::snprintf(buffer, sizeof buffer, "%ld s", seconds);
        }
        text += ", about " + std::string(buffer) + " at " + Num(*speed_kmh) + " km/h";
    }
    return text;
}

size_t SurveyRoom(const TMissionList& list, TSurveyPlacement placement) {
    return placement == TSurveyPlacement::kReplaceMission ? mission::kMaxLines - 1
                                                          : mission::kMaxLines - list.count;
}

EditResult PlaceSurvey(TMissionList& list, std::span<const TMissionItem> lines,
                       TSurveyPlacement placement) {
    if (lines.size() > SurveyRoom(list, placement)) return EditResult::Full;
    if (placement == TSurveyPlacement::kReplaceMission) {
        std::vector<TMissionItem> all(lines.begin(), lines.end());
        all.push_back(mission::EndMarker());
        list.Assign(all);
        return EditResult::Done;
    }
    const size_t at = std::min<size_t>(list.selected, list.count - 1);
    std::copy_backward(list.items.begin() + at, list.items.begin() + list.count,
                       list.items.begin() + list.count + lines.size());
    std::copy(lines.begin(), lines.end(), list.items.begin() + at);
    list.count = static_cast<uint8_t>(list.count + lines.size());
    list.selected = static_cast<uint8_t>(at);
    return EditResult::Done;
}

std::variant<std::vector<TLatLon>, std::string> ParsePolygonText(const std::string& text) {
    std::vector<TLatLon> corners;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find(';', start);
        if (end == std::string::npos) end = text.size();
        const std::string piece = text.substr(start, end - start);
        start = end + 1;
        if (piece.find_first_not_of(" \t") == std::string::npos) continue;
        const std::string said = "corner " + std::to_string(corners.size() + 1) + " \"" + piece +
                                 "\" is not LAT,LON in decimal degrees";
        const size_t comma = piece.find(',');
        if (comma == std::string::npos || piece.find(',', comma + 1) != std::string::npos) {
            return said;
        }
        const auto lat = ParseDecimalText(piece.substr(0, comma));
        const auto lon = ParseDecimalText(piece.substr(comma + 1));
        if (!lat || !lon || std::abs(*lat) > 90 || std::abs(*lon) > 180) return said;
        corners.push_back({*lat, *lon});
        if (corners.size() > kMaxCorners)
            return std::string("A survey area has at most 50 corners.");
    }
    return corners;
}

}  // namespace sky::console
