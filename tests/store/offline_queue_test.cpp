// The offline queue on a real database file: kept across a reopen, no tile
// queued twice, and nothing written where the store cannot write.
#include "store/offline_queue.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <string>
#include <vector>

#include "store/settings_store.h"
#include "tests/support/temp_folder.h"
#include "tests/support/without_root.h"

namespace sky {
namespace {

std::vector<OfflineTile> Tiles(int count, int z = 18) {
    std::vector<OfflineTile> tiles;
    for (int i = 0; i < count; ++i) {
        tiles.push_back(
            {i % 2 == 0 ? TileLayer::kSatellite : TileLayer::kOverlay, {1000 + i / 2, 2000, z}});
    }
    return tiles;
}

std::vector<OfflineTile> Loaded(OfflineQueue& queue) {
    std::vector<OfflineTile> tiles;
    for (const QueuedTile& q : queue.Load()) tiles.push_back(q.tile);
    return tiles;
}

class OfflineQueueTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(store.OpenStore()) << store.OpenError(); }

    test::TempFolder folder;
    SettingsStore store{folder.File("tq_data")};
    OfflineQueue queue{store};
};

TEST_F(OfflineQueueTest, KeepsTheOrderAndSurvivesAReopen) {
    // More rows than one insert statement takes.
    const std::vector<OfflineTile> tiles = Tiles(450);
    ASSERT_TRUE(queue.Add(tiles));
    EXPECT_EQ(queue.Count(), 450);
    store.CloseStore();
    EXPECT_EQ(queue.Count(), 0);
    EXPECT_TRUE(queue.Load().empty());
    ASSERT_TRUE(store.OpenStore());
    EXPECT_EQ(Loaded(queue), tiles);
    for (const QueuedTile& q : queue.Load()) EXPECT_EQ(q.tries, 0);
}

TEST_F(OfflineQueueTest, ATileIsQueuedOnce) {
    ASSERT_TRUE(queue.Add(Tiles(6)));
    std::vector<OfflineTile> again = Tiles(10);  // the first six again, four new
    again.push_back(again.back());               // and one twice in one call
    ASSERT_TRUE(queue.Add(again));
    EXPECT_EQ(Loaded(queue), Tiles(10));
    // The same place on the other layer or zoom is another tile.
    ASSERT_TRUE(queue.Add(Tiles(2, 17)));
    EXPECT_EQ(queue.Count(), 12);
}

TEST_F(OfflineQueueTest, RemoveSetTriesAndClear) {
    ASSERT_TRUE(queue.Add(Tiles(4)));
    std::vector<QueuedTile> queued = queue.Load();
    queue.Remove(queued[1].id);
    queue.SetTries(queued[2].id, 2);
    queued = queue.Load();
    ASSERT_EQ(queued.size(), 3u);
    EXPECT_EQ(queued[0].tile, Tiles(4)[0]);
    EXPECT_EQ(queued[1].tile, Tiles(4)[2]);
    EXPECT_EQ(queued[1].tries, 2);
    EXPECT_EQ(queued[2].tries, 0);
    queue.Clear();
    EXPECT_EQ(queue.Count(), 0);
}

TEST_F(OfflineQueueTest, TheTableAppearsWhenTilesAreFirstQueued) {
    EXPECT_EQ(queue.Count(), 0);
    EXPECT_TRUE(queue.Load().empty());
    queue.Clear();  // nothing to clear, nothing created
    const auto tables = [&] {
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(store.Connection(),
                           "SELECT count(*) FROM sqlite_master WHERE name = 'offline_queue'", -1,
                           &st, nullptr);
        sqlite3_step(st);
        const int n = sqlite3_column_int(st, 0);
        sqlite3_finalize(st);
        return n;
    };
    EXPECT_EQ(tables(), 0);
    ASSERT_TRUE(queue.Add(Tiles(1)));
    EXPECT_EQ(tables(), 1);
}

TEST_F(OfflineQueueTest, NothingIsQueuedWhereTheStoreCannotWrite) {
    store.CloseStore();
    EXPECT_FALSE(queue.Add(Tiles(2)));
    // A file that can only be read (permissions bind root only after it gives root up).
    namespace fs = std::filesystem;
    fs::permissions(folder.File("tq_data"),
                    fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    fs::permissions(folder.path(), fs::perms::all);
    const std::string report = test::RunWithoutRoot([&] {
        SettingsStore read_only(folder.File("tq_data"));
        OfflineQueue queue_there(read_only);
        read_only.OpenStore();
        const bool added = queue_there.Add(Tiles(2));
        return "read_only=" + std::to_string(read_only.ReadOnly()) +
               " added=" + std::to_string(added) + " count=" + std::to_string(queue_there.Count());
    });
    EXPECT_EQ(report, "read_only=1 added=0 count=0");
}

}  // namespace
}  // namespace sky
