// Which of the view's missing tiles goes first, with the time stepped by hand:
// nearest the centre (the shorter way round the world), the satellite layer
// before the overlay, tiles out of view dropped, none queued twice, failures
// and refusals waited out.
#include "platform/view_fetch_queue.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace sky {
namespace {

using namespace std::chrono_literals;

constexpr auto kSat = TileLayer::kSatellite;
constexpr auto kOverlay = TileLayer::kOverlay;

// The 3 x 3 tiles around a centre tile, in the view's scan order.
std::array<TileAddress, 9> View(TileAddress centre) {
    const int32_t side = 1 << centre.z;
    std::array<TileAddress, 9> view;
    for (int i = 0; i < 9; ++i) {
        view[i] = {(centre.x + i / 3 - 1 + side) % side, centre.y + i % 3 - 1, centre.z};
    }
    return view;
}

class ViewFetchQueueTest : public ::testing::Test {
protected:
    // Both layers of every tile, in the order given.
    void WantAll(std::span<const TileAddress> tiles) {
        for (const TileAddress& t : tiles) {
            for (TileLayer layer : {kSat, kOverlay}) EXPECT_TRUE(queue.Want(layer, t, "u", now));
        }
    }
    // Takes everything there is; the tiles in order.
    std::vector<std::pair<TileLayer, TileAddress>> TakeAll() {
        std::vector<std::pair<TileLayer, TileAddress>> taken;
        while (auto job = queue.Take(now)) {
            taken.emplace_back(job->layer, job->tile);
            ids.push_back(job->id);
        }
        return taken;
    }

    ViewFetchQueue queue;
    TileBackoff::TimePoint now = TileBackoff::TimePoint{} + 1000h;
    std::vector<int64_t> ids;
};

TEST_F(ViewFetchQueueTest, NearestTheCentreFirstSatelliteBeforeOverlay) {
    struct Case {
        const char* what;
        TileAddress centre_tile;
        int32_t offset_x, offset_y;  // of the centre pixel in its tile
        std::vector<TileAddress> first_three;
    };
    const Case cases[] = {
        {"upper left of the middle", {100, 50, 10}, 60, 100, {{100, 50, 10}, {99, 50, 10}, {100, 49, 10}}},
        {"lower right of the middle", {100, 50, 10}, 250, 140, {{100, 50, 10}, {101, 50, 10}, {100, 51, 10}}},
        // At the 180th meridian the column left of 0 is the last one.
        {"west edge of the world", {0, 50, 10}, 10, 100, {{0, 50, 10}, {1023, 50, 10}, {0, 49, 10}}},
        {"east edge of the world", {1023, 50, 10}, 250, 100, {{1023, 50, 10}, {0, 50, 10}, {1023, 49, 10}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        queue.Clear();
        const std::array<TileAddress, 9> view = View(c.centre_tile);
        queue.SetView(view, int64_t{256} * c.centre_tile.x + c.offset_x,
                      int64_t{256} * c.centre_tile.y + c.offset_y);
        WantAll(view);
        const auto taken = TakeAll();
        ASSERT_EQ(taken.size(), 18u);
        for (size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(taken[2 * i], std::pair(kSat, c.first_three[i])) << i;
            EXPECT_EQ(taken[2 * i + 1], std::pair(kOverlay, c.first_three[i])) << i;
        }
    }
}

TEST_F(ViewFetchQueueTest, TilesThatLeaveTheViewLeaveTheQueue) {
    const TileAddress centre{100, 50, 10};
    const std::array<TileAddress, 9> view = View(centre);
    queue.SetView(view, 256 * 100 + 128, 256 * 50 + 128);
    WantAll(view);
    ASSERT_TRUE(queue.Take(now));  // the centre's satellite tile, in flight
    // One tile to the right: the left column goes, the rest stay.
    const std::array<TileAddress, 9> moved = View({101, 50, 10});
    queue.SetView(moved, 256 * 101 + 128, 256 * 50 + 128);
    const auto taken = TakeAll();
    EXPECT_EQ(taken.size(), 17u - 6u);
    for (const auto& [layer, t] : taken) EXPECT_NE(t.x, 99) << t.y;
    EXPECT_EQ(taken.front(), std::pair(kSat, TileAddress{101, 50, 10}));  // the new centre
    // Another zoom: nothing is left to take, the one in flight ends as usual.
    queue.SetView(View({202, 100, 11}), 256 * 202, 256 * 100);
    EXPECT_FALSE(queue.Take(now));
    EXPECT_FALSE(queue.Idle());
    queue.Clear();
    EXPECT_TRUE(queue.Idle());
}

TEST_F(ViewFetchQueueTest, NoTileTwiceAndFailuresAndRefusalsWaited) {
    const TileAddress a{5, 3, 3}, b{6, 3, 3}, c{7, 3, 3};
    const std::array<TileAddress, 3> view{a, b, c};
    queue.SetView(view, 5 * 256, 3 * 256);
    ASSERT_TRUE(queue.Want(kSat, a, "a", now));
    EXPECT_FALSE(queue.Want(kSat, a, "a", now));  // queued
    const auto job = queue.Take(now);
    ASSERT_TRUE(job);
    EXPECT_EQ(job->url, "a");
    EXPECT_EQ(queue.InFlight(job->id)->tile, a);
    EXPECT_FALSE(queue.Want(kSat, a, "a", now));  // in flight
    EXPECT_TRUE(queue.Want(kOverlay, a, "a", now));  // the other layer
    EXPECT_EQ(queue.in_flight(), 1u);

    // A 404: that tile waits two seconds, the others not.
    queue.Ended(job->id, false, 404, std::nullopt, now);
    EXPECT_FALSE(queue.InFlight(job->id));
    EXPECT_FALSE(queue.Want(kSat, a, "a", now + 1999ms));
    EXPECT_TRUE(queue.Want(kSat, b, "b", now));
    EXPECT_TRUE(queue.Want(kSat, a, "a", now + 2s));
    // A tile still waiting does not hold up the others behind it.
    ASSERT_TRUE(queue.Take(now));
    ASSERT_TRUE(queue.Take(now));
    EXPECT_FALSE(queue.Take(now));
    now += 2s;
    EXPECT_EQ(TakeAll(), (std::vector{std::pair(kSat, a)}));
    EXPECT_EQ(queue.in_flight(), 3u);
    queue.Clear();
    EXPECT_TRUE(queue.Idle());

    // A 429 with Retry-After: nothing queued is taken, nothing new queued,
    // until it is over.
    ASSERT_TRUE(queue.Want(kSat, c, "c", now));
    ASSERT_TRUE(queue.Want(kOverlay, c, "c", now));
    const auto refused = queue.Take(now);
    ASSERT_TRUE(refused);
    queue.Ended(refused->id, false, 429, std::chrono::seconds(30), now);
    EXPECT_FALSE(queue.Take(now + 29s));
    EXPECT_FALSE(queue.Want(kOverlay, b, "b", now + 29s));
    EXPECT_TRUE(queue.Take(now + 30s));
    EXPECT_TRUE(queue.Want(refused->layer, c, "c", now + 30s));
}

}  // namespace
}  // namespace sky
