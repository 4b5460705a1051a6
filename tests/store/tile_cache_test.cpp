// The tile cache on a real database file in a temp folder.
#include "store/tile_cache.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <set>
#include <thread>
#include <tuple>
#include <vector>

#include "tests/support/temp_folder.h"

namespace sky {
namespace {

namespace fs = std::filesystem;

using Tile = std::tuple<int, int, int>;  // x, y, z, ordered for sets

// The bytes run seed, seed + 7, seed + 14 and so on modulo 256, so Image(0xFF, n) begins 255, 6,
// 13. As 7 is odd, 256 bytes in a row are all different, and content shifted by a few bytes does
// not compare equal.
std::vector<uint8_t> Image(uint8_t seed, size_t size) {
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(seed + i * 7);
    return bytes;
}

// Descriptors of this process that name the file.
int OpenDescriptors(const fs::path& file) {
    int count = 0;
    // With an error_code, a descriptor whose link cannot be read does not throw; it simply does
    // not match. Without /proc the count would be 0.
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator("/proc/self/fd", ignored)) {
        if (fs::read_symlink(entry.path(), ignored) == file) ++count;
    }
    return count;
}

class TileCacheTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(store.OpenStore()) << store.OpenError(); }

    // A set ignores the order of rows and hides a tile stored twice: it tells which tiles exist,
    // not how many rows there are.
    std::set<Tile> Tiles(TileLayer layer) {
        std::set<Tile> tiles;
        sqlite3_stmt* st = nullptr;
        const std::string sql = std::string("SELECT x, y, z FROM ") + TileTable(layer);
        EXPECT_EQ(sqlite3_prepare_v2(store.Connection(), sql.c_str(), -1, &st, nullptr), SQLITE_OK);
        while (sqlite3_step(st) == SQLITE_ROW) {
            tiles.emplace(sqlite3_column_int(st, 0), sqlite3_column_int(st, 1),
                          sqlite3_column_int(st, 2));
        }
        sqlite3_finalize(st);
        return tiles;
    }

    // Every tile of the zoom levels, in both tables.
    void FillLevels(std::initializer_list<int> zooms) {
        // Zoom z has 2^z columns and rows, so levels 1, 2 and 3 put 4 + 16 + 64 = 84 tiles in each
        // table.
        const std::vector<uint8_t> image = Image(1, 20);
        for (int z : zooms) {
            for (int x = 0; x < (1 << z); ++x) {
                for (int y = 0; y < (1 << z); ++y) {
                    // A failed ASSERT leaves only FillLevels, not the test that called it.
                    ASSERT_TRUE(cache.StoreTile(TileLayer::kSatellite, {x, y, z}, image));
                    ASSERT_TRUE(cache.StoreTile(TileLayer::kOverlay, {x, y, z}, image));
                }
            }
        }
    }

    static std::set<Tile> Level(int z) {
        std::set<Tile> tiles;
        for (int x = 0; x < (1 << z); ++x) {
            for (int y = 0; y < (1 << z); ++y) tiles.emplace(x, y, z);
        }
        return tiles;
    }

    // The order of these members matters: store takes its path from folder and cache is built on
    // store, and destruction runs the other way round.
    test::TempFolder folder;
    SettingsStore store{folder.File("tq_data")};
    TileCache cache{store};
};

// Indexes wrap modulo 2^zoom into the range 0 to 2^zoom - 1. A plain % is not enough for negative
// ones: -9 % 8 is -1 in C++, while the wrapped index is 7.
TEST(TileIndex, WrapsIntoTheLevel) {
    struct Case {
        int64_t index;
        int zoom;
        int32_t wrapped;
    };
    for (const Case& c : std::vector<Case>{{0, 1, 0},
                                           {-1, 1, 1},
                                           {2, 1, 0},
                                           {3, 1, 1},
                                           {5, 3, 5},
                                           {8, 3, 0},
                                           {-9, 3, 7},
                                           {(int64_t{1} << 20) + 4, 20, 4},
                                           {-1, 20, (1 << 20) - 1}}) {
        EXPECT_EQ(WrapTileIndex(c.index, c.zoom), c.wrapped) << c.index << " at " << c.zoom;
    }
    EXPECT_STREQ(TileTable(TileLayer::kSatellite), "gmap_sat");
    EXPECT_STREQ(TileTable(TileLayer::kOverlay), "gmap_tiles");
}

TEST_F(TileCacheTest, StoredTileIsFoundAndReadBackExactly) {
    const std::vector<uint8_t> jpeg = Image(0xFF, 70000);  // spans several database pages
    const std::vector<uint8_t> png = Image(0x89, 300);
    ASSERT_TRUE(cache.StoreTile(TileLayer::kSatellite, {5, 3, 3}, jpeg));
    ASSERT_TRUE(cache.StoreTile(TileLayer::kOverlay, {5, 3, 3}, png));

    // FindTile gives the row number that ReadTile takes, or -1 when there is no such tile. Row
    // numbers belong to one table, so both calls must name the same layer.
    const int64_t sat = cache.FindTile(TileLayer::kSatellite, {5, 3, 3});
    const int64_t overlay = cache.FindTile(TileLayer::kOverlay, {5, 3, 3});
    ASSERT_GE(sat, 0);
    ASSERT_GE(overlay, 0);
    EXPECT_EQ(cache.ReadTile(TileLayer::kSatellite, sat), jpeg);
    EXPECT_EQ(cache.ReadTile(TileLayer::kOverlay, overlay), png);
    EXPECT_TRUE(cache.HasTile(TileLayer::kSatellite, {5, 3, 3}));

    // Another column, row or zoom, or the other table's missing tile.
    EXPECT_EQ(cache.FindTile(TileLayer::kSatellite, {3, 5, 3}), -1);
    EXPECT_EQ(cache.FindTile(TileLayer::kSatellite, {5, 3, 4}), -1);
    ASSERT_TRUE(cache.StoreTile(TileLayer::kSatellite, {6, 3, 3}, jpeg));
    EXPECT_FALSE(cache.HasTile(TileLayer::kOverlay, {6, 3, 3}));
    // ctr stays NULL.
    sqlite3_stmt* st = nullptr;
    ASSERT_EQ(
        sqlite3_prepare_v2(store.Connection(), "SELECT count(*) FROM gmap_sat WHERE ctr IS NULL",
                           -1, &st, nullptr),
        SQLITE_OK);
    ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
    // Two satellite tiles were stored, (5, 3, 3) and (6, 3, 3).
    EXPECT_EQ(sqlite3_column_int(st, 0), 2);
    sqlite3_finalize(st);
}

TEST_F(TileCacheTest, RowsThatCannotBeReadGiveEmptyImages) {
    ASSERT_TRUE(
        store.ExecStatement("INSERT INTO gmap_sat(x, y, z, jpgdata) VALUES(1, 1, 1, NULL)"));
    // A row whose image is NULL is still found; only reading it shows that there is no image.
    const int64_t null_row = cache.FindTile(TileLayer::kSatellite, {1, 1, 1});
    ASSERT_GE(null_row, 0);
    EXPECT_TRUE(cache.ReadTile(TileLayer::kSatellite, null_row).empty());
    EXPECT_TRUE(cache.ReadTile(TileLayer::kSatellite, 999999).empty());
    EXPECT_TRUE(cache.ReadTile(TileLayer::kOverlay, null_row).empty());
}

TEST_F(TileCacheTest, ClosedStoreFindsAndStoresNothingAndReopenIsFollowed) {
    const std::vector<uint8_t> image = Image(3, 200);
    ASSERT_TRUE(cache.StoreTile(TileLayer::kSatellite, {1, 2, 3}, image));
    ASSERT_GE(cache.FindTile(TileLayer::kSatellite, {1, 2, 3}), 0);  // statements now prepared

    // The kept statements are finalized first, so the file is really closed.
    store.CloseStore();
    EXPECT_EQ(OpenDescriptors(folder / "tq_data"), 0);
    EXPECT_EQ(cache.FindTile(TileLayer::kSatellite, {1, 2, 3}), -1);
    EXPECT_FALSE(cache.StoreTile(TileLayer::kSatellite, {4, 4, 4}, image));
    EXPECT_TRUE(cache.ReadTile(TileLayer::kSatellite, 1).empty());
    EXPECT_EQ(cache.CountUsage().tiles, 0);
    // There is no result to check: this call and the batch below only have to return normally on a
    // closed store.
    cache.DeleteAllTiles();
    { TileCache::ReadBatch batch(cache); }

    ASSERT_TRUE(store.OpenStore());
    // Finding the tile again needs statements prepared on the new connection, as those of the
    // closed one are gone.
    const int64_t row = cache.FindTile(TileLayer::kSatellite, {1, 2, 3});
    ASSERT_GE(row, 0);
    EXPECT_EQ(cache.ReadTile(TileLayer::kSatellite, row), image);
    EXPECT_TRUE(cache.StoreTile(TileLayer::kOverlay, {4, 4, 4}, image));
    // A reopen through OpenStore alone (without CloseStore) is followed too.
    ASSERT_TRUE(store.OpenStore());
    // Exactly 1: the second OpenStore has to give up the first connection's descriptor, not add
    // another to it.
    EXPECT_EQ(OpenDescriptors(folder / "tq_data"), 1);
    EXPECT_TRUE(cache.HasTile(TileLayer::kOverlay, {4, 4, 4}));
}

// The centre is given in world pixels, 256 to a tile: 3 * 256 + 255 = 1023 and 4 * 256 = 1024 lie
// in column 3 and row 4, at the last and the first pixel of their tiles. The offsets -1, 0 and 1
// around that tile are wrapped to the size of the level.
TEST_F(TileCacheTest, ViewDeletionRemovesTheWrappedThreeByThreeFromBothTables) {
    struct Case {
        int zoom;
        int64_t centre_x, centre_y;  // world pixels
        std::set<Tile> deleted;
    };
    const std::vector<Case> cases = {
        // Zoom 1 has two columns and rows: the offsets wrap onto the same
        // tiles, so every tile of the level goes, some of them twice.
        {1, 256, 256, Level(1)},
        {1, 10, 500, Level(1)},
        // The centre tile (0, 0) at zoom 3 reaches over to column and row 7.
        {3,
         100,
         200,
         {{7, 7, 3},
          {7, 0, 3},
          {7, 1, 3},
          {0, 7, 3},
          {0, 0, 3},
          {0, 1, 3},
          {1, 7, 3},
          {1, 0, 3},
          {1, 1, 3}}},
        // An inner centre (3, 4) at zoom 3.
        {3,
         3 * 256 + 255,
         4 * 256,
         {{2, 3, 3},
          {2, 4, 3},
          {2, 5, 3},
          {3, 3, 3},
          {3, 4, 3},
          {3, 5, 3},
          {4, 3, 3},
          {4, 4, 3},
          {4, 5, 3}}},
    };
    for (const Case& c : cases) {
        // Removes what the case before left, so that FillLevels starts from empty tables.
        cache.DeleteAllTiles();
        FillLevels({1, 2, 3});
        std::set<Tile> expected;
        // All three levels are expected, less the deleted tiles, so a deletion that strayed to
        // another zoom would show.
        for (int z : {1, 2, 3}) expected.merge(Level(z));
        for (const Tile& t : c.deleted) expected.erase(t);

        cache.DeleteViewTiles(c.centre_x, c.centre_y, c.zoom);
        EXPECT_EQ(Tiles(TileLayer::kSatellite), expected) << "zoom " << c.zoom;
        EXPECT_EQ(Tiles(TileLayer::kOverlay), expected) << "zoom " << c.zoom;
    }
}

TEST_F(TileCacheTest, ZoomAndAllDeletionsTouchOnlyTiles) {
    FillLevels({1, 2});
    // A setting in the same file, read at the end to show that deleting tiles leaves it alone.
    store.SaveInt("RCrate", 3);

    cache.DeleteZoomTiles(2);
    EXPECT_EQ(Tiles(TileLayer::kSatellite), Level(1));
    EXPECT_EQ(Tiles(TileLayer::kOverlay), Level(1));
    cache.DeleteZoomTiles(7);  // nothing at that level
    EXPECT_EQ(Tiles(TileLayer::kSatellite).size(), 4u);

    cache.DeleteAllTiles();
    EXPECT_TRUE(Tiles(TileLayer::kSatellite).empty());
    EXPECT_TRUE(Tiles(TileLayer::kOverlay).empty());
    EXPECT_EQ(store.LoadInt("RCrate", 0), 3);
}

TEST_F(TileCacheTest, UsageCountsBothTables) {
    EXPECT_EQ(cache.CountUsage().tiles, 0);
    EXPECT_EQ(cache.CountUsage().bytes, 0);
    cache.StoreTile(TileLayer::kSatellite, {0, 0, 1}, Image(1, 1000));
    cache.StoreTile(TileLayer::kSatellite, {1, 0, 1}, Image(2, 2500));
    cache.StoreTile(TileLayer::kOverlay, {0, 0, 1}, Image(3, 300));
    const TileCache::Usage usage = cache.CountUsage();
    EXPECT_EQ(usage.tiles, 3);
    // 1000 + 2500 from the satellite table and 300 from the overlay.
    EXPECT_EQ(usage.bytes, 3800);
}

// SQLite's autocommit flag is 0 while a transaction is open on the connection, which is how the
// test sees where a batch begins and ends.
TEST_F(TileCacheTest, ReadBatchEndsItsTransactionAndKeepsOthersAlone) {
    const std::vector<uint8_t> image = Image(9, 500);
    ASSERT_TRUE(cache.StoreTile(TileLayer::kSatellite, {2, 2, 2}, image));
    sqlite3* db = store.Connection();
    {
        TileCache::ReadBatch batch(cache);
        EXPECT_EQ(sqlite3_get_autocommit(db), 0);  // inside the batch's transaction
        {
            TileCache::ReadBatch nested(cache);  // cannot begin a second one
            EXPECT_GE(cache.FindTile(TileLayer::kSatellite, {2, 2, 2}), 0);
        }
        // The nested batch has ended, yet the outer transaction is still open: a batch ends only a
        // transaction it began itself.
        EXPECT_EQ(sqlite3_get_autocommit(db), 0);
        const int64_t row = cache.FindTile(TileLayer::kSatellite, {2, 2, 2});
        EXPECT_EQ(cache.ReadTile(TileLayer::kSatellite, row), image);
        // A tile stored meanwhile (as the download thread does) lands with it.
        std::thread([&] { cache.StoreTile(TileLayer::kOverlay, {2, 2, 2}, image); }).join();
        // The thread stored through the same connection, so its insert is part of the open
        // transaction and visible here before the commit.
        EXPECT_TRUE(cache.HasTile(TileLayer::kOverlay, {2, 2, 2}));
    }
    EXPECT_NE(sqlite3_get_autocommit(db), 0);
    // Closing drops whatever was not committed, so finding the tile after the reopen proves that
    // the batch committed instead of rolling back.
    store.CloseStore();
    ASSERT_TRUE(store.OpenStore());
    EXPECT_TRUE(cache.HasTile(TileLayer::kOverlay, {2, 2, 2}));

    // A transaction someone else opened is neither joined nor ended.
    ASSERT_TRUE(store.ExecStatement("BEGIN"));
    {
        TileCache::ReadBatch batch(cache);
        EXPECT_TRUE(cache.HasTile(TileLayer::kSatellite, {2, 2, 2}));
    }
    EXPECT_EQ(sqlite3_get_autocommit(store.Connection()), 0);
    ASSERT_TRUE(store.ExecStatement("ROLLBACK"));
}

TEST_F(TileCacheTest, LookupsInBatchesWhileAnotherThreadStores) {
    constexpr int kTiles = 300;
    const std::vector<uint8_t> image = Image(5, 120);
    std::atomic<bool> written{false};
    std::thread writer([&] {
        for (int i = 0; i < kTiles; ++i) {
            // EXPECT rather than ASSERT: a failed ASSERT would return from the lambda before
            // written is set, and the loop below would never end.
            EXPECT_TRUE(cache.StoreTile(TileLayer::kSatellite, {i, i, 18}, image));
        }
        written = true;
    });
    // Batches of lookups until a batch after the last store sees every tile.
    int found = 0;
    for (bool last = false; !last;) {
        // Read before the lookups, not after. When it is true, all 300 stores are done and this
        // batch must find every tile; read afterwards, it could turn true when the lookups had
        // already missed one, and the loop would end with found below 300.
        last = written.load();
        // Destroyed at the end of each round, so every round looks up its tiles in a batch of its
        // own.
        TileCache::ReadBatch batch(cache);
        found = 0;
        for (int i = 0; i < kTiles; ++i) {
            const int64_t row = cache.FindTile(TileLayer::kSatellite, {i, i, 18});
            if (row < 0) continue;
            ++found;
            EXPECT_EQ(cache.ReadTile(TileLayer::kSatellite, row), image);
        }
    }
    // EXPECT again: leaving the test here with the thread not yet joined would terminate the
    // program.
    EXPECT_EQ(found, kTiles);
    writer.join();
    EXPECT_NE(sqlite3_get_autocommit(store.Connection()), 0);
    EXPECT_EQ(cache.CountUsage().tiles, kTiles);
}

}  // namespace
}  // namespace sky
