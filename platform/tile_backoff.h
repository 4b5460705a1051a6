#pragma once
// When the map view may ask again for a tile whose download failed. A failed
// tile waits before its next try, twice as long after each failure (2 s, 4 s,
// ... up to 5 minutes), so the scan moves on to the other missing tiles; a
// server that refuses (429, 503) gets no request at all until its Retry-After
// has passed. Tiles that leave the view are forgotten. Time is passed in, so
// tests step it by hand.

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "store/tile_cache.h"

namespace sky {

// A longer Retry-After is cut to this, by both tile downloaders.
constexpr std::chrono::seconds kLongestRetryAfter{300};

struct TileBackoffOptions {
    std::chrono::milliseconds first_wait{2000};
    std::chrono::milliseconds longest_wait{300000};
    std::chrono::seconds longest_retry_after = kLongestRetryAfter;
};

class TileBackoff {
public:
    using TimePoint = std::chrono::steady_clock::time_point;

    explicit TileBackoff(TileBackoffOptions options = {}) : options_(options) {}

    // A try that stored nothing. status: the HTTP status of the answer, 0
    // without one; retry_after: the server's Retry-After, if it sent one.
    void Failed(TileLayer layer, TileAddress t, long status,
                std::optional<std::chrono::seconds> retry_after, TimePoint now);
    // The tile is stored: its failures are forgotten.
    void Stored(TileLayer layer, TileAddress t);
    bool MayRequest(TileLayer layer, TileAddress t, TimePoint now) const;
    // Forgets the failures of tiles that are not among these.
    void ForgetOutside(std::span<const TileAddress> view);

private:
    struct Entry {
        TileLayer layer;
        TileAddress tile;
        int failures = 0;
        TimePoint next_try;
    };
    static auto Is(TileLayer layer, TileAddress t) {
        return [layer, t](const Entry& e) { return e.layer == layer && e.tile == t; };
    }

    const TileBackoffOptions options_;
    std::vector<Entry> entries_;  // the view's tiles that failed: 18 at most
    TimePoint server_free_at_{};  // no request before, after a refusal
};

}  // namespace sky
