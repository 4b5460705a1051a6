#include "mission/survey_pattern.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>

#include "boardsim/simulated_board.h"
#include "link/capture_port.h"
#include "link/link.h"
#include "mission/mission_file.h"
#include "mission/mission_transfer.h"
#include "tests/support/temp_folder.h"

namespace sky::console {
namespace {

using namespace mission;

constexpr double kM = 111111;  // metres per degree, as the mission commands count

struct Xy {
    double x = 0;
    double y = 0;
};

// The test's own flat frame around a centre: metres east and north.
struct Flat {
    TLatLon centre;
    double East() const { return kM * std::cos(centre.lat * std::numbers::pi / 180); }
    TLatLon ToLatLon(Xy p) const {
        double lon = centre.lon + p.x / East();
        if (lon >= 180) lon -= 360;
        if (lon < -180) lon += 360;
        return {centre.lat + p.y / kM, lon};
    }
    Xy ToXy(TLatLon p) const {
        return {std::remainder(p.lon - centre.lon, 360.0) * East(), (p.lat - centre.lat) * kM};
    }
};

std::vector<TLatLon> Corners(const Flat& f, const std::vector<Xy>& xy) {
    std::vector<TLatLon> out;
    for (const Xy& p : xy) out.push_back(f.ToLatLon(p));
    return out;
}

bool Inside(const std::vector<Xy>& poly, Xy p) {
    bool in = false;
    for (size_t i = 0, j = poly.size() - 1; i < poly.size(); j = i++) {
        const Xy a = poly[i], b = poly[j];
        if ((a.y > p.y) != (b.y > p.y) && p.x < (b.x - a.x) * (p.y - a.y) / (b.y - a.y) + a.x) {
            in = !in;
        }
    }
    return in;
}

double SegmentDistance(Xy p, Xy a, Xy b) {
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double len2 = dx * dx + dy * dy;
    double t = len2 > 0 ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / len2 : 0;
    t = std::clamp(t, 0.0, 1.0);
    return std::hypot(p.x - a.x - t * dx, p.y - a.y - t * dy);
}

double BoundaryDistance(const std::vector<Xy>& poly, Xy p) {
    double best = 1e300;
    for (size_t i = 0; i < poly.size(); ++i) {
        best = std::min(best, SegmentDistance(p, poly[i], poly[(i + 1) % poly.size()]));
    }
    return best;
}

TSurveyPattern Make(const std::vector<TLatLon>& corners, const TSurveyOptions& o) {
    auto made = MakeSurvey(corners, o);
    if (auto* error = std::get_if<std::string>(&made)) {
        ADD_FAILURE() << *error;
        return {};
    }
    return std::get<TSurveyPattern>(made);
}

// What the board would fly: the points of the mission lines, in metres.
std::vector<Xy> FlownPoints(const Flat& f, const TSurveyPattern& pattern, int32_t altitude) {
    std::vector<Xy> out;
    for (const TMissionItem& item : SurveyMissionLines(pattern, altitude)) {
        EXPECT_EQ(item.command, kGotoNavpoint);
        EXPECT_EQ(item.p3, altitude);
        out.push_back(f.ToXy({item.p1 * 1e-7, item.p2 * 1e-7}));
    }
    return out;
}

struct Rule {
    double worst_coverage = 0;  // largest distance from a sample point to a flown line
    double worst_outside = 0;   // furthest a line end or turn takes the path from the area
    // The same less half the leg's length for turns: how far a turn strays
    // beyond what its two ends (each near the area) account for.
    double worst_excess = 0;
    double connections_m = 0;  // length of the connections between cells
    size_t connections = 0;
    size_t samples = 0;
};

// Coverage: samples on a 5 m grid inside the area, each measured to the
// nearest line flown over it. Leaving: every metre of the lines and turns
// outside the area, measured to the area's edge. Connections between cells
// are measured apart.
Rule CheckRule(const std::vector<Xy>& poly, const std::vector<Xy>& path,
               const std::vector<TSurveyLeg>& legs) {
    Rule r;
    EXPECT_EQ(legs.size() + 1, path.size());
    double x0 = 1e300, x1 = -1e300, y0 = 1e300, y1 = -1e300;
    for (const Xy& p : poly) {
        x0 = std::min(x0, p.x), x1 = std::max(x1, p.x);
        y0 = std::min(y0, p.y), y1 = std::max(y1, p.y);
    }
    for (double x = x0; x <= x1; x += 5) {
        for (double y = y0; y <= y1; y += 5) {
            if (!Inside(poly, {x, y})) continue;
            ++r.samples;
            double best = 1e300;
            for (size_t i = 0; i < legs.size(); ++i) {
                if (legs[i] == TSurveyLeg::kSurvey) {
                    best = std::min(best, SegmentDistance({x, y}, path[i], path[i + 1]));
                }
            }
            r.worst_coverage = std::max(r.worst_coverage, best);
        }
    }
    for (size_t i = 0; i < legs.size(); ++i) {
        const Xy a = path[i], b = path[i + 1];
        const double len = std::hypot(b.x - a.x, b.y - a.y);
        if (legs[i] == TSurveyLeg::kConnection) {
            ++r.connections;
            r.connections_m += len;
            continue;
        }
        for (double t = 0; t <= len; t += 1) {
            const Xy p{a.x + (b.x - a.x) * t / len, a.y + (b.y - a.y) * t / len};
            if (!Inside(poly, p)) {
                const double d = BoundaryDistance(poly, p);
                r.worst_outside = std::max(r.worst_outside, d);
                r.worst_excess =
                    std::max(r.worst_excess, legs[i] == TSurveyLeg::kTurn ? d - len / 2 : d);
            }
        }
    }
    return r;
}

const Flat kZurich{{47.3769, 8.5417}};
const Flat kFiji{{-16.9, 180.0}};  // across the 180 degree line

std::vector<Xy> Rectangle(double w, double h) { return {{0, 0}, {w, 0}, {w, h}, {0, h}}; }

std::vector<Xy> Star(int arms, double outer, double inner) {
    std::vector<Xy> out;
    for (int i = 0; i < 2 * arms; ++i) {
        const double r = i % 2 == 0 ? outer : inner;
        const double a = std::numbers::pi * i / arms;
        out.push_back({r * std::sin(a), r * std::cos(a)});
    }
    return out;
}

// Every area of the table is covered to within half the spacing, and the
// path leaves it only to turn.
TEST(SurveyPattern, CoversEachAreaAndLeavesItOnlyToTurn) {
    const std::vector<Xy> l_shape = {{0, 0},     {600, 0},   {600, 200},
                                     {200, 200}, {200, 800}, {0, 800}};
    const std::vector<Xy> u_shape = {{-500, -300}, {500, -300},  {500, 300},  {300, 300},
                                     {300, -100},  {-300, -100}, {-300, 300}, {-500, 300}};
    // One case to a line or two, as a table.
    // clang-format off
    const struct {
        const char* name;
        Flat flat;
        std::vector<Xy> poly;
        TSurveyOptions options;
        size_t lines;  // 0: not checked
        bool convex;
    } cases[] = {
        {"rectangle, north-south lines", kZurich, Rectangle(1000, 400),
         {.spacing_m = 50, .angle_deg = 0, .margin_m = 20}, 21, true},
        {"rectangle, east-west lines", kZurich, Rectangle(1000, 400),
         {.spacing_m = 50, .angle_deg = 90, .margin_m = 20}, 9, true},
        {"rectangle at 30 degrees", kZurich, Rectangle(1000, 400),
         {.spacing_m = 40, .angle_deg = 30, .margin_m = 15}, 0, true},
        {"rectangle at 137 degrees", kZurich, Rectangle(700, 300),
         {.spacing_m = 25, .angle_deg = 137, .margin_m = 0}, 0, true},
        {"rectangle, along the longest edge", kZurich, Rectangle(300, 900),
         {.spacing_m = 30, .angle_deg = std::nullopt, .margin_m = 10}, 11, true},
        {"L-shape", kZurich, l_shape,
         {.spacing_m = 30, .angle_deg = 90, .margin_m = 10}, 0, false},
        {"L-shape, north-south lines", kZurich, l_shape,
         {.spacing_m = 30, .angle_deg = 0, .margin_m = 10}, 0, false},
        {"concave star", kZurich, Star(5, 500, 180),
         {.spacing_m = 35, .angle_deg = 10, .margin_m = 10}, 0, false},
        {"U across the 180 degree line", kFiji, u_shape,
         {.spacing_m = 40, .angle_deg = 90, .margin_m = 15}, 0, false},
        {"tiny area: one line", kZurich, {{0, 0}, {12, 0}, {12, 8}, {0, 8}},
         {.spacing_m = 30, .angle_deg = 0, .margin_m = 5}, 1, true},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const TSurveyPattern pattern = Make(Corners(c.flat, c.poly), c.options);
        ASSERT_GE(pattern.points.size(), 2u);
        if (c.lines) {
            EXPECT_EQ(pattern.line_count, c.lines);
        }
        EXPECT_GE(pattern.piece_count, pattern.line_count);
        const std::vector<Xy> path = FlownPoints(c.flat, pattern, c.options.altitude_m);
        const Rule rule = CheckRule(c.poly, path, pattern.legs);
        EXPECT_EQ(rule.connections + 1, pattern.cell_count);
        EXPECT_GT(rule.samples, 0u);
        // The lines lie at most 99.5 % of the spacing apart.
        EXPECT_LE(rule.worst_coverage, c.options.spacing_m * 0.995 / 2 + 0.02);
        // Lines run on by the margin past the area, or as far as covering
        // needs past a slanting edge (half a spacing off it at most); around
        // a convex area the turns stay as close. A turn between lines of
        // unequal length in a concave area cuts the inner corner, by no more
        // than half its length.
        const double run_out = std::max(c.options.margin_m, c.options.spacing_m / 2) + 0.05;
        EXPECT_LE(rule.worst_excess, run_out);
        if (c.convex) {
            EXPECT_LE(rule.worst_outside, run_out);
        }
        double length = 0;
        for (size_t i = 0; i + 1 < path.size(); ++i) {
            length += std::hypot(path[i + 1].x - path[i].x, path[i + 1].y - path[i].y);
        }
        EXPECT_NEAR(pattern.distance_m, length, 1);
    }
}

// Areas nobody drew by hand: star-shaped polygons of 3 to 50 corners at
// random radii (a fixed seed), random spacing, direction and margin. Each is
// covered, and its lines and turns stay within the margin plus a spacing.
TEST(SurveyPattern, RandomStarShapedAreasAreCovered) {
    std::mt19937 random(35);
    auto uniform = [&random](double lo, double hi) {
        return std::uniform_real_distribution<double>(lo, hi)(random);
    };
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE(round);
        const int corners = 3 + static_cast<int>(random() % 48);
        std::vector<double> angles;
        for (int i = 0; i < corners; ++i) angles.push_back(uniform(0, 2 * std::numbers::pi));
        std::sort(angles.begin(), angles.end());
        std::vector<Xy> poly;
        for (double a : angles) {
            const double r = uniform(80, 500);
            poly.push_back({r * std::sin(a), r * std::cos(a)});
        }
        const Flat flat{{uniform(-80, 80), uniform(-180, 180)}};
        TSurveyOptions options{
            .spacing_m = uniform(8, 60),
            .angle_deg = round % 4 == 0 ? std::nullopt : std::optional(uniform(0, 360)),
            .margin_m = uniform(0, 30)};
        auto made = MakeSurvey(Corners(flat, poly), options);
        if (auto* refused = std::get_if<std::string>(&made)) {
            // Random corners close in angle may give edges that meet.
            EXPECT_NE(refused->find("cross"), std::string::npos) << *refused;
            continue;
        }
        const TSurveyPattern& pattern = std::get<TSurveyPattern>(made);
        const Rule rule = CheckRule(poly, FlownPoints(flat, pattern, 50), pattern.legs);
        EXPECT_LE(rule.worst_coverage, options.spacing_m * 0.995 / 2 + 0.02);
        EXPECT_LE(rule.worst_excess, std::max(options.margin_m, options.spacing_m / 2) + 0.05);
        EXPECT_EQ(rule.connections + 1, pattern.cell_count);
    }
}

// An area thinner than a millimetre is one line over its whole length: the
// corners at both ends are covered.
TEST(SurveyPattern, SliverAreaIsOneLineOverItsWholeLength) {
    const std::vector<Xy> sliver = {{0, 0}, {1100, 0}, {550, 0.002}};
    const TSurveyOptions options{.spacing_m = 30, .angle_deg = 90, .margin_m = 10};
    const TSurveyPattern pattern = Make(Corners(kZurich, sliver), options);
    EXPECT_EQ(pattern.line_count, 1u);
    const std::vector<Xy> path = FlownPoints(kZurich, pattern, 50);
    ASSERT_EQ(path.size(), 2u);
    for (const Xy& corner : sliver) {
        EXPECT_LE(SegmentDistance(corner, path[0], path[1]), options.spacing_m / 2)
            << corner.x << "," << corner.y;
    }
}

// Lines parallel to the edges of a rectangle never leave it but by the margin.
TEST(SurveyPattern, AlignedRectangleLeavesOnlyByTheMargin) {
    for (double angle : {0.0, 90.0, 180.0}) {
        SCOPED_TRACE(angle);
        const auto poly = Rectangle(800, 500);
        const TSurveyPattern pattern =
            Make(Corners(kZurich, poly), {.spacing_m = 40, .angle_deg = angle, .margin_m = 25});
        const Rule rule = CheckRule(poly, FlownPoints(kZurich, pattern, 50), pattern.legs);
        EXPECT_NEAR(rule.worst_outside, 25, 0.1);
        EXPECT_LE(rule.worst_coverage, 20.05);
    }
}

// A concave area splits lines into pieces; the pieces that follow each
// other form cells, each flown on its own, and the connections between cells
// are short: the path never crosses the gap of the U.
TEST(SurveyPattern, ConcaveAreaIsFlownCellByCellWithShortConnections) {
    // A U whose arms the east-west lines cross twice.
    const std::vector<Xy> u = {{0, 0},     {900, 0},   {900, 600}, {600, 600},
                               {600, 200}, {300, 200}, {300, 600}, {0, 600}};
    const TSurveyPattern pattern =
        Make(Corners(kZurich, u), {.spacing_m = 50.5, .angle_deg = 90, .margin_m = 10});
    EXPECT_EQ(pattern.line_count, 12u);          // 50 m apart
    EXPECT_EQ(pattern.piece_count, 4u + 2 * 8);  // 4 lines below the gap, 8 split by it
    EXPECT_EQ(pattern.cell_count, 3u);           // the base and the two arms
    const std::vector<Xy> path = FlownPoints(kZurich, pattern, 50);
    const Rule rule = CheckRule(u, path, pattern.legs);
    EXPECT_LE(rule.worst_outside, 10.05);
    EXPECT_EQ(rule.connections, 2u);
    // The left arm from the north-west corner down, the base (50 m on), then
    // across the base to the right arm's first line.
    EXPECT_NEAR(rule.connections_m, 50 + std::hypot(600, 200), 0.1);
    for (size_t i = 0; i < pattern.legs.size(); ++i) {
        if (pattern.legs[i] == TSurveyLeg::kConnection) continue;
        const Xy a = path[i], b = path[i + 1];
        for (double t = 0; t <= 1; t += 0.01) {
            const Xy p{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t};
            EXPECT_FALSE(p.x > 310.05 && p.x < 589.95 && p.y > 210.05) << "leg " << i;
        }
    }
}

// The first point lies at the chosen corner; the lines then alternate.
TEST(SurveyPattern, StartsAtTheChosenCorner) {
    const auto poly = Rectangle(400, 300);
    const struct {
        TSurveyStart start;
        double x, y;
    } cases[] = {
        {TSurveyStart::kNorthWest, 20, 310},
        {TSurveyStart::kNorthEast, 380, 310},
        {TSurveyStart::kSouthWest, 20, -10},
        {TSurveyStart::kSouthEast, 380, -10},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.start));
        const TSurveyPattern pattern =
            Make(Corners(kZurich, poly),
                 {.spacing_m = 40.25, .angle_deg = 0, .margin_m = 10, .start = c.start});
        const std::vector<Xy> path = FlownPoints(kZurich, pattern, 50);
        EXPECT_NEAR(path[0].x, c.x, 0.05);
        EXPECT_NEAR(path[0].y, c.y, 0.05);
        EXPECT_NEAR(path[1].x, c.x, 0.05);
        EXPECT_NEAR(path[1].y, 300 - c.y, 0.05);  // the first line runs across the area
        ASSERT_EQ(path.size(), 20u);
    }
}

// Across the 180 degree line the points keep to -180..180 and the pattern is
// as small as the area (not wrapped the long way round the earth).
TEST(SurveyPattern, AcrossTheDateLineStaysSmall) {
    const TSurveyPattern pattern =
        Make(Corners(kFiji, {{-1000, -500}, {1000, -500}, {1000, 500}, {-1000, 500}}),
             {.spacing_m = 101, .angle_deg = 0, .margin_m = 0});
    EXPECT_EQ(pattern.line_count, 20u);  // 100 m apart
    bool east = false, west = false;
    for (const TLatLon& p : pattern.points) {
        EXPECT_GE(p.lon, -180);
        EXPECT_LT(p.lon, 180);
        (p.lon > 0 ? east : west) = true;
    }
    EXPECT_TRUE(east && west);
    EXPECT_NEAR(pattern.distance_m, 20 * 1000 + 19 * 100, 2);
}

TEST(SurveyPattern, RefusesUnusableAreasAndOptions) {
    const auto square = Corners(kZurich, Rectangle(100, 100));
    std::vector<TLatLon> many;
    for (int i = 0; i < 51; ++i) {
        const double a = 2 * std::numbers::pi * i / 51;
        many.push_back(kZurich.ToLatLon({100 * std::cos(a), 100 * std::sin(a)}));
    }
    const struct {
        const char* name;
        std::vector<TLatLon> corners;
        TSurveyOptions options;
        std::string message;
    } cases[] = {
        {"two corners", {square[0], square[1]}, {}, "A survey area needs at least 3 corners."},
        {"51 corners", many, {}, "A survey area has at most 50 corners."},
        {"near the north pole",
         Corners(Flat{{84.9995, 10}}, Rectangle(200, 200)),
         {},
         "Corner 3 lies beyond 85 degrees of latitude; survey areas that near a pole cannot be "
         "planned."},
        {"near the south pole",
         Corners(Flat{{-86, 10}}, Rectangle(200, 200)),
         {},
         "Corner 1 lies beyond 85 degrees of latitude; survey areas that near a pole cannot be "
         "planned."},
        {"bow tie",
         Corners(kZurich, {{0, 0}, {100, 100}, {100, 0}, {0, 100}}),
         {},
         "Edges 1 and 3 of the survey area cross; move a corner so that no edges cross."},
        {"edge doubling back",
         Corners(kZurich, {{0, 0}, {100, 0}, {50, 0}, {50, 80}}),
         {},
         "Edges 1 and 2 of the survey area cross; move a corner so that no edges cross."},
        {"corner touching an edge",
         Corners(kZurich, {{0, 0}, {100, 0}, {100, 100}, {50, 0}}),
         {},
         "Edges 1 and 3 of the survey area cross; move a corner so that no edges cross."},
        {"repeated corner",
         Corners(kZurich, {{0, 0}, {100, 0}, {100, 0}, {0, 100}}),
         {},
         "Corners 2 and 3 are at the same place."},
        {"all in a row",
         Corners(kZurich, {{0, 0}, {100, 0}, {200, 0.01}}),
         {},
         "The corners of the survey area enclose no area."},
        {"wider than 50 km",
         Corners(kZurich, Rectangle(60'000, 100)),
         {},
         "The survey area is wider than 50 km; split it into smaller areas."},
        {"no spacing", square, {.spacing_m = 0}, "The line spacing must be 1 to 10000 m."},
        {"negative margin", square, {.margin_m = -1}, "The turn margin must be 0 to 1000 m."},
        {"altitude 0", square, {.altitude_m = 0}, "The altitude must be 1 to 10000 m above home."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto made = MakeSurvey(c.corners, c.options);
        ASSERT_TRUE(std::holds_alternative<std::string>(made));
        EXPECT_EQ(std::get<std::string>(made), c.message);
    }
    // 50 corners are fine.
    many.pop_back();
    EXPECT_TRUE(std::holds_alternative<TSurveyPattern>(MakeSurvey(many, {})));
}

// A pattern that needs more lines than are free is never cut: the fit says
// how many it needs and offers the narrowest whole-metre spacing that fits.
TEST(SurveyPattern, LineCountAgainstThe200Limit) {
    const auto corners = Corners(kZurich, Rectangle(1000, 1000));
    const TSurveyOptions options{.spacing_m = 10, .angle_deg = 0, .margin_m = 10};
    const TSurveyPattern pattern = Make(corners, options);
    EXPECT_EQ(pattern.points.size(), 202u);  // 101 lines of two points, 9.9 m apart

    TMissionList list;
    EXPECT_EQ(SurveyRoom(list, TSurveyPlacement::kReplaceMission), 199u);
    EXPECT_EQ(SurveyRoom(list, TSurveyPlacement::kInsertAtSelected), 199u);
    const TSurveyFit fit = FitSurvey(corners, options, pattern, 199);
    EXPECT_FALSE(fit.fits());
    EXPECT_EQ(fit.needed, 202u);
    ASSERT_TRUE(fit.wider_spacing_m.has_value());
    EXPECT_EQ(*fit.wider_spacing_m, 11);
    EXPECT_EQ(*fit.wider_needed, 184u);  // 92 lines, 10.9 m apart
    EXPECT_EQ(SurveyFitText(fit),
              "The pattern needs 202 mission lines; 199 are free of the 200. A spacing of 11 m "
              "fits (184 lines).");

    const auto lines = SurveyMissionLines(pattern, 60);
    EXPECT_EQ(PlaceSurvey(list, lines, TSurveyPlacement::kReplaceMission), EditResult::Full);
    EXPECT_EQ(list.count, 1);  // nothing was cut in

    // With 150 lines kept, only a much wider spacing fits the 50 left.
    const TSurveyFit tight = FitSurvey(corners, options, pattern, 50);
    ASSERT_TRUE(tight.wider_spacing_m.has_value());
    EXPECT_LE(*tight.wider_needed, 50u);
    TSurveyOptions narrower = options;
    narrower.spacing_m = *tight.wider_spacing_m - 1;
    EXPECT_GT(Make(corners, narrower).points.size(), 50u);

    // Nothing fits in 1 line.
    const TSurveyFit none = FitSurvey(corners, options, pattern, 1);
    EXPECT_FALSE(none.wider_spacing_m.has_value());
    EXPECT_EQ(SurveyFitText(none),
              "The pattern needs 202 mission lines; 1 are free of the 200. No spacing fits; "
              "delete mission lines or draw a smaller area.");
}

TEST(SurveyPattern, PlacedAtTheSelectedLineOrReplacingTheMission) {
    const TSurveyPattern pattern = Make(Corners(kZurich, Rectangle(100, 60)),
                                        {.spacing_m = 30, .angle_deg = 0, .margin_m = 0});
    const auto lines = SurveyMissionLines(pattern, 45);
    ASSERT_EQ(lines.size(), 8u);
    const TMissionItem takeoff{.command = kTakeoff}, land{.command = kLand};
    TMissionList list;
    list.Assign(std::vector<TMissionItem>{takeoff, land, EndMarker()});
    list.selected = 1;
    ASSERT_EQ(PlaceSurvey(list, lines, TSurveyPlacement::kInsertAtSelected), EditResult::Done);
    ASSERT_EQ(list.count, 11);
    EXPECT_EQ(list.items[0], takeoff);
    for (size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(list.items[1 + i], lines[i]);
    EXPECT_EQ(list.items[9], land);
    EXPECT_EQ(list.items[10], EndMarker());
    EXPECT_EQ(list.selected, 1);

    ASSERT_EQ(PlaceSurvey(list, lines, TSurveyPlacement::kReplaceMission), EditResult::Done);
    ASSERT_EQ(list.count, 9);
    EXPECT_EQ(list.items[8], EndMarker());
    EXPECT_EQ(list.items[0], lines[0]);

    // 192 lines kept: 8 more fit exactly, 9 would not.
    std::vector<TMissionItem> full(191, takeoff);
    full.push_back(EndMarker());
    list.Assign(full);
    EXPECT_EQ(PlaceSurvey(list, lines, TSurveyPlacement::kInsertAtSelected), EditResult::Done);
    EXPECT_EQ(list.count, 200);
    EXPECT_EQ(list.items[199], EndMarker());
    EXPECT_EQ(PlaceSurvey(list, std::span(lines).first(1), TSurveyPlacement::kInsertAtSelected),
              EditResult::Full);
}

TEST(SurveyPattern, SummaryGivesLinesDistanceAndTime) {
    const TSurveyPattern pattern = Make(Corners(kZurich, Rectangle(1000, 400)),
                                        {.spacing_m = 50.5, .angle_deg = 90, .margin_m = 0});
    // 8 lines of 1000 m and 7 turns of 50 m.
    EXPECT_EQ(SurveySummaryText(pattern, 54),
              "8 lines, 16 points, 8.35 km, about 9 min 17 s at 54 km/h");
    EXPECT_EQ(SurveySummaryText(pattern, std::nullopt), "8 lines, 16 points, 8.35 km");
    const TSurveyPattern tiny = Make(Corners(kZurich, Rectangle(20, 10)),
                                     {.spacing_m = 30, .angle_deg = 90, .margin_m = 0});
    EXPECT_EQ(SurveySummaryText(tiny, 36), "1 line, 2 points, 20 m, about 2 s at 36 km/h");
}

TEST(SurveyPattern, PolygonText) {
    auto good = ParsePolygonText("47.1,8.5; 47.2,8.5;47.2, -8.6;");
    ASSERT_TRUE(std::holds_alternative<std::vector<TLatLon>>(good));
    EXPECT_EQ(std::get<std::vector<TLatLon>>(good),
              (std::vector<TLatLon>{{47.1, 8.5}, {47.2, 8.5}, {47.2, -8.6}}));
    const struct {
        const char* text;
        const char* message;
    } bad[] = {
        {"47.1,8.5;47.2", "corner 2 \"47.2\" is not LAT,LON in decimal degrees"},
        {"47.1,8.5,3", "corner 1 \"47.1,8.5,3\" is not LAT,LON in decimal degrees"},
        {"91,8", "corner 1 \"91,8\" is not LAT,LON in decimal degrees"},
        {"47,x", "corner 1 \"47,x\" is not LAT,LON in decimal degrees"},
    };
    for (const auto& b : bad) {
        auto parsed = ParsePolygonText(b.text);
        ASSERT_TRUE(std::holds_alternative<std::string>(parsed)) << b.text;
        EXPECT_EQ(std::get<std::string>(parsed), b.message);
    }
}

// The generated mission goes through the mission file unchanged, and the
// verified write puts exactly it on the simulated board.
TEST(SurveyPattern, MissionFileRoundTripAndVerifiedWriteToTheBoard) {
    const TSurveyPattern pattern =
        Make(Corners(kZurich, Star(5, 400, 150)), {.spacing_m = 40, .angle_deg = 20});
    std::vector<TMissionItem> lines = SurveyMissionLines(pattern, 80);
    lines.push_back(EndMarker());
    ASSERT_LE(lines.size(), kMaxLines);

    test::TempFolder dir;
    const std::string path = dir.File("survey.mission");
    ASSERT_FALSE(SaveMissionFile(path, lines).has_value());
    auto loaded = LoadMissionFile(path);
    ASSERT_TRUE(std::holds_alternative<TMissionFileContents>(loaded));
    EXPECT_EQ(std::get<TMissionFileContents>(loaded).lines, lines);

    CapturePort port;
    TLink link;
    link.builder.SetPort(&port);
    TMissionList list;
    list.Assign(lines);
    uint64_t now = 0;
    TMissionTransfer transfer(link.builder, [&now] { return now; });
    struct Events : LinkEvents {
        TMissionTransfer* transfer;
        TMissionList* list;
        void OnMissionItem(Payload item) override { transfer->OnMissionItem(item, *list); }
    } events;
    events.transfer = &transfer;
    events.list = &list;
    link.SetEvents(&events);
    sim::BoardOptions options;
    options.faults.drop_every = 5;  // answers lost now and then
    sim::SimulatedBoard board(options);
    auto run = [&] {
        for (int i = 0; i < 20000 && transfer.busy(); ++i) {
            now += TMissionTransfer::kTickMs;
            transfer.Tick();
            board.Receive(port.Take());
            board.Advance(300);
            link.Feed(board.TakeOutput());
        }
        EXPECT_FALSE(transfer.busy());
        return transfer.TakeOutcome();
    };
    transfer.StartWrite(list.Lines());
    auto written = run();
    ASSERT_TRUE(written.has_value());
    EXPECT_EQ(TransferOutcomeText(*written),
              "Mission written and verified: " + std::to_string(lines.size()) + " lines");

    list.Reset();
    transfer.StartRead(list);
    auto read = run();
    ASSERT_TRUE(read.has_value());
    EXPECT_TRUE(read->ok());
    EXPECT_EQ(std::vector<TMissionItem>(list.Lines().begin(), list.Lines().end()), lines);
}

}  // namespace
}  // namespace sky::console
