// Added map sources, the cache limit and MBTiles files, on real database
// files in a temp folder.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdio>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "store/cache_trim.h"
#include "store/map_sources.h"
#include "store/mbtiles.h"
#include "store/offline_areas.h"
#include "store/tile_cache.h"
#include "tests/support/mbtiles_file.h"
#include "tests/support/temp_folder.h"
#include "tests/support/tile_heads.h"

namespace sky {
namespace {

using test::NamedTile;
using test::NameIn;
using test::Sqlite3Program;

// ASSERT_TRUE returns only from the function it stands in, so a failed write is recorded with its
// path but the calling test runs on. The macro also needs a function returning void, which is why
// this one gives nothing back.
void WriteMbtiles(const std::string& path,
                  const std::vector<std::pair<std::string, std::string>>& meta,
                  const std::vector<std::pair<TileAddress, std::vector<uint8_t>>>& tiles) {
    ASSERT_TRUE(test::WriteMbtiles(path, meta, tiles)) << path;
}

// Everything here works on one settings store. The members are built in the order declared and
// destroyed in reverse: the folder must come before the store whose file lies in it, and the store
// before the sources and the tile cache that refer to it.
class MapCacheTest : public ::testing::Test {
protected:
    // Has to succeed before a test touches the sources or the tiles, since they all reach the
    // database through this store.
    void SetUp() override { ASSERT_TRUE(store.OpenStore()) << store.OpenError(); }

    // Gives the id of the new source, or -1 when Add refused it. The guard is needed because
    // std::get on the wrong alternative throws, which would hide the failed expectation behind an
    // exception.
    int64_t AddSource(const std::string& name) {
        TileSource s;
        s.name = name;
        s.url_template = "http://127.0.0.1/{z}/{x}/{y}.png";
        auto added = sources.Add(s);
        EXPECT_TRUE(std::holds_alternative<int64_t>(added));
        return std::holds_alternative<int64_t>(added) ? std::get<int64_t>(added) : -1;
    }

    // Reads the tables directly, so a test sees what is really left after a trim. Built-in
    // satellite tiles are given source 0, and overlay tiles are not looked at. The tuples run
    // source, zoom, column, row, while a TileAddress is written column, row, zoom: {3, 0, 12} of
    // the built-in source comes back as {0, 12, 3, 0}.
    std::set<std::tuple<int64_t, int, int, int>> Places() {
        std::set<std::tuple<int64_t, int, int, int>> places;
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(store.Connection(),
                           "SELECT 0, z, x, y FROM gmap_sat UNION SELECT source, z, x, y FROM "
                           "source_tiles",
                           -1, &st, nullptr);
        while (sqlite3_step(st) == SQLITE_ROW) {
            places.emplace(sqlite3_column_int64(st, 0), sqlite3_column_int(st, 1),
                           sqlite3_column_int(st, 2), sqlite3_column_int(st, 3));
        }
        sqlite3_finalize(st);
        return places;
    }

    test::TempFolder folder;
    SettingsStore store{folder.File("tq_data")};
    // The lambda below captures this and reads the member at each call, so a test that sets clock
    // decides the time of the next MarkShown. No test has to wait for real time to pass.
    int64_t clock = 1000;
    MapSources sources{store, [this] { return clock; }};
    TileCache builtin{store};
    // TrimCache takes a stop flag; no test of this fixture sets it, so each trim runs to its own
    // end.
    std::atomic<bool> stop{false};
};

// Two sources and the built-in tables are asked for the same place, so a lookup that forgot the
// source would find a neighbour's tile.
TEST_F(MapCacheTest, SourcesKeepTheirOwnTilesBesideTheBuiltInTables) {
    const int64_t a = AddSource("Field A");
    const int64_t b = AddSource("Field B");
    // Adding the very record that Find returns must fail by its name. The refusal comes back as
    // text in the variant, not as an id.
    EXPECT_EQ(std::get<std::string>(sources.Add(*sources.Find("Field A"))),
              "A map source named \"Field A\" exists already.");
    ASSERT_TRUE(sources.StoreTile(a, {1, 2, 3}, NamedTile({1, 2, 3})));
    // The picture is named 9/9/9 although it is stored at 3/1/2. Reading it back therefore tells
    // which source answered, which the address alone could not.
    ASSERT_TRUE(sources.StoreTile(b, {1, 2, 3}, NamedTile({9, 9, 9})));
    EXPECT_EQ(NameIn(sources.ReadTile(sources.FindTile(a, {1, 2, 3}))), "3/1/2");
    EXPECT_EQ(NameIn(sources.ReadTile(sources.FindTile(b, {1, 2, 3}))), "9/9/9");
    // FindTile gives -1 for a place without a tile and a number from 0 up for one that has it,
    // which is what the checks for less than 0 in these tests rely on.
    EXPECT_EQ(sources.FindTile(a, {1, 2, 4}), -1);
    EXPECT_EQ(builtin.FindTile(TileLayer::kSatellite, {1, 2, 3}), -1);

    ASSERT_EQ(sources.List().size(), 2u);
    // Removing a source takes its tiles along, while the tile of the other source at the same
    // address stays.
    EXPECT_TRUE(sources.Remove(a));
    EXPECT_EQ(sources.FindTile(a, {1, 2, 3}), -1);
    EXPECT_GE(sources.FindTile(b, {1, 2, 3}), 0);
    EXPECT_EQ(sources.List().size(), 1u);
}

// The sizes 100, 50, 70 and 30 are chosen so that each sum below shows which tiles went into it.
TEST_F(MapCacheTest, UsagePerSourceAndZoomAndRemovalByZoom) {
    const int64_t a = AddSource("Field A");
    builtin.StoreTile(TileLayer::kSatellite, {0, 0, 5}, std::vector<uint8_t>(100, 1));
    builtin.StoreTile(TileLayer::kOverlay, {0, 0, 5}, std::vector<uint8_t>(50, 1));
    sources.StoreTile(a, {0, 0, 5}, std::vector<uint8_t>(70, 1));
    sources.StoreTile(a, {0, 0, 6}, std::vector<uint8_t>(30, 1));
    const std::vector<CacheUsage> usage = sources.Usage();
    // One entry per source and zoom, the built-in source first and zooms rising within a source.
    // Satellite and overlay share an entry: 2 tiles of 100 + 50 = 150 bytes at zoom 5.
    ASSERT_EQ(usage.size(), 3u);
    EXPECT_EQ(usage[0].source, kBuiltInSource);
    EXPECT_EQ(usage[0].tiles, 2);
    EXPECT_EQ(usage[0].bytes, 150);
    EXPECT_EQ(usage[1].source, a);
    EXPECT_EQ(usage[1].zoom, 5);
    EXPECT_EQ(usage[2].zoom, 6);
    EXPECT_EQ(sources.TotalBytes(), 250);
    // With a zoom given, only that zoom of the source goes: 250 - 70 = 180, and the 30 bytes at
    // zoom 6 stay.
    sources.DeleteTiles(a, 5);
    EXPECT_EQ(sources.TotalBytes(), 180);
    // Without a zoom the whole source goes, here both built-in layers: 180 - 150 = 30.
    sources.DeleteTiles(kBuiltInSource, std::nullopt);
    EXPECT_EQ(sources.TotalBytes(), 30);
}

TEST_F(MapCacheTest, LeastRecentlyShownGoFirstAcrossSources) {
    const int64_t a = AddSource("Field A");
    // Four places of 1000 bytes: built-in (both layers) and source A.
    builtin.StoreTile(TileLayer::kSatellite, {1, 1, 10}, std::vector<uint8_t>(600, 1));
    // Together with the 600 bytes of the satellite layer this makes one place of 1000 bytes, so
    // that every place weighs the same and each lower limit below costs exactly one of them.
    builtin.StoreTile(TileLayer::kOverlay, {1, 1, 10}, std::vector<uint8_t>(400, 1));
    builtin.StoreTile(TileLayer::kSatellite, {2, 1, 10}, std::vector<uint8_t>(1000, 1));
    sources.StoreTile(a, {1, 1, 10}, std::vector<uint8_t>(1000, 1));
    sources.StoreTile(a, {2, 1, 10}, std::vector<uint8_t>(1000, 1));
    // Shown in this order; {2,1,10} of the built-in source never.
    const TileAddress first[] = {{1, 1, 10}};
    // The times are set by hand and order the places across sources: A's first at 10, the built-in
    // one at 20, A's second at 30.
    clock = 10;
    sources.MarkShown(a, first);
    clock = 20;
    sources.MarkShown(kBuiltInSource, first);
    clock = 30;
    const TileAddress second[] = {{2, 1, 10}};
    sources.MarkShown(a, second);

    // 4000 bytes are stored, so one place has to go. The 3000 left are equal to the limit, and
    // that counts as under it.
    TrimResult r = TrimCache(store, 3000, stop);
    EXPECT_TRUE(r.under_limit);
    EXPECT_EQ(r.removed_places, 1);
    EXPECT_EQ(builtin.FindTile(TileLayer::kSatellite, {2, 1, 10}), -1);  // never shown
    r = TrimCache(store, 2000, stop);
    EXPECT_EQ(r.removed_places, 1);
    EXPECT_EQ(sources.FindTile(a, {1, 1, 10}), -1);  // shown at 10
    // The place shown at 20 is next. Its two layers count as one place, 600 + 400 bytes, which
    // leaves just A's place shown at 30.
    r = TrimCache(store, 1000, stop);
    // Both layers of the built-in place go together.
    EXPECT_EQ(builtin.FindTile(TileLayer::kSatellite, {1, 1, 10}), -1);
    EXPECT_EQ(builtin.FindTile(TileLayer::kOverlay, {1, 1, 10}), -1);
    EXPECT_GE(sources.FindTile(a, {2, 1, 10}), 0);
    EXPECT_EQ(r.total_bytes, 1000);
    EXPECT_EQ(sources.TotalBytes(), 1000);
}

// Ten places are stored and three of them belong to an area; a limit of 0 then asks the trim for
// everything it may take.
TEST_F(MapCacheTest, OfflineAreaTilesStayUntilTheAreaIsRemoved) {
    for (int x = 0; x < 10; ++x) {
        builtin.StoreTile(TileLayer::kSatellite, {x, 0, 12}, std::vector<uint8_t>(1000, 1));
    }
    OfflineAreas areas(store);
    const std::vector<TileAddress> kept = {{3, 0, 12}, {4, 0, 12}, {5, 0, 12}};
    const int64_t area = areas.Add(kBuiltInSource, "Field", kept);
    ASSERT_GT(area, 0);
    // Shown long ago, yet kept; the rest goes even below the limit's reach.
    clock = 1;
    sources.MarkShown(kBuiltInSource, kept);
    const TrimResult r = TrimCache(store, 0, stop);
    // The three kept tiles still hold 3000 bytes, more than the limit of 0. The trim has to end
    // and say so rather than go on looking for something to remove.
    EXPECT_FALSE(r.under_limit);
    EXPECT_EQ(r.removed_places, 7);
    EXPECT_EQ(Places(), (std::set<std::tuple<int64_t, int, int, int>>{
                            {0, 12, 3, 0}, {0, 12, 4, 0}, {0, 12, 5, 0}}));
    ASSERT_EQ(areas.List().size(), 1u);
    EXPECT_EQ(areas.List()[0].places, 3);
    // Removing the area only lifts the protection; the next trim takes the three tiles like any
    // others, and 0 bytes meet a limit of 0.
    areas.Remove(area);
    EXPECT_TRUE(TrimCache(store, 0, stop).under_limit);
    EXPECT_TRUE(Places().empty());
}

// A trim that chose all its places at the start and never looked at the areas again would delete x
// = 9 here, because the area row for it appears only after the first places are gone.
TEST_F(MapCacheTest, AnAreaAddedWhileTrimmingKeepsItsPlaces) {
    for (int x = 0; x < 10; ++x) {
        builtin.StoreTile(TileLayer::kSatellite, {x, 0, 12}, std::vector<uint8_t>(1000, 1));
    }
    // The trigger below inserts into offline_area_tiles, so that table has to be there before the
    // first delete fires it.
    ASSERT_TRUE(EnsureMapSourceTables(store.Connection()));
    // The user downloads an area holding 12/9/0 just after the trim's sweep.
    ASSERT_EQ(sqlite3_exec(store.Connection(),
                           "CREATE TEMP TRIGGER area_meanwhile AFTER DELETE ON gmap_sat "
                           "WHEN old.x = 0 BEGIN INSERT INTO offline_area_tiles(source, z, x, "
                           "y, area) VALUES(0, 12, 9, 0, 1); END",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    // One place per transaction puts the deletes of x = 0 and x = 9 into different transactions,
    // so the new area row lies between them. The other nine places go and the 1000 bytes of x = 9
    // remain.
    const TrimResult r = TrimCache(store, 0, stop, {.places_per_transaction = 1});
    EXPECT_EQ(r.removed_places, 9);
    EXPECT_EQ(r.total_bytes, 1000);
    EXPECT_EQ(Places(), (std::set<std::tuple<int64_t, int, int, int>>{{0, 12, 9, 0}}));
}

// The view of 3 x 3 tiles shares two columns with the one before, so each step adds three tiles.
// After step 10 there are 9 + 30 = 39 tiles, and step 11 would make 42, more than the 40 allowed.
// From there on the trim has to choose between old columns and the view.
TEST_F(MapCacheTest, PanningStaysUnderTheLimitAndKeepsWhatIsShown) {
    const int64_t a = AddSource("Field A");
    constexpr int64_t kLimit = 40 * 1000;  // 40 tiles
    for (int step = 0; step < 60; ++step) {
        // The view moves one column east per step: nine tiles shown.
        std::vector<TileAddress> view;
        for (int i = 0; i < 3; ++i) {
            for (int j = 0; j < 3; ++j) view.push_back({step + i, 100 + j, 14});
        }
        // Tiles still cached from the step before are not stored again; only the column newly come
        // into view is.
        for (const TileAddress& t : view) {
            if (sources.FindTile(a, t) < 0) sources.StoreTile(a, t, std::vector<uint8_t>(1000, 2));
        }
        // Each view gets a later time than the last, and is marked before the trim, so that its
        // nine places are the most recently shown when the trim chooses.
        clock = 1000 + step;
        sources.MarkShown(a, view);
        // With four places per transaction a trim may need more than one round; the limit has to
        // hold when it returns, whatever the size of a round.
        const TrimResult r = TrimCache(store, kLimit, stop, {.places_per_transaction = 4});
        ASSERT_TRUE(r.under_limit) << step;
        ASSERT_LE(sources.TotalBytes(), kLimit) << step;
        for (const TileAddress& t : view) ASSERT_GE(sources.FindTile(a, t), 0) << step;
    }
}

// Six tiles go into the file: four good ones at zooms 1, 3 and 16, one of the wrong size and one
// that is no picture. The counts, the zoom range and the addresses below all follow from them.
TEST_F(MapCacheTest, ImportFlipsTmsRowsAndKeepsTheTilesAsAnArea) {
    const std::string file = folder.File("field.mbtiles");
    std::vector<std::pair<TileAddress, std::vector<uint8_t>>> tiles;
    // These are map addresses. MBTiles counts rows from the south, so row 2 of zoom 3 lies in the
    // file as 2^3 - 1 - 2 = 5, and row 21493 of zoom 16 as 65535 - 21493 = 44042.
    for (TileAddress t : {TileAddress{5, 2, 3}, TileAddress{0, 0, 1}, TileAddress{1, 0, 1},
                          TileAddress{35210, 21493, 16}}) {
        tiles.emplace_back(t, NamedTile(t));
    }
    tiles.emplace_back(TileAddress{2, 2, 3}, test::PngHead(512, 512));  // not a tile size
    const std::string html = "<html>";
    tiles.emplace_back(TileAddress{3, 3, 3}, std::vector<uint8_t>(html.begin(), html.end()));
    WriteMbtiles(file,
                 {{"name", "Field survey"},
                  {"format", "png"},
                  {"attribution", "<a href='x'>&copy; Survey team</a>"}},
                 tiles);

    auto imported = ImportMbtiles(store, file);
    ASSERT_TRUE(std::holds_alternative<MbtilesImport>(imported))
        << std::get<ImportFailure>(imported).message;
    const MbtilesImport& r = std::get<MbtilesImport>(imported);
    EXPECT_EQ(r.name, "Field survey");
    EXPECT_EQ(r.stored, 4);
    EXPECT_EQ(r.skipped, 2);
    const TileSource source = *sources.Find("Field survey");
    EXPECT_TRUE(source.Imported());
    // The link around the text is taken out, but the entity is left as it was written.
    EXPECT_EQ(source.attribution, "&copy; Survey team");
    // The zoom range comes from the tiles, as the metadata written above names none.
    EXPECT_EQ(source.min_zoom, 1);
    EXPECT_EQ(source.max_zoom, 16);
    // The file's row 5 of zoom 3 is the map's row 2.
    EXPECT_EQ(NameIn(sources.ReadTile(sources.FindTile(r.source, {5, 2, 3}))), "3/5/2");
    EXPECT_EQ(NameIn(sources.ReadTile(sources.FindTile(r.source, {35210, 21493, 16}))),
              "16/35210/21493");
    // Where the tile would be had its file row been taken over without turning it round.
    EXPECT_EQ(sources.FindTile(r.source, {5, 5, 3}), -1);
    // Kept as an offline area: the limit does not remove them.
    EXPECT_EQ(TrimCache(store, 0, stop).removed_places, 0);
    // Again: the same source, refreshed.
    ASSERT_TRUE(std::holds_alternative<MbtilesImport>(ImportMbtiles(store, file)));
    EXPECT_EQ(sources.List().size(), 1u);
}

// The trim is called from inside ImportMbtiles, on the same store, with a limit of 0. If tiles
// were ever stored without being kept as an area by the time progress is reported, the trim would
// take them.
TEST_F(MapCacheTest, ATrimDuringAnImportLeavesTheImportedTiles) {
    const std::string file = folder.File("big.mbtiles");
    std::vector<std::pair<TileAddress, std::vector<uint8_t>>> tiles;
    for (int i = 0; i < 1500; ++i) {
        // Fills 50 columns and 30 rows, so all 1500 addresses differ and none replaces another.
        const TileAddress t{i % 50, i / 50, 11};
        tiles.emplace_back(t, NamedTile(t));
    }
    WriteMbtiles(file, {{"name", "Big field"}, {"format", "png"}}, tiles);
    // The window's timer runs the trimmer while the import shows its progress.
    int64_t removed = 0;
    ImportOptions options;
    options.progress = [&](int64_t, int64_t) {
        removed += TrimCache(store, 0, stop).removed_places;
        return true;
    };
    auto imported = ImportMbtiles(store, file, options);
    // The text after << is evaluated only when the check fails. That matters here, since
    // std::get<ImportFailure> would throw on an import that succeeded.
    ASSERT_TRUE(std::holds_alternative<MbtilesImport>(imported))
        << std::get<ImportFailure>(imported).message;
    EXPECT_EQ(removed, 0);
    EXPECT_EQ(std::get<MbtilesImport>(imported).stored, 1500);
    EXPECT_EQ(Places().size(), 1500u);
    ASSERT_EQ(OfflineAreas(store).List().size(), 1u);
    EXPECT_EQ(OfflineAreas(store).List()[0].places, 1500);
}

// No limits are passed, and under the default ones overlong texts are cut and an overlong tile is
// skipped, while the rest of the file is still imported.
TEST_F(MapCacheTest, ImportOfAHostileFileReadsOnlyBoundedCells) {
    const std::string file = folder.File("hostile.mbtiles");
    const std::string long_name = "Field " + std::string(3000000, 'n');
    WriteMbtiles(file,
                 {{"name", long_name},
                  {"description", std::string(5000000, 'd')},
                  {"attribution", std::string(2000000, 'a')}},
                 {{TileAddress{1, 1, 2}, NamedTile({1, 1, 2})},
                  // A tile header in front of megabytes.
                  {TileAddress{2, 1, 2}, NamedTile({2, 1, 2}, 3u << 20)}});
    auto imported = ImportMbtiles(store, file);
    ASSERT_TRUE(std::holds_alternative<MbtilesImport>(imported))
        << std::get<ImportFailure>(imported).message;
    const MbtilesImport& r = std::get<MbtilesImport>(imported);
    EXPECT_EQ(r.stored, 1);
    EXPECT_EQ(r.skipped, 1);
    // The cut name has 60 characters, "Field " and 54 times n. The source is stored under it, so
    // the Find below has to use r.name and not the name in the file.
    EXPECT_EQ(r.name, long_name.substr(0, 60));
    EXPECT_EQ(sources.Find(r.name)->attribution, std::string(200, 'a'));
    EXPECT_EQ(sources.FindTile(r.source, {2, 2, 2}), -1);
}

// Each file is refused for a reason of its own, and the whole message is compared, because it is
// what the user gets to read.
TEST_F(MapCacheTest, ImportRefusesWhatIsNoMbtilesOfPictures) {
    const std::string text = folder.File("notes.mbtiles");
    FILE* f = fopen(text.c_str(), "w");
    fputs("just some text, long enough to be no database at all..........................", f);
    fclose(f);
    const std::string vector_tiles = folder.File("vector.mbtiles");
    // Holds no tiles at all, so the format in the metadata is enough for the refusal.
    WriteMbtiles(vector_tiles, {{"name", "Roads"}, {"format", "pbf"}}, {});
    // Made by Add and not by an import. An import may refresh a source that came from a file, but
    // must not replace one of this kind.
    AddSource("Taken");
    const std::string taken = folder.File("taken.mbtiles");
    WriteMbtiles(taken, {{"name", "Taken"}, {"format", "png"}}, {});
    struct Case {
        std::string path;
        std::string why;
    } cases[] = {
        {folder.File("missing.mbtiles"),
         folder.File("missing.mbtiles") + " is not a file that can be read."},
        {folder.path().string(), folder.path().string() + " is not a file that can be read."},
        {text, text + " is not an MBTiles file (file is not a database)."},
        {vector_tiles,
         vector_tiles + " holds pbf tiles; only PNG and JPEG tiles can be shown on the map."},
        {taken, "A map source named \"Taken\" exists already and was not imported from a file."},
        {folder.File("tq_data"), folder.File("tq_data") + " is the station's own settings file."},
    };
    for (const Case& c : cases) {
        auto r = ImportMbtiles(store, c.path);
        ASSERT_TRUE(std::holds_alternative<ImportFailure>(r)) << c.path;
        EXPECT_EQ(std::get<ImportFailure>(r).message, c.why);
        // These refusals come before the import proper has begun; the flag sets them apart from an
        // import that broke off on the way.
        EXPECT_FALSE(std::get<ImportFailure>(r).during_import) << c.path;
    }
}

TEST_F(MapCacheTest, ExportReadsBackInSqlite3AndInOurImporter) {
    // Built-in satellite tiles over a small field at zooms 14 and 15.
    const GeoBounds field{55.0, 73.4, 55.05, 73.45};
    std::vector<TileAddress> stored;
    for (int z = 14; z <= 15; ++z) {
        // Both ends of the box belong to it, hence the <= in the loops.
        const TileBox box = TilesCovering(field, z);
        for (int x = box.x0; x <= box.x1; ++x) {
            for (int y = box.y0; y <= box.y1; ++y) {
                std::vector<uint8_t> jpeg = test::JpegHead(256, 256, 300);
                const std::string name =
                    std::to_string(z) + "/" + std::to_string(x) + "/" + std::to_string(y);
                // The address is appended to the picture, so that the last loop of this test can
                // tell from the bytes alone that every tile came back at its own place.
                jpeg.insert(jpeg.end(), name.begin(), name.end());
                builtin.StoreTile(TileLayer::kSatellite, {x, y, z}, jpeg);
                stored.push_back({x, y, z});
            }
        }
    }
    builtin.StoreTile(TileLayer::kSatellite, {0, 0, 3}, test::JpegHead(256, 256));  // elsewhere
    // The tile at zoom 3 must not be among the places: it fails the zoom range, and the equal
    // sizes below would show it.
    const std::vector<TileAddress> places = CachedPlaces(store, kBuiltInSource, field, 14, 15);
    ASSERT_EQ(places.size(), stored.size());
    const std::string out = folder.File("field.mbtiles");
    auto exported = ExportMbtiles(store, kBuiltInSource, places, out);
    ASSERT_TRUE(std::holds_alternative<int64_t>(exported)) << std::get<std::string>(exported);
    EXPECT_EQ(std::get<int64_t>(exported), static_cast<int64_t>(stored.size()));

    EXPECT_EQ(Sqlite3Program(out, "SELECT COUNT(*) FROM tiles"),
              std::to_string(stored.size()) + "\n");
    // Sorted by name the rows are format, maxzoom, minzoom, name. The name is that of the output
    // file without its ending, the only place where ExportMbtiles is given the word.
    EXPECT_EQ(Sqlite3Program(out,
                             "SELECT value FROM metadata WHERE name IN ('name', 'format', "
                             "'minzoom', 'maxzoom') ORDER BY name"),
              "jpg\n15\n14\nfield\n");
    const std::string bounds =
        Sqlite3Program(out, "SELECT value FROM metadata WHERE name = 'bounds'");
    // The metadata holds west, south, east, north, while GeoBounds is written south, west, north,
    // east. The box has to cover the field yet stay close: zoom 15 tiles are about 0.011 degrees
    // wide, so the five columns of the field span about 0.055.
    double w, s, e, n;
    ASSERT_EQ(std::sscanf(bounds.c_str(), "%lf,%lf,%lf,%lf", &w, &s, &e, &n), 4) << bounds;
    EXPECT_LE(w, field.west);
    EXPECT_LE(s, field.south);
    EXPECT_GE(e, field.east);
    EXPECT_GE(n, field.north);
    EXPECT_LT(e - w, 0.1);
    // TMS rows in the file.
    const TileAddress t = stored.front();
    // For zoom 14 the row in the file is 16383 - y. The flip is worked out here by hand and read
    // by the sqlite3 program, so an export and an import that were wrong in the same way could not
    // hide it.
    EXPECT_EQ(
        Sqlite3Program(out, "SELECT COUNT(*) FROM tiles WHERE zoom_level = " + std::to_string(t.z) +
                                " AND tile_column = " + std::to_string(t.x) +
                                " AND tile_row = " + std::to_string((1 << t.z) - 1 - t.y)),
        "1\n");

    // Into a fresh station: the same tiles at the same places.
    test::TempFolder other;
    SettingsStore fresh(other.File("tq_data"));
    ASSERT_TRUE(fresh.OpenStore());
    auto imported = ImportMbtiles(fresh, out);
    ASSERT_TRUE(std::holds_alternative<MbtilesImport>(imported));
    EXPECT_EQ(std::get<MbtilesImport>(imported).stored, static_cast<int64_t>(stored.size()));
    MapSources fresh_sources(fresh);
    EXPECT_EQ(std::get<MbtilesImport>(imported).name, "field");
    const TileSource copy = *fresh_sources.Find("field");
    EXPECT_EQ(copy.format, TileFormat::kJpeg);
    for (const TileAddress& p : stored) {
        const std::vector<uint8_t> bytes =
            fresh_sources.ReadTile(fresh_sources.FindTile(copy.id, p));
        const std::string name =
            std::to_string(p.z) + "/" + std::to_string(p.x) + "/" + std::to_string(p.y);
        // Protects the line below: for a tile that is missing or too short, going back from the
        // end would step in front of the first byte.
        ASSERT_GE(bytes.size(), name.size());
        EXPECT_EQ(std::string(bytes.end() - static_cast<long>(name.size()), bytes.end()), name);
    }
}

// Readers place the picture at the highest zoom by the bounds: they are the
// area asked for, cut to that zoom's tiles.
TEST_F(MapCacheTest, ExportBoundsAreTheAreaCutToTheTopZoomTiles) {
    // Tiles of zoom 12 are eight times as wide as those of zoom 15, so bounds taken from all the
    // zooms would reach well beyond the ones expected here.
    const GeoBounds field{55.0, 73.4, 55.05, 73.45};
    for (int z = 12; z <= 15; ++z) {
        const TileBox box = TilesCovering(field, z);
        for (int x = box.x0; x <= box.x1; ++x) {
            for (int y = box.y0; y <= box.y1; ++y) {
                builtin.StoreTile(TileLayer::kSatellite, {x, y, z}, test::JpegHead(256, 256, 300));
            }
        }
    }
    const TileBox top = TilesCovering(field, 15);
    // Rows grow southward, so x0, y0 is the north-west corner and x1, y1 the south-east one. Each
    // corner tile lends its two outer edges to the box below.
    const GeoBounds corner_nw = TileGeoBounds({top.x0, top.y0, 15});
    const GeoBounds corner_se = TileGeoBounds({top.x1, top.y1, 15});
    const GeoBounds tiles{corner_se.south, corner_nw.west, corner_nw.north, corner_se.east};
    auto text = [](const GeoBounds& b) {
        char buffer[128];
        std::snprintf(buffer, sizeof buffer, "%.6f,%.6f,%.6f,%.6f\n", b.west, b.south, b.east,
                      b.north);
        return std::string(buffer);
    };
    // Reaches past the tiles to the south, west and east, where the tile edges win, but ends at
    // 55.04 in the north, inside them, where its own edge is kept. The bounds are thus cut side by
    // side.
    const GeoBounds wider{54.9, 73.3, 55.04, 73.6};
    struct Case {
        std::optional<GeoBounds> area;
        GeoBounds bounds;
    } cases[] = {
        {field, field},
        {wider, {tiles.south, tiles.west, 55.04, tiles.east}},
        {std::nullopt, tiles},
    };
    const std::vector<TileAddress> places = CachedPlaces(store, kBuiltInSource, field, 12, 15);
    int i = 0;
    for (const Case& c : cases) {
        const std::string out = folder.File("bounds" + std::to_string(i++) + ".mbtiles");
        auto exported = ExportMbtiles(store, kBuiltInSource, places, out, c.area);
        ASSERT_TRUE(std::holds_alternative<int64_t>(exported)) << std::get<std::string>(exported);
        EXPECT_EQ(Sqlite3Program(out, "SELECT value FROM metadata WHERE name = 'bounds'"),
                  text(c.bounds))
            << out;
    }
}

// Having no places is an error with a message, not an empty file, and the .part file beside the
// target must not stay either.
TEST_F(MapCacheTest, ExportOfNothingWritesNothing) {
    const std::string out = folder.File("empty.mbtiles");
    auto r = ExportMbtiles(store, kBuiltInSource, {}, out);
    ASSERT_TRUE(std::holds_alternative<std::string>(r));
    EXPECT_EQ(std::get<std::string>(r),
              "No cached tiles of \"Built-in\" lie there; nothing was written.");
    EXPECT_FALSE(std::filesystem::exists(out));
    EXPECT_FALSE(std::filesystem::exists(out + ".part"));
}

// The text runs south, west, north, east. Among the refused ones are a north below the south, an
// east below the west, a latitude beyond 90 degrees, and a number with a letter after it, which a
// parser that stops at the first odd character would let through.
TEST(GeoBoundsText, ParsesAndRefuses) {
    auto good = ParseBounds("55,73.4,55.05,73.45");
    ASSERT_TRUE(std::holds_alternative<GeoBounds>(good));
    EXPECT_DOUBLE_EQ(std::get<GeoBounds>(good).west, 73.4);
    for (const char* bad : {"", "1,2,3", "1,2,3,4,5", "55,73,54,74", "55,74,56,73", "a,b,c,d",
                            "-91,0,0,1", "55,73.4,55.05,73.45x"}) {
        EXPECT_TRUE(std::holds_alternative<std::string>(ParseBounds(bad))) << bad;
    }
}

}  // namespace
}  // namespace sky
