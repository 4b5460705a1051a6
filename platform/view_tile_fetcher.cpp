/*
 * Downloads the view's missing tiles on a worker thread and puts them into the cache. Want fills
 * queue_ and starts the worker, which in each round fills the free transfer slots and then pumps
 * them, with Finish storing what arrives. mutex_ guards queue_ and referer_ and is released around
 * network and cache work, so callers are not held up by either. Cancel and the destructor just set
 * a flag and wake the worker, which does the dropping or leaves its loop.
 */
#include "platform/view_tile_fetcher.h"

namespace sky {
namespace {

// How long the worker sleeps when nothing wakes it: a server's pause ends
// within this.
constexpr std::chrono::milliseconds kPollStep{100};
constexpr long kHttpOk = 200;

}  // namespace

ViewTileFetcher::ViewTileFetcher(TileCache& cache, TransferLimits limits, Now now,
                                 int max_transfers)
    : cache_(cache), limits_(limits), now_(std::move(now)), transfers_(max_transfers) {}

ViewTileFetcher::~ViewTileFetcher() {
    // Set before the wake, or the worker could look at the flag too early and sleep for another
    // poll step. The join keeps the members alive until the worker is done.
    stop_ = true;
    transfers_.Wake();
    if (worker_.joinable()) worker_.join();
}

void ViewTileFetcher::SetTileArrived(TileArrived f) {
    // The worker calls tile_arrived_ without a lock, so it is replaced only while nothing is
    // queued or running; otherwise the new function is ignored.
    if (Idle()) tile_arrived_ = std::move(f);
}

void ViewTileFetcher::SetView(std::span<const TileAddress> view, int64_t centre_x,
                              int64_t centre_y) {
    std::lock_guard lock(mutex_);
    queue_.SetView(view, centre_x, centre_y);
}

int ViewTileFetcher::Want(std::vector<ViewTileJob> tiles, std::string referer) {
    int queued = 0;
    {
        std::lock_guard lock(mutex_);
        const auto now = now_();
        for (ViewTileJob& t : tiles) queued += queue_.Want(t.layer, t.tile, std::move(t.url), now);
        // Nothing new was queued, so the referer stays as it was and the worker isn't woken.
        if (queued == 0) return 0;
        referer_ = std::move(referer);
    }
    // The first queued tile starts the thread. worker_ is not guarded by the lock, so calls to
    // Want must not overlap.
    if (!worker_.joinable()) worker_ = std::thread(&ViewTileFetcher::Work, this);
    transfers_.Wake();
    return queued;
}

void ViewTileFetcher::Cancel() {
    {
        std::lock_guard lock(mutex_);
        queue_.Clear();
    }
    drop_ = true;
    transfers_.Wake();
}

bool ViewTileFetcher::Idle() const {
    std::lock_guard lock(mutex_);
    // After a Cancel the queue is empty at once, but running_ stays above zero until the worker
    // has dealt with its transfers.
    return queue_.Idle() && running_.load() == 0;
}

void ViewTileFetcher::Work() {
    while (!stop_.load()) {
        // The exchange reads and clears the flag in one step, so a Cancel that arrives later is
        // seen in the next round.
        if (drop_.exchange(false)) {
            // Tiles queued after the cancel may have started meanwhile.
            {
                std::lock_guard lock(mutex_);
                queue_.Clear();
            }
            transfers_.DropAll();
            running_ = 0;
        }
        StartTransfers();
        transfers_.Pump([this](int64_t id, TransferEnd end) { Finish(id, end); }, kPollStep);
    }
}

void ViewTileFetcher::StartTransfers() {
    while (!transfers_.Full()) {
        std::optional<ViewTileJob> job;
        std::string referer;
        {
            std::lock_guard lock(mutex_);
            job = queue_.Take(now_());
            referer = referer_;
        }
        if (!job) return;
        // Started outside the lock. If it can't start, the job ends as a failure with status 0, so
        // its backoff applies and the loop tries the next tile.
        if (transfers_.Start(job->id, job->url, referer, limits_)) {
            ++running_;
        } else {
            std::lock_guard lock(mutex_);
            queue_.Ended(job->id, false, 0, std::nullopt, now_());
        }
    }
}

void ViewTileFetcher::Finish(int64_t id, const TransferEnd& end) {
    std::optional<ViewTileJob> job;
    {
        std::lock_guard lock(mutex_);
        // Empty when a Cancel cleared the job meanwhile: the body is then not stored and Ended
        // ignores the id, but running_ still goes down.
        job = queue_.InFlight(id);
    }
    bool stored = false;
    // An answer of 200 whose body is not an acceptable tile counts as a failure, just like a 404.
    if (job && end.answered && end.status == kHttpOk && AcceptableTile(job->layer, end.body)) {
        stored = cache_.StoreTile(job->layer, job->tile, end.body);
        // The slot is marked before the tile leaves the queue, so the view
        // never asks for it again in between.
        if (stored && tile_arrived_) tile_arrived_(job->layer, job->tile);
    }
    {
        std::lock_guard lock(mutex_);
        queue_.Ended(id, stored, end.status, end.retry_after, now_());
    }
    // Lowered last, so Idle does not turn true before the outcome is recorded.
    --running_;
}

}  // namespace sky
