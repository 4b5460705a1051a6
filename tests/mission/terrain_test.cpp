/*
 * Checks how ground heights are read from tile files and how a mission's path is measured against
 * them. The tests write made-up tiles into a temporary folder, point a TElevationFolder at it and
 * compare its answers with heights worked out by hand. The profile tests pass such a folder, the
 * mission lines and a home point to BuildTerrainProfile, then give the result to
 * TerrainWarningText, which returns a question for the user or nothing. Tiles have to be on disk
 * before the lookup that needs them, and complaints about files are read from errors() afterwards.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <vector>

#include "mission/terrain_profile.h"
#include "mission/terrain_tiles.h"
#include "tests/support/elevation_tiles.h"
#include "tests/support/temp_folder.h"

namespace sky::console {
namespace {

using namespace mission;
using terrain::kLargeSide;
using terrain::kNoData;
using terrain::kSmallSide;
using Lines = std::vector<TMissionItem>;

// Positions go into the mission item as whole 1e-7 degrees: 55.5 becomes 555000000. Rounding
// instead of truncating keeps a product that lands just under a whole number from losing a unit,
// and 180 degrees is 1.8e9, which still fits an int32_t. The altitude is in metres above home.
TMissionItem Goto(double lat, double lon, int16_t alt) {
    return {.command = kGotoNavpoint,
            .p1 = static_cast<int32_t>(std::lround(lat * 1e7)),
            .p2 = static_cast<int32_t>(std::lround(lon * 1e7)),
            .p3 = alt};
}

// A plane over the tiles of 55..56 N, 73..75 E: 3600 m per degree north and
// east, whole metres at every post of either size.
double PlaneHeight(double lat, double lon) { return 3600 * (lat - 55) + 3600 * (lon - 73); }

// Row 0 is the northern edge (56 N) and rows run south, while columns run east from `west`. A side
// of n posts has n - 1 gaps per degree, so 1201 posts step by 3 m on the plane and 3601 by 1 m.
// The highest post, at 56 N 75 E, is 10800 m and fits an int16_t.
std::vector<uint8_t> PlaneTile(size_t side, int west) {
    const double span = static_cast<double>(side - 1);
    return test::ElevationTileBytes(side, [&](size_t r, size_t c) {
        return static_cast<int16_t>(std::lround(PlaneHeight(56 - r / span, west + c / span)));
    });
}

// Gives each test its own temporary folder, so a tile written by one test can't answer a lookup in
// another.
class Terrain : public ::testing::Test {
protected:
    void Write(const std::string& name, const std::vector<uint8_t>& bytes) {
        test::WriteBytes(dir_.File(name), bytes);
    }
    test::TempFolder dir_;
};

// A tile is named after its south-west corner, with two digits for latitude and three for
// longitude. Zero counts as north, so {0, -1} gives N00 and not S00.
TEST(TileName, CornersInEveryQuarter) {
    EXPECT_EQ(TileName({55, 37}), "N55E037");
    EXPECT_EQ(TileName({-12, -77}), "S12W077");
    EXPECT_EQ(TileName({0, -1}), "N00W001");
}

// Interpolating between four posts reproduces a plane exactly, so the same formula gives the
// expected height on a post and between posts, and the tolerance can be tiny. The point at 56.0 N
// lies on the top row of N55E073; no N56 tile exists here, so the tile to the south has to answer
// for its own northern edge.
TEST_F(Terrain, InterpolationAtPostsAndBetweenThemOnBothSizes) {
    for (size_t side : {kSmallSide, kLargeSide}) {
        SCOPED_TRACE(side);
        Write("N55E073.hgt", PlaneTile(side, 73));
        TElevationFolder folder(dir_.path().string());
        const double post = 1.0 / static_cast<double>(side - 1);
        const TLatLon points[] = {
            {55.5, 73.5},                        // a post
            {56.0, 73.0},                        // the north-west corner post
            {55.5 + post / 2, 73.5 + post / 4},  // between four posts
            {55.123456, 73.987654},              // anywhere
        };
        for (TLatLon p : points) {
            ASSERT_TRUE(folder.HeightAt(p)) << p.lat << "," << p.lon;
            EXPECT_NEAR(*folder.HeightAt(p), PlaneHeight(p.lat, p.lon), 1e-6);
        }
    }
}

TEST_F(Terrain, BilinearBetweenFourUnequalPosts) {
    // Posts 0 and 10 on the northern row, 20 and 50 on the next one.
    Write("N10E020.hgt", test::ElevationTileBytes(kSmallSide, [](size_t r, size_t c) {
              // The zeros elsewhere don't matter: both lookups fall inside the first cell, whose
              // corners are rows 0 and 1 and columns 0 and 1.
              if (r > 1 || c > 1) return int16_t{0};
              return static_cast<int16_t>(r == 0 ? 10 * c : 20 + 30 * c);
          }));
    TElevationFolder folder(dir_.path().string());
    const double post = 1.0 / 1200;
    // The middle of the cell is the mean of its corners: (0 + 10 + 20 + 50) / 4 = 20.
    EXPECT_NEAR(*folder.HeightAt({11 - post / 2, 20 + post / 2}), 20, 1e-9);
    // A quarter of the way down: halfway along the northern row is 5, halfway along the next is
    // 35, and 5 + 0.25 * 30 = 12.5. Swapped rows or a flipped north-south weight would give
    // another number.
    EXPECT_NEAR(*folder.HeightAt({11 - post / 4, 20 + post / 2}), 12.5, 1e-9);
}

TEST_F(Terrain, NoDataIsReportedAsSuchNeverAsZero) {
    // Holes: every post in column 100 and the one post at row 50, column 50.
    Write("N10E020.hgt", test::ElevationTileBytes(kSmallSide, [](size_t r, size_t c) {
              return c == 100 || (r == 50 && c == 50) ? kNoData : int16_t{7};
          }));
    TElevationFolder folder(dir_.path().string());
    const double post = 1.0 / 1200;
    // Takes fractional row and column numbers counted from the north-west corner at 11 N, 20 E, so
    // the checks below can be written in the same terms as the holes.
    auto at = [&](double row, double col) {
        return folder.HeightAt({11 - row * post, 20 + col * post});
    };
    EXPECT_EQ(at(10, 100), std::nullopt);   // on a hole
    EXPECT_EQ(at(10, 99.5), std::nullopt);  // beside one
    // Of the four posts around this point just one, at row 50 and column 50, is a hole, and that
    // is enough to refuse the height.
    EXPECT_EQ(at(50.5, 50.5), std::nullopt);
    // Exactly on a post its neighbours have no weight, so the hole in column 100 must not spoil
    // column 99 or 101.
    EXPECT_EQ(at(10, 99), 7.0);  // a good post next to a hole
    EXPECT_EQ(at(10, 101), 7.0);
    EXPECT_EQ(folder.HeightAt({12.5, 20.5}), std::nullopt);  // no tile there
    // Neither a hole nor an absent tile is an error; errors() is for files that are there but
    // can't be used.
    EXPECT_TRUE(folder.errors().empty());
}

// The 74 E meridian is both the last column of the western tile and the first column of the
// eastern one, so the height there must not depend on which of them is present.
TEST_F(Terrain, APointOnTheLineBetweenTwoTilesIsAnsweredByEither) {
    // Mixed sizes: 3 arc-seconds west of 74 E, 1 arc-second east of it.
    Write("N55E073.hgt", PlaneTile(kSmallSide, 73));
    Write("N55E074.hgt", PlaneTile(kLargeSide, 74));
    TElevationFolder both(dir_.path().string());
    EXPECT_NEAR(*both.HeightAt({55.25, 74.0}), PlaneHeight(55.25, 74.0), 1e-6);

    std::filesystem::remove(dir_ / "N55E074.hgt");
    // A new folder object is used after the removal, so nothing the first one had read can supply
    // the answer.
    TElevationFolder west_only(dir_.path().string());
    EXPECT_NEAR(*west_only.HeightAt({55.25, 74.0}), PlaneHeight(55.25, 74.0), 1e-6);
    // Just past the shared edge the western tile no longer applies, and its last column must not
    // be stretched eastwards.
    EXPECT_EQ(west_only.HeightAt({55.25, 74.0001}), std::nullopt);
}

TEST_F(Terrain, ZippedTilesDeflatedOrStoredGiveTheSameHeights) {
    const auto tile = PlaneTile(kSmallSide, 73);
    for (bool deflate : {true, false}) {
        test::TempFolder dir;
        test::WriteBytes(dir.File("N55E073.hgt.zip"), test::ZipOf("N55E073.hgt", tile, deflate));
        TElevationFolder folder(dir.path().string());
        ASSERT_TRUE(folder.HeightAt({55.3, 73.7})) << deflate;
        EXPECT_NEAR(*folder.HeightAt({55.3, 73.7}), PlaneHeight(55.3, 73.7), 1e-6);
        EXPECT_TRUE(folder.errors().empty());
    }
}

// A path across many zipped tiles keeps only the last few inflated; one it
// comes back to is inflated again.
TEST_F(Terrain, OnlyTheLastFewZippedTilesStayInflated) {
    // Four tiles more than may stay inflated, so going round all twelve in order forces tiles to
    // be dropped and, in the second round, read again.
    constexpr size_t kKept = 8;
    constexpr int kTiles = static_cast<int>(kKept) + 4;
    for (int lon = 0; lon < kTiles; ++lon) {
        // The tile is filled with its own longitude number, so an answer from the wrong tile shows
        // up as a wrong height.
        const auto tile =
            test::ElevationTileBytes(kSmallSide, [lon](size_t, size_t) { return int16_t(lon); });
        const std::string name = TileName({40, lon}) + ".hgt";
        Write(name + ".zip", test::ZipOf(name, tile, false));
    }
    // The second argument is a budget in bytes, not a number of tiles: one small tile takes 2
    // bytes for each of 1201 x 1201 posts, 2884802 bytes, and eight of them make 23078416.
    TElevationFolder folder(dir_.path().string(), kKept * 2 * kSmallSide * kSmallSide);
    for (int round = 0; round < 2; ++round) {
        for (int lon = 0; lon < kTiles; ++lon) {
            ASSERT_EQ(folder.HeightAt({40.5, lon + 0.5}), lon);
            EXPECT_LE(folder.open_tiles(), kKept);
        }
    }
    EXPECT_TRUE(folder.errors().empty());
}

TEST_F(Terrain, DamagedOrTruncatedFilesAreRefusedWithTheirName) {
    const auto tile = PlaneTile(kSmallSide, 73);
    auto zip = test::ZipOf("N55E073.hgt", tile);
    auto truncated_zip = zip;
    // Half of the file is enough to lose the end-of-directory record, without which a zip can't be
    // recognised.
    truncated_zip.resize(zip.size() / 2);
    auto bad_crc = zip;
    bad_crc[14] ^= 1;  // the check sum in the local header is not read;
    // Counted back from the end of the archive: 22 bytes of end record, 11 for the name
    // "N55E073.hgt" and 46 of fixed directory header lead to the start of the entry, and its check
    // sum begins 16 bytes in. Changing the name's length or adding a zip comment would move this
    // offset.
    bad_crc[bad_crc.size() - 22 - 11 - 46 + 16] ^= 1;  // the directory's is
    auto wrong_size = test::ZipOf("N55E073.hgt", std::vector<uint8_t>(1000, 0));
    auto no_tile = test::ZipOf("readme.txt", tile);
    struct Case {
        const char* file;
        std::vector<uint8_t> bytes;
        const char* why;
    };
    // The first case is one post (2 bytes) short of a full tile. The wrong-size and no-tile
    // archives are sound zip files, so they get past the archive checks and are refused for their
    // contents.
    const Case cases[] = {
        {"N55E073.hgt", std::vector<uint8_t>(tile.begin(), tile.end() - 2),
         "not an elevation tile"},
        {"N55E073.hgt", {}, "not an elevation tile"},
        {"N55E073.hgt.zip", truncated_zip, "not a zip file"},
        {"N55E073.hgt.zip", bad_crc, "check sum"},
        {"N55E073.hgt.zip", wrong_size, "not an elevation tile (1000 bytes"},
        {"N55E073.hgt.zip", no_tile, "no .hgt file"},
        {"N55E073.hgt.zip", std::vector<uint8_t>(100, 'x'), "not a zip file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        test::TempFolder dir;
        test::WriteBytes(dir.File(c.file), c.bytes);
        TElevationFolder folder(dir.path().string());
        EXPECT_EQ(folder.HeightAt({55.5, 73.5}), std::nullopt);
        // A second point in the same tile, to give the folder a chance to report the same file
        // again.
        EXPECT_EQ(folder.HeightAt({55.6, 73.6}), std::nullopt);
        ASSERT_EQ(folder.errors().size(), 1u);  // refused once, not at every lookup
        EXPECT_NE(folder.errors()[0].find(c.file), std::string::npos) << folder.errors()[0];
        EXPECT_NE(folder.errors()[0].find(c.why), std::string::npos) << folder.errors()[0];
    }
}

// Something stands under a tile's name but is no tile: refused by name with
// the reason, never taken for a missing tile.
TEST(TerrainNames, WhatIsNamedLikeATileButIsNoneIsRefused) {
    namespace fs = std::filesystem;
    struct Case {
        const char* what;
        void (*make)(const fs::path& at);
        const char* why;
    };
    // Each function creates its entry exactly at the tile's path. The first link's target is its
    // own bare file name, which resolves beside the link and so leads back to itself. The last two
    // reasons are the operating system's own wording. A plain "does it exist" check follows links
    // and would take the dangling one for a missing tile.
    const Case cases[] = {
        {"a folder", [](const fs::path& at) { fs::create_directory(at); }, "not a regular file"},
        {"a link to itself", [](const fs::path& at) { fs::create_symlink(at.filename(), at); },
         "Too many levels of symbolic links"},
        {"a link to nothing",
         [](const fs::path& at) { fs::create_symlink("gone/N55E073.hgt", at); },
         "No such file or directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::TempFolder dir;
        c.make(dir / "N55E073.hgt");
        TElevationFolder folder(dir.path().string());
        EXPECT_EQ(folder.HeightAt({55.5, 73.5}), std::nullopt);
        ASSERT_EQ(folder.errors().size(), 1u);
        EXPECT_NE(folder.errors()[0].find("N55E073.hgt"), std::string::npos) << folder.errors()[0];
        EXPECT_NE(folder.errors()[0].find(c.why), std::string::npos) << folder.errors()[0];
    }
}

// ---- Profile ----

TEST_F(Terrain, AMissionAcrossTwoTilesIsSampledOverBoth) {
    Write("N55E073.hgt", PlaneTile(kSmallSide, 73));
    Write("N55E074.hgt", PlaneTile(kLargeSide, 74));
    TElevationFolder folder(dir_.path().string());
    const TLatLon home{55.5, 73.5};
    // With this end marker the path stops at the last point, hence a single leg and no way home.
    const Lines lines = {Goto(55.5, 74.5, 100), {.command = kEndRepeatMission}};
    TTerrainProfile profile = BuildTerrainProfile(lines, home, folder);
    ASSERT_TRUE(profile.home_terrain_m);
    EXPECT_NEAR(*profile.home_terrain_m, PlaneHeight(55.5, 73.5), 1e-6);
    EXPECT_FALSE(profile.returns_home);
    ASSERT_EQ(profile.legs.size(), 1u);
    EXPECT_EQ(profile.legs[0].line, 1);
    EXPECT_EQ(profile.uncovered_m, 0);
    const double length = LegLength(home, {55.5, 74.5});
    EXPECT_NEAR(profile.length_m, length, 1e-6);
    // Both ends are sampled and the gaps are at most 30 m: a leg of 100 m would have ceil(100 /
    // 30) + 1 = 5 samples with four gaps.
    EXPECT_EQ(profile.samples.size(), static_cast<size_t>(std::ceil(length / 30)) + 1);
    // Starts below zero so that the first sample, at distance 0, passes the gap check as well.
    double last_distance = -1;
    bool west = false, east = false;
    for (const TProfileSample& s : profile.samples) {
        ASSERT_TRUE(s.terrain_m) << s.at.lon;
        EXPECT_NEAR(*s.terrain_m, PlaneHeight(s.at.lat, s.at.lon), 1e-6);
        EXPECT_NEAR(s.planned_m, *profile.home_terrain_m + 100, 1e-9);
        EXPECT_LE(s.distance_m - last_distance, 30.0 + 1e-9);
        last_distance = s.distance_m;
        (s.at.lon < 74 ? west : east) = true;
    }
    EXPECT_TRUE(west && east);
    // The plane rises to the east: the end of the leg is the lowest.
    ASSERT_TRUE(profile.lowest);
    // Home is at 3600 m, so the plan is to fly at 3700 m; the ground at the end is 7200 m, which
    // leaves -3500 m. A negative clearance means the path runs below the ground.
    EXPECT_NEAR(profile.lowest->clearance_m, 100 - 3600, 1e-6);
    EXPECT_NEAR(profile.lowest->distance_m, length, 1e-6);
}

TEST_F(Terrain, TheHillCaseAgainstAHandComputedMinimum) {
    Write("N55E073.hgt", test::HillTileBytes());
    TElevationFolder folder(dir_.path().string());
    const TLatLon home{55.5, 73.2};
    // Line 2 crosses the top of the hill at 210 m above home (310 m above
    // the sea): 10 m over the plateau. Home is 100 m high.
    const Lines lines = {Goto(55.5, 73.3, 210), Goto(55.5, 73.8, 210), Goto(55.8, 73.8, 210),
                         EndMarker()};
    TTerrainProfile profile = BuildTerrainProfile(lines, home, folder);
    ASSERT_TRUE(profile.lowest);
    EXPECT_NEAR(profile.lowest->clearance_m, 10, 1e-9);
    EXPECT_EQ(profile.lowest->line, 2);
    // On the plateau, 5 posts either side of the top.
    const double first_leg = LegLength(home, {55.5, 73.3});
    const TLatLon turn{55.5, 73.3};
    // The path is judged at samples up to 30 m apart, so one step of slack is allowed before the
    // plateau's western edge.
    EXPECT_GE(profile.lowest->distance_m,
              first_leg + LegLength(turn, {55.5, 73.5 - 5.0 / 1200}) - 30);
    EXPECT_LE(profile.lowest->distance_m, first_leg + LegLength(turn, {55.5, 73.5 + 5.0 / 1200}));
    EXPECT_TRUE(profile.returns_home);
    ASSERT_EQ(profile.legs.size(), 4u);
    EXPECT_EQ(profile.LowLegs(30), (std::vector<bool>{false, true, false, false}));
    EXPECT_EQ(profile.legs[3].line, 4);  // back home after the end marker
    EXPECT_NEAR(*profile.legs[0].lowest_m, 210, 1e-9);
    EXPECT_EQ(profile.uncovered_m, 0);
    EXPECT_EQ(TerrainWarningText(profile, 30),
              "Line 2 passes 10 m above the terrain (limit 30 m). Write anyway?");
    // The limit itself is still allowed: a clearance of 10 m against a limit of 10 m raises no
    // question.
    EXPECT_EQ(TerrainWarningText(profile, 10), std::nullopt);
    EXPECT_EQ(profile.LowLegs(10), std::vector<bool>(4, false));  // 10 m is not under 10 m
}

TEST_F(Terrain, TheClimbOutAndTheWayHomeAreFlownAtTheirEndsAltitudes) {
    Write("N55E073.hgt",
          test::ElevationTileBytes(kSmallSide, [](size_t, size_t) { return int16_t{100}; }));
    TElevationFolder folder(dir_.path().string());
    // A repeat flies lines 2 and 3 twice, and the listing names lines 2, 3.
    const Lines lines = {Goto(55.5, 73.3, 50),
                         Goto(55.5, 73.4, 80),
                         {.command = kGotoCurrentOffset, .p1 = 500, .p3 = -20},
                         {.command = kRepeat, .jump_line = 1, .p3 = 1},
                         EndMarker()};
    TTerrainProfile profile = BuildTerrainProfile(lines, {55.5, 73.2}, folder);
    std::vector<int> names;
    for (const TLegClearance& leg : profile.legs) names.push_back(leg.line);
    EXPECT_EQ(names, (std::vector<int>{1, 2, 3, 2, 3, 5}));
    ASSERT_EQ(profile.legs.size(), 6u);
    EXPECT_NEAR(*profile.legs[0].lowest_m, 50, 1e-9);  // not 0 at home
    EXPECT_NEAR(*profile.legs[2].lowest_m, 60, 1e-9);
    EXPECT_NEAR(*profile.legs[5].lowest_m, 60, 1e-9);  // home at the last altitude
    // Ground at 100 m plus the lowest altitude, 50 m. A climb-out drawn as a slope from the ground
    // at home would dip under this.
    for (const TProfileSample& s : profile.samples) EXPECT_GE(s.planned_m, 150 - 1e-9);
}

TEST_F(Terrain, GroundWithoutDataIsCountedAndNamed) {
    // Only the western half of the path has a tile.
    Write("N55E073.hgt", PlaneTile(kSmallSide, 73));
    // Ten bytes can't be a tile, so the eastern half is uncovered and there is also a reason to
    // quote in the warning.
    Write("N55E074.hgt", std::vector<uint8_t>(10, 0));
    TElevationFolder folder(dir_.path().string());
    // At 3000 m above home the path clears the covered ground by at least 1200 m, so the warning
    // can come only from the missing data.
    const Lines lines = {Goto(55.5, 74.5, 3000), {.command = kEndRepeatMission}};
    TTerrainProfile profile = BuildTerrainProfile(lines, {55.5, 73.5}, folder);
    EXPECT_NEAR(profile.uncovered_m, profile.length_m / 2, 30);
    const auto text = TerrainWarningText(profile, 30);
    ASSERT_TRUE(text);
    const std::string half = std::to_string(std::lround(profile.uncovered_m)) +
                             " m of the path (50 %) crosses ground without elevation data.";
    EXPECT_NE(text->find(half), std::string::npos) << *text;
    EXPECT_NE(text->find("N55E074.hgt: not an elevation tile"), std::string::npos) << *text;
}

// Planned altitudes are relative to the ground at home. Without that height no clearance can be
// computed, so no samples are made and the user is told that nothing was checked.
TEST_F(Terrain, NoDataAtHomeJudgesNothingAndSaysSo) {
    TElevationFolder folder(dir_.path().string());
    const Lines lines = {Goto(55.5, 73.3, 50), EndMarker()};
    TTerrainProfile profile = BuildTerrainProfile(lines, {55.5, 73.2}, folder);
    EXPECT_FALSE(profile.home_terrain_m);
    EXPECT_TRUE(profile.samples.empty());
    EXPECT_EQ(TerrainWarningText(profile, 30),
              "There is no elevation data at home, so the terrain clearance was not checked. "
              "Write anyway?");
    // A mission that goes nowhere asks nothing.
    EXPECT_EQ(TerrainWarningText(BuildTerrainProfile(Lines{EndMarker()}, {55.5, 73.2}, folder), 30),
              std::nullopt);
}

TEST(TerrainWarning, Texts) {
    struct Case {
        double clearance;
        int32_t limit;
        std::optional<std::string> text;
    };
    // The figure is rounded down, not to the nearest metre: 29.6 reads as 29, since "30 m (limit
    // 30 m)" would contradict the warning, and -7.5 goes to -8 and reads as 8 m below.
    const Case cases[] = {
        {12, 30, "Line 4 passes 12 m above the terrain (limit 30 m). Write anyway?"},
        {29.6, 30, "Line 4 passes 29 m above the terrain (limit 30 m). Write anyway?"},
        {-7.5, 30, "Line 4 passes 8 m below the terrain (limit 30 m). Write anyway?"},
        {30, 30, std::nullopt},
    };
    for (const Case& c : cases) {
        TTerrainProfile profile;
        // Without a home height the text would be the one about missing elevation data, whatever
        // the clearance.
        profile.home_terrain_m = 100;
        profile.length_m = 1000;
        profile.lowest = TLowestClearance{c.clearance, 4, 500};
        EXPECT_EQ(TerrainWarningText(profile, c.limit), c.text) << c.clearance;
    }
}

}  // namespace
}  // namespace sky::console
