// When the view may ask again for a tile that failed, with the time stepped by
// hand: waits that double up to five minutes, a refusal's Retry-After that
// holds every tile, and failures forgotten when stored or out of view.
#include "platform/tile_backoff.h"

#include <gtest/gtest.h>

#include <vector>

namespace sky {
namespace {

using namespace std::chrono_literals;
using TimePoint = TileBackoff::TimePoint;

constexpr TileAddress kTile{5, 3, 3};
constexpr TileAddress kOther{6, 3, 3};
constexpr auto kSat = TileLayer::kSatellite;
constexpr auto kOverlay = TileLayer::kOverlay;

class TileBackoffTest : public ::testing::Test {
protected:
    // Fails the tile now, then finds the first moment it may be asked again,
    // stepping 100 ms at a time.
    std::chrono::milliseconds FailAndWait(TileLayer layer, TileAddress t, long status = 404,
                                          std::optional<std::chrono::seconds> retry_after = {}) {
        backoff.Failed(layer, t, status, retry_after, now);
        const TimePoint failed_at = now;
        while (!backoff.MayRequest(layer, t, now)) now += 100ms;
        return std::chrono::duration_cast<std::chrono::milliseconds>(now - failed_at);
    }

    TileBackoff backoff;
    TimePoint now = TimePoint{} + 1000h;
};

TEST_F(TileBackoffTest, WaitsDoubleFromTwoSecondsUpToFiveMinutes) {
    EXPECT_TRUE(backoff.MayRequest(kSat, kTile, now));
    std::vector<int64_t> waits;
    for (int i = 0; i < 10; ++i) waits.push_back(FailAndWait(kSat, kTile).count());
    EXPECT_EQ(waits, (std::vector<int64_t>{2000, 4000, 8000, 16000, 32000, 64000, 128000, 256000,
                                           300000, 300000}));
    // Each tile and layer keeps its own count; the others are asked meanwhile.
    backoff.Failed(kSat, kTile, 0, std::nullopt, now);
    EXPECT_FALSE(backoff.MayRequest(kSat, kTile, now));
    EXPECT_TRUE(backoff.MayRequest(kOverlay, kTile, now));
    EXPECT_TRUE(backoff.MayRequest(kSat, kOther, now));
    EXPECT_EQ(FailAndWait(kOverlay, kTile), 2000ms);
}

TEST_F(TileBackoffTest, AStoredTileStartsAfresh) {
    FailAndWait(kSat, kTile);
    FailAndWait(kSat, kTile);
    backoff.Stored(kSat, kTile);
    EXPECT_EQ(FailAndWait(kSat, kTile), 2000ms);
}

TEST_F(TileBackoffTest, TilesThatLeaveTheViewAreForgotten) {
    for (int i = 0; i < 5; ++i) FailAndWait(kSat, kTile);
    backoff.Failed(kSat, kTile, 404, std::nullopt, now);
    backoff.Failed(kOverlay, kOther, 404, std::nullopt, now);
    const std::vector<TileAddress> view = {kOther, {7, 3, 3}};
    backoff.ForgetOutside(view);
    EXPECT_TRUE(backoff.MayRequest(kSat, kTile, now));
    EXPECT_FALSE(backoff.MayRequest(kOverlay, kOther, now));
    // Back in view, it starts again from the first wait.
    EXPECT_EQ(FailAndWait(kSat, kTile), 2000ms);
}

TEST_F(TileBackoffTest, RefusalsHoldEveryTileForTheirRetryAfter) {
    struct Case {
        const char* what;
        long status;
        std::optional<std::chrono::seconds> retry_after;
        std::chrono::milliseconds tile_wait;  // until the failed tile may be asked again
        std::chrono::milliseconds all_wait;   // until any other tile may be asked
    };
    const Case cases[] = {
        {"429, Retry-After 30", 429, 30s, 30s, 30s},
        {"503, Retry-After 1", 503, 1s, 2s, 1s},
        {"429, Retry-After 999999999", 429, 999999999s, 300s, 300s},
        {"429 without Retry-After", 429, std::nullopt, 2s, 2s},
        {"404 with Retry-After", 404, 999s, 2s, 0s},
        {"no answer", 0, std::nullopt, 2s, 0s},
    };
    for (const Case& c : cases) {
        TileBackoff fresh;
        const TimePoint failed_at = now;
        fresh.Failed(kSat, kTile, c.status, c.retry_after, failed_at);
        for (const auto& [layer, t, wait] :
             {std::tuple{kSat, kTile, c.tile_wait}, std::tuple{kOverlay, kOther, c.all_wait}}) {
            if (wait > 0s) {
                EXPECT_FALSE(fresh.MayRequest(layer, t, failed_at + wait - 1ms)) << c.what;
            }
            EXPECT_TRUE(fresh.MayRequest(layer, t, failed_at + wait)) << c.what;
        }
    }
}

}  // namespace
}  // namespace sky
