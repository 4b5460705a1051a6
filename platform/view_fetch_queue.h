#pragma once
// Which of the map view's missing tiles is fetched next: the one nearest the
// view's centre, the satellite layer before the overlay of the same tile.
// Tiles that leave the view leave the queue; a tile that is queued, in
// flight or waiting out a failure (TileBackoff) is not queued again. Plain
// data without locks or clocks of its own: the fetcher guards it and passes
// the time in.

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/tile_backoff.h"
#include "store/tile_cache.h"

namespace sky {

struct ViewTileJob {
    int64_t id = 0;  // tells the transfers apart
    TileLayer layer = TileLayer::kSatellite;
    TileAddress tile;
    std::string url;
};

class ViewFetchQueue {
public:
    using TimePoint = TileBackoff::TimePoint;

    explicit ViewFetchQueue(TileBackoffOptions backoff = {}) : backoff_(backoff) {}

    // The tiles in view around the centre, a world pixel at the tiles' zoom.
    // Queued tiles out of view are dropped and their failures forgotten.
    void SetView(std::span<const TileAddress> view, int64_t centre_x, int64_t centre_y);
    // Queues a missing tile with its URL. False when it is queued or in
    // flight already, or its backoff (or the server's) is not over.
    bool Want(TileLayer layer, TileAddress t, std::string url, TimePoint now);
    // The queued tile nearest the centre, now in flight; nothing when none is
    // queued or the server asked for a pause.
    std::optional<ViewTileJob> Take(TimePoint now);
    // The tile of a transfer in flight; nothing once it was cleared.
    std::optional<ViewTileJob> InFlight(int64_t id) const;
    // A transfer in flight ended: stored, or failed with this HTTP status (0
    // without an answer) and the server's Retry-After.
    void Ended(int64_t id, bool stored, long status,
               std::optional<std::chrono::seconds> retry_after, TimePoint now);
    // Forgets the queued tiles and those in flight (their transfers are dropped).
    void Clear();

    bool Idle() const { return queued_.empty() && in_flight_.empty(); }
    size_t in_flight() const { return in_flight_.size(); }

private:
    // Squared distance in world pixels from the tile's middle to the centre,
    // the shorter way round the world.
    int64_t Distance(TileAddress t) const;
    bool Listed(TileLayer layer, TileAddress t) const;

    TileBackoff backoff_;
    std::vector<ViewTileJob> queued_;
    std::vector<ViewTileJob> in_flight_;
    int64_t centre_x_ = 0;
    int64_t centre_y_ = 0;
    int64_t next_id_ = 1;
};

}  // namespace sky
