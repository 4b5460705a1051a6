// Planning offline areas: tile counts of the view area and of mission paths,
// the 20,000-tile refusal, and the coverage check against a real database.
#include "mission/offline_plan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <tuple>

#include "store/settings_store.h"
#include "tests/support/temp_folder.h"

namespace sky::console {
namespace {

using Place = std::tuple<int, int, int>;  // z, x, y

std::set<Place> Places(const TAreaTiles& area) {
    std::set<Place> places;
    for (const TileAddress& t : area.places) places.emplace(t.z, t.x, t.y);
    return places;
}

std::set<Place> PlacesAt(const TAreaTiles& area, int zoom) {
    std::set<Place> places;
    for (const TileAddress& t : area.places) {
        if (t.z == zoom) places.emplace(t.z, t.x, t.y);
    }
    return places;
}

// Columns x0..x1 by rows y0..y1 at one zoom.
std::set<Place> Block(int zoom, std::initializer_list<int> xs, std::initializer_list<int> ys) {
    std::set<Place> places;
    for (int x : xs) {
        for (int y : ys) places.emplace(zoom, x, y);
    }
    return places;
}

TEST(ViewAreaTiles, CountsPerZoomRange) {
    struct Case {
        const char* what;
        TPixel centre;
        int zoom, deepest;
        size_t places;
    };
    const TPixel deep{1000 * 256 + 10, 2000 * 256 + 200};
    const Case cases[] = {
        {"the 3x3 only", deep, 18, 18, 9},
        {"two levels deeper: 9 + 36 + 144", deep, 18, 20, 189},
        {"deeper than 20 is cut at 20", deep, 18, 30, 189},
        {"at most four levels deeper", {100 * 256, 100 * 256}, 10, 30, 9 * (1 + 4 + 16 + 64 + 256)},
        {"a deepest level above the zoom means the zoom", deep, 18, 12, 9},
        {"zoom 1 wraps onto its 2x2 tiles", {256, 256}, 1, 1, 4},
        {"zoom 1 and four deeper: the whole world", {256, 256}, 1, 5, 4 + 16 + 64 + 256 + 1024},
        {"zoom 2 around the corner tile", {10, 10}, 2, 2, 9},
    };
    for (const Case& c : cases) {
        const TAreaTiles area = ViewAreaTiles(c.centre, c.zoom, c.deepest);
        EXPECT_FALSE(area.beyond_limit) << c.what;
        EXPECT_EQ(area.places.size(), c.places) << c.what;
        EXPECT_EQ(Places(area).size(), area.places.size()) << c.what << ": duplicates";
    }
}

TEST(ViewAreaTiles, CoversTheSameGroundAtEachLevel) {
    const TAreaTiles area = ViewAreaTiles({1000 * 256 + 10, 2000 * 256 + 200}, 17, 18);
    EXPECT_EQ(PlacesAt(area, 17), Block(17, {999, 1000, 1001}, {1999, 2000, 2001}));
    std::set<Place> children;
    for (int x = 1998; x <= 2003; ++x) {
        for (int y = 3998; y <= 4003; ++y) children.emplace(18, x, y);
    }
    EXPECT_EQ(PlacesAt(area, 18), children);
    // Ordered by zoom, then column, then row.
    EXPECT_TRUE(std::is_sorted(area.places.begin(), area.places.end(), [](auto& a, auto& b) {
        return std::tie(a.z, a.x, a.y) < std::tie(b.z, b.x, b.y);
    }));
}

TEST(ViewAreaTiles, WrapsAroundTheWorldAtLowZoom) {
    // Centre tile (0, 0) at zoom 2: the columns and rows to its left and top
    // are the last ones of the world.
    EXPECT_EQ(Places(ViewAreaTiles({10, 10}, 2, 2)), Block(2, {3, 0, 1}, {3, 0, 1}));
    // At zoom 1 the offsets -1 and +1 land on the same tile.
    EXPECT_EQ(Places(ViewAreaTiles({256, 256}, 1, 1)), Block(1, {0, 1}, {0, 1}));
}

TEST(PathAreaTiles, CountsOfPathsWithAMargin) {
    // Along the equator from 0 to 45 degrees east: at zoom z the line runs
    // on the first row of the southern half, from column 2^(z-1) to
    // 0.625 * 2^z; with one tile around it that is 2^z/8 + 3 columns by 3 rows.
    const std::vector<TLatLon> equator{{0, 0}, {0, 45}};
    auto along_equator = [](int z) { return size_t(((1 << z) / 8 + 3) * 3); };
    struct Case {
        const char* what;
        std::vector<TLatLon> path;
        int zoom, deepest, margin;
        size_t places;
    };
    const Case cases[] = {
        {"equator, zoom 8", equator, 8, 8, 1, along_equator(8)},
        {"equator, zoom 8 to 12", equator, 8, 12, 1,
         along_equator(8) + along_equator(9) + along_equator(10) + along_equator(11) +
             along_equator(12)},
        {"home alone", {{55.02, 73.43}}, 10, 10, 1, 9},
        {"home alone, no margin", {{55.02, 73.43}}, 10, 10, 0, 1},
        {"a point repeated", {{55.02, 73.43}, {55.02, 73.43}, {55.02, 73.43}}, 10, 10, 1, 9},
        {"no path", {}, 10, 14, 1, 0},
        // Along the meridian from the equator to 60 N at zoom 4: rows 4 to 8 of column 8.
        {"meridian, no margin", {{0, 0}, {60, 0}}, 4, 4, 0, 5},
        {"meridian, margin", {{0, 0}, {60, 0}}, 4, 4, 1, 7 * 3},
    };
    for (const Case& c : cases) {
        const TAreaTiles area = PathAreaTiles(c.path, c.zoom, c.deepest, c.margin);
        EXPECT_FALSE(area.beyond_limit) << c.what;
        EXPECT_EQ(area.places.size(), c.places) << c.what;
        EXPECT_EQ(Places(area).size(), area.places.size()) << c.what << ": duplicates";
    }
    EXPECT_EQ(Places(PathAreaTiles(equator, 8, 8, 1)),
              Block(8, {127, 128, 129, 130, 131, 132, 133, 134, 135, 136, 137, 138,
                        139, 140, 141, 142, 143, 144, 145, 146, 147, 148, 149, 150,
                        151, 152, 153, 154, 155, 156, 157, 158, 159, 160, 161},
                    {127, 128, 129}));
}

TEST(PathAreaTiles, CrossesTheDateLineTheShortWay) {
    // 0.2 degrees across the 180th meridian at zoom 3: columns 7 and 0 with
    // their neighbours 6 and 1, never the long way round through 2..5.
    const std::vector<TLatLon> path{{0, 179.9}, {0, -179.9}};
    EXPECT_EQ(Places(PathAreaTiles(path, 3, 3, 1)), Block(3, {6, 7, 0, 1}, {3, 4, 5}));
}

TEST(PathAreaTiles, StopsAtThePoleAndWrapsColumnsAtZoomOne) {
    // Near the north edge at zoom 1: row 0 and the row below; no row above.
    EXPECT_EQ(Places(PathAreaTiles(std::vector<TLatLon>{{85, 0}}, 1, 1, 1)),
              Block(1, {0, 1}, {0, 1}));
}

TEST(PathAreaTiles, ADiagonalSegmentTakesEveryTileItCrossesAndNoOther) {
    struct Case {
        TLatLon from, to;
        int zoom;
    };
    const Case cases[] = {
        {{55.0, 73.0}, {55.3, 73.9}, 12},
        {{55.3, 73.9}, {55.0, 73.0}, 12},
        {{-33.9, 151.1}, {-33.7, 151.0}, 14},
        {{10.0, 10.0}, {10.5, 10.5}, 10},
    };
    for (const Case& c : cases) {
        const std::vector<TLatLon> path{c.from, c.to};
        const std::set<Place> got = Places(PathAreaTiles(path, c.zoom, c.zoom, 0));
        const TPixel a = LatLonToPixel(c.from.lat, c.from.lon, c.zoom);
        const TPixel b = LatLonToPixel(c.to.lat, c.to.lon, c.zoom);
        // Every point of the line, a fifth of a pixel apart, lies in a listed tile.
        const int steps = 5 * std::max(std::abs(b.x - a.x), std::abs(b.y - a.y));
        for (int i = 0; i <= steps; ++i) {
            const double x = a.x + double(b.x - a.x) * i / steps;
            const double y = a.y + double(b.y - a.y) * i / steps;
            const Place p{c.zoom, int(std::floor(x / 256)), int(std::floor(y / 256))};
            ASSERT_TRUE(got.count(p)) << "gap at step " << i << " of zoom " << c.zoom;
        }
        // A line crosses one column or row edge at a time.
        const size_t most = std::abs(b.x / 256 - a.x / 256) + std::abs(b.y / 256 - a.y / 256) + 1;
        EXPECT_LE(got.size(), most);
    }
}

TEST(PathAreaTiles, StopsCountingFarBeyondTheLimit) {
    // Along the whole equator at zoom 16 to 20: millions of tiles.
    const std::vector<TLatLon> path{{0, -179}, {0, 0}, {0, 179}};
    const TAreaTiles area = PathAreaTiles(path, 16, 20, 1);
    EXPECT_TRUE(area.beyond_limit);
    EXPECT_LE(area.places.size(), size_t(3 * offline::kMaxPlaces));
}

class OfflinePlanTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(store.OpenStore()) << store.OpenError(); }

    void Cache(TileLayer layer, int z, int x, int y) {
        ASSERT_TRUE(cache.StoreTile(layer, {x, y, z}, std::vector<uint8_t>(120, 1)));
    }

    test::TempFolder folder;
    SettingsStore store{folder.File("tq_data")};
    TileCache cache{store};
};

TEST_F(OfflinePlanTest, BothLayersOfEveryPlaceLessWhatIsCached) {
    const TAreaTiles area = ViewAreaTiles({1000 * 256, 2000 * 256}, 17, 18);
    Cache(TileLayer::kSatellite, 17, 1000, 2000);
    Cache(TileLayer::kOverlay, 17, 1000, 2000);
    Cache(TileLayer::kSatellite, 18, 2000, 4000);
    Cache(TileLayer::kSatellite, 16, 500, 1000);   // another zoom: not part of the area
    Cache(TileLayer::kSatellite, 17, 1005, 2000);  // outside the area
    const TAreaPlan plan = PlanDownload(area, store);
    EXPECT_FALSE(plan.Refused());
    EXPECT_EQ(plan.cached, 3);
    ASSERT_EQ(plan.tiles.size(), 2 * (9 + 36) - 3);
    // Zoom 17 first, each place's satellite tile before its overlay tile.
    EXPECT_EQ(plan.tiles[0], (OfflineTile{TileLayer::kSatellite, {999, 1999, 17}}));
    EXPECT_EQ(plan.tiles[1], (OfflineTile{TileLayer::kOverlay, {999, 1999, 17}}));
    for (size_t i = 0; i < 16; ++i) EXPECT_EQ(plan.tiles[i].tile.z, 17);
    EXPECT_EQ(plan.tiles[16], (OfflineTile{TileLayer::kSatellite, {1998, 3998, 18}}));
    const auto has = [&](OfflineTile t) {
        return std::find(plan.tiles.begin(), plan.tiles.end(), t) != plan.tiles.end();
    };
    EXPECT_FALSE(has({TileLayer::kSatellite, {1000, 2000, 17}}));
    EXPECT_FALSE(has({TileLayer::kSatellite, {2000, 4000, 18}}));
    EXPECT_TRUE(has({TileLayer::kOverlay, {2000, 4000, 18}}));
    EXPECT_EQ(AreaPlanText(plan), "87 tiles to download (3 already cached).");
}

TEST_F(OfflinePlanTest, MoreThanTwentyThousandTilesAreRefusedWithTheirCount) {
    const std::vector<TLatLon> equator{{0, 0}, {0, 45}};
    struct Case {
        int zoom, deepest;
        bool refused;
        const char* text;
    };
    const Case cases[] = {
        {8, 12, false, "6,042 tiles to download (0 already cached)."},
        {10, 14, true,
         "This area would take 23,898 tiles; at most 20,000 can be downloaded at once. Choose a "
         "smaller area or fewer zoom levels."},
    };
    for (const Case& c : cases) {
        const TAreaPlan plan = PlanDownload(PathAreaTiles(equator, c.zoom, c.deepest, 1), store);
        EXPECT_EQ(plan.Refused(), c.refused) << c.zoom;
        EXPECT_EQ(AreaPlanText(plan), c.text);
    }
    const TAreaPlan huge = PlanDownload(
        PathAreaTiles(std::vector<TLatLon>{{0, -179}, {0, 0}, {0, 179}}, 16, 20, 1), store);
    EXPECT_TRUE(huge.Refused());
    EXPECT_EQ(AreaPlanText(huge),
              "This area would take more than 2,000,000 tiles; at most 20,000 can be downloaded "
              "at once. Choose a smaller area or fewer zoom levels.");
}

TEST(AreaPlan, TheLimitItselfIsAllowed) {
    TAreaPlan plan;
    plan.tiles.resize(20000);
    EXPECT_FALSE(plan.Refused());
    EXPECT_EQ(AreaPlanText(plan), "20,000 tiles to download (0 already cached).");
    plan.tiles.resize(20001);
    EXPECT_TRUE(plan.Refused());
    plan.tiles.clear();
    plan.cached = 18;
    EXPECT_EQ(AreaPlanText(plan), "Every tile of this area is already cached.");
}

TEST_F(OfflinePlanTest, CachedTilesAreSkippedAcrossTheDateLine) {
    const std::vector<TLatLon> path{{0, 179.9}, {0, -179.9}};
    Cache(TileLayer::kSatellite, 3, 0, 4);
    Cache(TileLayer::kOverlay, 3, 7, 4);
    const TAreaPlan plan = PlanDownload(PathAreaTiles(path, 3, 3, 1), store);
    EXPECT_EQ(plan.cached, 2);
    EXPECT_EQ(plan.tiles.size(), 2 * 12 - 2);
}

TEST_F(OfflinePlanTest, CoverageCountsTheMissingTilesUnderThePath) {
    // Along the meridian at zoom 4: rows 4 to 8 of column 8.
    const std::vector<TLatLon> path{{0, 0}, {60, 0}};
    TCoverage none = CheckCoverage(path, 4, store);
    EXPECT_EQ(none.places, 5);
    EXPECT_FALSE(none.Covered());
    EXPECT_EQ(CoverageText(none),
              "At zoom 4, 10 of the 10 tiles under the mission path are not cached (5 satellite, "
              "5 overlay).");

    for (int y = 4; y <= 8; ++y) Cache(TileLayer::kSatellite, 4, 8, y);
    for (int y = 4; y <= 6; ++y) Cache(TileLayer::kOverlay, 4, 8, y);
    Cache(TileLayer::kOverlay, 5, 16, 14);  // the right place at another zoom
    TCoverage some = CheckCoverage(path, 4, store);
    EXPECT_EQ(some.missing_satellite, 0);
    EXPECT_EQ(some.missing_overlay, 2);
    EXPECT_EQ(CoverageText(some),
              "At zoom 4, 2 of the 10 tiles under the mission path are not cached (0 satellite, 2 "
              "overlay).");

    for (int y = 7; y <= 8; ++y) Cache(TileLayer::kOverlay, 4, 8, y);
    TCoverage all = CheckCoverage(path, 4, store);
    EXPECT_TRUE(all.Covered());
    EXPECT_EQ(CoverageText(all),
              "The mission path is covered for offline use at zoom 4: all 10 tiles under it are "
              "cached.");
    // One level deeper nothing is cached.
    EXPECT_FALSE(CheckCoverage(path, 5, store).Covered());
}

TEST_F(OfflinePlanTest, AClosedStoreHasNothingCached) {
    store.CloseStore();
    const TAreaPlan plan = PlanDownload(ViewAreaTiles({256 * 5, 256 * 5}, 4, 4), store);
    EXPECT_EQ(plan.tiles.size(), 18u);
    EXPECT_FALSE(CheckCoverage(std::vector<TLatLon>{{0, 0}}, 4, store).Covered());
}

TEST(GroupedNumber, Cases) {
    const std::pair<int64_t, const char*> cases[] = {
        {0, "0"},          {999, "999"},           {1000, "1,000"},
        {20000, "20,000"}, {1234567, "1,234,567"}, {-45678, "-45,678"},
    };
    for (const auto& [n, text] : cases) EXPECT_EQ(GroupedNumber(n), text);
}

}  // namespace
}  // namespace sky::console
