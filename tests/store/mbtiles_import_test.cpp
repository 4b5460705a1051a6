// MBTiles imports of hostile, damaged and odd files, and exports on a full
// disk, on real database files: every import is whole or leaves the station
// as it was, and every message names the file and the cause.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "store/map_sources.h"
#include "store/mbtiles.h"
#include "store/offline_areas.h"
#include "tests/support/mbtiles_file.h"
#include "tests/support/own_mounts.h"
#include "tests/support/temp_folder.h"

namespace sky {
namespace {

using test::NamedTile;

// Runs SQL on a new or existing file; fails the test when it cannot.
void ExecOn(const std::string& path, const std::string& sql) {
    // The message is copied before it is freed, and the check of the result comes last: ASSERT_EQ
    // returns at once, and standing earlier it would leave the database open.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    char* error = nullptr;
    const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error);
    const std::string why = error != nullptr ? error : "";
    sqlite3_free(error);
    sqlite3_close(db);
    ASSERT_EQ(rc, SQLITE_OK) << why;
}

// Gives -1 when the query yields no row or cannot be prepared, a value no real count can have, so
// a missing table is not mistaken for an empty one.
int64_t CountOf(SettingsStore& store, const std::string& sql) {
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(store.Connection(), sql.c_str(), -1, &st, nullptr);
    const int64_t n = sqlite3_step(st) == SQLITE_ROW ? sqlite3_column_int64(st, 0) : -1;
    sqlite3_finalize(st);
    return n;
}

// Fills rows of 64 columns, so tile 65 lies at column 1, row 1. At zoom 12 there is room for all
// the counts used here; at a low zoom the count must stay small, as zoom 2 has only the columns 0
// to 3.
std::vector<std::pair<TileAddress, std::vector<uint8_t>>> Tiles(int count, int zoom = 12) {
    std::vector<std::pair<TileAddress, std::vector<uint8_t>>> tiles;
    for (int i = 0; i < count; ++i) {
        const TileAddress t{i % 64, i / 64, zoom};
        tiles.emplace_back(t, NamedTile(t));
    }
    return tiles;
}

// The tests first import a good map where something could be lost, then the file in question, and
// compare the tables afterwards. The folder is declared before the store in it, and the store
// before the sources that use it.
class MbtilesImportTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(store.OpenStore()) << store.OpenError(); }

    // Imports a good file named "Field" of `count` tiles.
    void ImportField(int count) {
        const std::string good = folder.File("good.mbtiles");
        // The helper is called several times in one test under the same path, and each call has to
        // start from a new file instead of the one left by the call before.
        std::filesystem::remove(good);
        ASSERT_TRUE(test::WriteMbtiles(good, {{"name", "Field"}, {"format", "png"}}, Tiles(count)));
        auto r = ImportMbtiles(store, good);
        ASSERT_TRUE(std::holds_alternative<MbtilesImport>(r)) << std::get<ImportFailure>(r).message;
    }

    // The source "Field" as ImportField left it, and nothing else.
    void ExpectFieldAsItWas(int count, const std::string& what) {
        // Goes by the counts in all four tables, not by the bytes of the tiles. An import keeps
        // its tiles as an offline area, so source_tiles and offline_area_tiles must hold the same
        // number, and a half-done import would show as a second source, a second area or a
        // different count.
        const std::vector<TileSource> listed = sources.List();
        ASSERT_EQ(listed.size(), 1u) << what;
        EXPECT_EQ(listed[0].name, "Field") << what;
        EXPECT_EQ(CountOf(store, "SELECT COUNT(*) FROM source_tiles"), count) << what;
        EXPECT_EQ(CountOf(store, "SELECT COUNT(*) FROM map_sources"), 1) << what;
        EXPECT_EQ(CountOf(store, "SELECT COUNT(*) FROM offline_areas"), 1) << what;
        EXPECT_EQ(CountOf(store, "SELECT COUNT(*) FROM offline_area_tiles"), count) << what;
    }

    test::TempFolder folder;
    SettingsStore store{folder.File("tq_data")};
    MapSources sources{store};
};

// Counts up from 1 without end. With WHERE n < 0 behind it a view runs forever and never gives a
// row; without that it gives rows forever. The two have to be stopped by different limits.
constexpr const char* kEndless = "WITH RECURSIVE r(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM r) ";

// Each file breaks one limit of its own, and the message must name that one. The ten tiles
// imported first are there to show that a failed import touches nothing already stored.
TEST_F(MbtilesImportTest, HostileFilesAreStoppedWithTheCauseAndChangeNothing) {
    ImportField(10);
    // Goes into the view of endless_rows as a blob literal. All rows of that view have the same
    // place and the same data, so the limit of 5,000 has to count the rows read and not the
    // distinct places.
    const std::string png_hex =
        "89504E470D0A1A0A0000000D49484452000001000000010008060000005C72A866";
    struct Case {
        std::string name;
        std::string sql;
        std::string why;  // after the file's path
        // Only the views without rows are stopped by time; the others must
        // meet their own bound first, however slow the machine.
        int64_t stall_ms = 60000;
    } cases[] = {
        {"endless_tiles.mbtiles",
         "CREATE TABLE metadata(name TEXT, value TEXT); CREATE VIEW tiles AS " +
             std::string(kEndless) +
             "SELECT 1 AS zoom_level, 0 AS tile_column, 0 AS tile_row, x'00' AS tile_data "
             "FROM r WHERE n < 0",
         " was not imported: reading it gave nothing for 0.3 s (its tiles or metadata may be a "
         "view without end).",
         300},
        {"endless_metadata.mbtiles",
         "CREATE TABLE tiles(zoom_level, tile_column, tile_row, tile_data); CREATE VIEW metadata "
         "AS " +
             std::string(kEndless) + "SELECT 'name' AS name, 'x' AS value FROM r WHERE n < 0",
         " was not imported: reading it gave nothing for 0.3 s (its tiles or metadata may be a "
         "view without end).",
         300},
        // UNION keeps every row seen in a temporary file.
        {"growing_temp.mbtiles",
         "CREATE TABLE metadata(name TEXT, value TEXT); CREATE VIEW tiles AS WITH RECURSIVE "
         "r(n, b) AS (SELECT 1, randomblob(100000) UNION SELECT n + 1, randomblob(100000) FROM r) "
         "SELECT 1 AS zoom_level, 0 AS tile_column, 0 AS tile_row, b AS tile_data FROM r",
         " was not imported: reading it needs more than 8 MB of temporary space."},
        {"endless_rows.mbtiles",
         "CREATE TABLE metadata(name TEXT, value TEXT); CREATE VIEW tiles AS " +
             std::string(kEndless) + "SELECT 1 AS zoom_level, 0 AS tile_column, 0 AS tile_row, x'" +
             png_hex + "' AS tile_data FROM r",
         " holds more than 5,000 tiles, more than can be imported."},
        {"huge_tile.mbtiles",
         "CREATE TABLE metadata(name TEXT, value TEXT); CREATE VIEW tiles AS SELECT 1 AS "
         "zoom_level, 0 AS tile_column, 0 AS tile_row, randomblob(900000000) AS tile_data",
         " was not imported: it holds a value of more than 1 MB."},
        {"huge_name.mbtiles",
         "CREATE TABLE tiles(zoom_level, tile_column, tile_row, tile_data); CREATE TABLE "
         "metadata(name TEXT, value TEXT); INSERT INTO metadata VALUES('name', "
         "replace(hex(zeroblob(1000000)), '0', 'n'))",
         " was not imported: it holds a value of more than 1 MB."},
    };
    ImportOptions options;
    // 1 << 20 is 1,048,576 bytes: huge_name passes it, since the hex of 1,000,000 zero bytes is
    // 2,000,000 characters long. Of the 100,000 byte rows in growing_temp, 84 are enough to pass
    // the 8,388,608 bytes of temporary space.
    options.limits = {.max_tiles = 5000, .max_value_bytes = 1 << 20, .max_temp_bytes = 8 << 20};
    for (const Case& c : cases) {
        const std::string path = folder.File(c.name);
        ExecOn(path, c.sql);
        // The options are shared by all cases, so the time is set anew for each. With 300 ms the
        // message says 0.3 s; the 60 s of the others leave their own limit time to act first.
        options.limits.stall_ms = c.stall_ms;
        auto r = ImportMbtiles(store, path, options);
        ASSERT_TRUE(std::holds_alternative<ImportFailure>(r)) << c.name;
        EXPECT_EQ(std::get<ImportFailure>(r).message, path + c.why);
        // Unlike a file refused at the outset, these are found out while they are being read, so
        // the failure is marked as one during the import.
        EXPECT_TRUE(std::get<ImportFailure>(r).during_import) << c.name;
        ExpectFieldAsItWas(10, c.name);
    }
}

// The view never gives a row, so a flag looked at only between rows would never be seen. It has to
// be noticed while SQLite is still at work on a single step.
TEST_F(MbtilesImportTest, AStopEndsEvenAQueryThatNeverGivesARow) {
    const std::string path = folder.File("endless.mbtiles");
    ExecOn(path, "CREATE TABLE metadata(name TEXT, value TEXT); CREATE VIEW tiles AS " +
                     std::string(kEndless) +
                     "SELECT 1 AS zoom_level, 0 AS tile_column, 0 AS tile_row, x'00' AS "
                     "tile_data FROM r WHERE n < 0");
    std::atomic<bool> stop{false};
    ImportOptions options;
    options.stop = &stop;
    // Ten minutes, far beyond the 100 ms after which the other thread sets the flag, so the
    // message cannot come from the time limit.
    options.limits.stall_ms = 600000;  // only the stop can end it
    std::thread stopper([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        stop = true;
    });
    auto r = ImportMbtiles(store, path, options);
    // Joined before the first ASSERT, which may leave the test: destroying a thread that is still
    // joinable ends the whole program.
    stopper.join();
    ASSERT_TRUE(std::holds_alternative<ImportFailure>(r));
    EXPECT_EQ(std::get<ImportFailure>(r).message,
              "The import of " + path + " was stopped; nothing was imported.");
    EXPECT_TRUE(sources.List().empty());
}

TEST_F(MbtilesImportTest, OrdinaryViewsAreImported) {
    // The layout some tools write: tiles and metadata as views over tables.
    const std::string path = folder.File("views.mbtiles");
    ASSERT_TRUE(test::WriteMbtiles(path, {{"name", "Viewed"}}, Tiles(5)));
    // The tables are renamed first to free their names for the views. Being a view is thus no
    // reason to refuse a file; only one that breaks a limit is stopped.
    ExecOn(path,
           "ALTER TABLE tiles RENAME TO images; ALTER TABLE metadata RENAME TO meta; CREATE VIEW "
           "tiles AS SELECT * FROM images; CREATE VIEW metadata AS SELECT * FROM meta");
    auto r = ImportMbtiles(store, path);
    ASSERT_TRUE(std::holds_alternative<MbtilesImport>(r)) << std::get<ImportFailure>(r).message;
    EXPECT_EQ(std::get<MbtilesImport>(r).name, "Viewed");
    EXPECT_EQ(std::get<MbtilesImport>(r).stored, 5);
}

TEST_F(MbtilesImportTest, ADamagedFileIsRefusedWholeAndTheSourceStaysAsItWas) {
    // The damaged file carries the same source name, so a good copy would have replaced these 3000
    // tiles. That makes it visible if the old ones were dropped before the new ones had all been
    // read.
    ImportField(3000);
    // The same map again, with ten pages in the middle of its tiles zeroed.
    const std::string path = folder.File("damaged.mbtiles");
    ASSERT_TRUE(test::WriteMbtiles(path, {{"name", "Field"}, {"format", "png"}}, Tiles(3000)));
    {
        // Opened for reading and writing, because opening for writing alone would empty the file.
        // The block closes the stream, so the zeros are in the file before the import reads it.
        std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
        const std::vector<char> zeros(4096 * 10, 0);
        // Starts at byte 1,638,400 and covers 40,960 bytes, well behind the start of the file. It
        // still opens as a database, and the damage comes to light only while the tiles are read.
        f.seekp(4096 * 400);
        f.write(zeros.data(), static_cast<std::streamsize>(zeros.size()));
    }
    auto r = ImportMbtiles(store, path);
    ASSERT_TRUE(std::holds_alternative<ImportFailure>(r));
    EXPECT_EQ(std::get<ImportFailure>(r).message,
              path + " is damaged (database disk image is malformed); nothing was imported.");
    EXPECT_TRUE(std::get<ImportFailure>(r).during_import);
    ExpectFieldAsItWas(3000, "after the damaged file");
}

TEST_F(MbtilesImportTest, ImportingTheSameFileAgainKeepsOneSourceAndOneArea) {
    // Each round writes the file anew and imports it under the same name. Tiles that were added
    // instead of replaced would give 4500 in the end.
    for (int i = 0; i < 3; ++i) ImportField(1500);
    ExpectFieldAsItWas(1500, "after three imports");
    // A bigger file of the same name replaces the source whole.
    ImportField(2100);
    ExpectFieldAsItWas(2100, "after a fourth");
}

TEST_F(MbtilesImportTest, TilesAtPlacesThatAreNoWholeNumbersAreCountedApart) {
    const std::string path = folder.File("odd.mbtiles");
    // Three good tiles at zoom 2, columns 0 to 2 of row 0. They are the ones that must be stored
    // whatever the rows added below contain.
    ASSERT_TRUE(test::WriteMbtiles(path, {{"name", "Odd"}}, Tiles(3, 2)));
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    // A good picture, used for the four rows with a bad place, so that only the place can be the
    // reason they are left out. The page is the reverse: no picture, at a place that is valid.
    const std::vector<uint8_t> tile = NamedTile({1, 1, 2});
    const std::vector<uint8_t> page = {'<', 'h', 't', 'm', 'l', '>'};
    struct Row {
        double z, x, y;
        const std::vector<uint8_t>* data;
    } rows[] = {{2.7, 1, 1, &tile},
                {2, 1.5, 1, &tile},
                {2, 1, 0.25, &tile},
                {21, 1, 1, &tile},
                {2, 3, 3, &page}};
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO tiles VALUES(?, ?, ?, ?)", -1, &st, nullptr);
    for (const Row& row : rows) {
        // Bound as doubles, since an integer binding would cut 2.7 to 2 before the value ever
        // reached the file.
        sqlite3_bind_double(st, 1, row.z);
        sqlite3_bind_double(st, 2, row.x);
        sqlite3_bind_double(st, 3, row.y);
        // SQLITE_STATIC means that SQLite keeps no copy, which holds because both vectors live
        // until after the statement is finalized.
        sqlite3_bind_blob(st, 4, row.data->data(), static_cast<int>(row.data->size()),
                          SQLITE_STATIC);
        ASSERT_EQ(sqlite3_step(st), SQLITE_DONE);
        // A statement that has been stepped must be reset before new values can be bound to it.
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    auto r = ImportMbtiles(store, path);
    ASSERT_TRUE(std::holds_alternative<MbtilesImport>(r)) << std::get<ImportFailure>(r).message;
    const MbtilesImport& imported = std::get<MbtilesImport>(r);
    // Three fractions and zoom 21, a whole number but out of range, make four misplaced; the page
    // makes one skipped. The two counts do not overlap: 3 + 4 + 1 are the eight rows in the file.
    EXPECT_EQ(imported.stored, 3);
    EXPECT_EQ(imported.misplaced, 4);
    EXPECT_EQ(imported.skipped, 1);
    EXPECT_EQ(SkippedText(imported),
              "; 1 skipped (not 256 x 256 PNG or JPEG tiles); 4 skipped (zoom, column or row not "
              "a whole number in range)");
    // Nothing was rounded into a place of its own.
    EXPECT_EQ(CountOf(store, "SELECT COUNT(*) FROM source_tiles"), 3);
}

// On a small disk of its own that fills up (a tmpfs in a child process with
// its own mounts): the import says the disk is full and leaves no source,
// the next import with room cleans up after it, and a full export leaves
// no file behind.
TEST(MbtilesOnAFullDisk, SaysTheDiskIsFullAndLeavesNothingHalfDone) {
    test::TempFolder folder;
    const std::string big = folder.File("big.mbtiles");
    const std::string small = folder.File("small.mbtiles");
    // Both files are written to the ordinary folder, outside the small disk, so that they take
    // none of its room.
    ASSERT_TRUE(test::WriteMbtiles(big, {{"name", "Big"}}, Tiles(3000)));
    ASSERT_TRUE(test::WriteMbtiles(small, {{"name", "Small"}}, Tiles(200)));
    const std::filesystem::path disk = folder / "disk";
    // The directory is the mount point and has to exist before the child process mounts the small
    // disk on it.
    std::filesystem::create_directory(disk);
    const std::string data = (disk / "tq_data").string();
    const std::string out = (disk / "out.mbtiles").string();
    // Runs in a child process, where a failed gtest check would not reach this one. So the steps
    // add what happened to a text, and the parent compares it as a whole; an early return also
    // ends up there and fails the comparison.
    const std::optional<std::string> report = test::RunWithOwnMounts([&] {
        if (!test::MountSmallDisk(disk.string(), 1 << 20)) return std::string("no tmpfs");
        SettingsStore store(data);
        if (!store.OpenStore()) return "no store: " + store.OpenError();
        std::string said;
        auto imported = ImportMbtiles(store, big);
        if (auto* failed = std::get_if<ImportFailure>(&imported)) said += failed->message;
        said += "\n" + std::to_string(MapSources(store).List().size()) + " sources\n";
        // The same store goes on after the failed import. That 200 tiles fit and are the only ones
        // counted shows that the first import gave back its space.
        imported = ImportMbtiles(store, small);
        if (auto* failed = std::get_if<ImportFailure>(&imported)) said += failed->message;
        said += std::to_string(CountOf(store, "SELECT COUNT(*) FROM source_tiles")) + " tiles\n";
        // The disk full with the settings file: no room for the export.
        const std::optional<TileSource> source = MapSources(store).Find("Small");
        if (!source) return said;
        std::vector<TileAddress> places;
        for (const auto& [t, bytes] : Tiles(200)) places.push_back(t);
        {
            // The filler is as large as the whole disk, so the write takes all the room that is
            // left. Cutting 100,000 bytes off again lets the export begin and then run out of
            // space on the way, which is the case where leftovers could remain.
            std::vector<uint8_t> filler(1 << 20, 1);
            FILE* f = std::fopen((disk / "filler").c_str(), "w");
            std::fwrite(filler.data(), 1, filler.size(), f);
            std::fclose(f);
            std::filesystem::resize_file(disk / "filler",
                                         std::filesystem::file_size(disk / "filler") - 100000);
        }
        auto exported = ExportMbtiles(store, source->id, places, out);
        if (auto* why = std::get_if<std::string>(&exported)) said += *why;
        // A file left behind adds a line to the report, and the expected text has none.
        for (const char* left : {"", ".part", ".part-journal"}) {
            if (std::filesystem::exists(out + left)) said += "\nleft " + out + left;
        }
        return said;
    });
    // An empty result means that the child could not get mounts of its own, which says nothing
    // about the import, so the test is skipped and not failed.
    if (!report) GTEST_SKIP() << "this system gives no mount namespace of one's own";
    EXPECT_EQ(*report, "The settings file " + data +
                           " cannot be written (database or disk is full); nothing was imported "
                           "from " +
                           big + ".\n0 sources\n200 tiles\n" + out +
                           " cannot be written: database or disk is full");
}

}  // namespace
}  // namespace sky
