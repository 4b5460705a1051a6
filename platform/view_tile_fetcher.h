#pragma once
// Fetches the map view's missing tiles on its own worker thread, a few at a
// time (ParallelTransfers), nearest the view's centre first (ViewFetchQueue),
// and stores each good one in the tile cache. The window thread only queues
// tiles and tells where the view is; it never waits for a transfer.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "platform/parallel_transfers.h"
#include "platform/tile_downloader.h"
#include "platform/view_fetch_queue.h"
#include "store/tile_cache.h"

namespace sky {

class ViewTileFetcher {
public:
    // Runs on the worker thread after a tile was stored: set atomics only.
    using TileArrived = std::function<void(TileLayer, TileAddress)>;
    // The time the backoff goes by, on either thread.
    using Now = std::function<std::chrono::steady_clock::time_point()>;

    ViewTileFetcher(TileCache& cache, TransferLimits limits, Now now,
                    int max_transfers = kMaxParallelTransfers);
    // Drops the transfers and waits for the worker.
    ~ViewTileFetcher();
    ViewTileFetcher(const ViewTileFetcher&) = delete;
    ViewTileFetcher& operator=(const ViewTileFetcher&) = delete;

    // Only while idle.
    void SetTileArrived(TileArrived f);

    // Window thread. See ViewFetchQueue::SetView.
    void SetView(std::span<const TileAddress> view, int64_t centre_x, int64_t centre_y);
    // Window thread: queues the tiles (all at once, so the nearest of them
    // goes first) but those queued, in flight or waiting out a failure. The
    // number queued.
    int Want(std::vector<ViewTileJob> tiles, std::string referer);
    // Forgets the queue and drops the transfers soon.
    void Cancel();
    // Nothing queued and no transfer running.
    bool Idle() const;

private:
    void Work();
    void StartTransfers();
    void Finish(int64_t id, const TransferEnd& end);

    TileCache& cache_;
    const TransferLimits limits_;
    const Now now_;
    TileArrived tile_arrived_;
    ParallelTransfers transfers_;  // worker only, but Wake
    mutable std::mutex mutex_;     // queue_, referer_
    ViewFetchQueue queue_;
    std::string referer_;
    std::atomic<int> running_{0};  // transfers the worker holds
    std::atomic<bool> drop_{false};
    std::atomic<bool> stop_{false};
    std::thread worker_;  // started with the first tile
};

}  // namespace sky
